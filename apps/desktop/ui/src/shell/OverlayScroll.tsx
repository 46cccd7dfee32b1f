import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type HTMLAttributes,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
} from 'react';
import { cls } from '../text/text';

export interface OverlayScrollProps extends Omit<HTMLAttributes<HTMLDivElement>, 'className' | 'style'> {
  children?: ReactNode;
  className?: string;
  style?: CSSProperties;
  resetKey?: unknown;
}

interface Thumb {
  height: number;
  top: number;
}

const ACTIVITY_MS = 700;

/**
 * How far the content is drawn below its place by a view's entry animation: a transform
 * adds to the scroll height while it runs, though the content itself fits no worse.
 */
function entryShift(el: HTMLElement): number {
  let shift = 0;
  for (const child of el.children) {
    const transform = getComputedStyle(child).transform;
    if (!transform || transform === 'none') continue;
    const values = transform.slice(transform.indexOf('(') + 1, -1).split(',').map(Number);
    const y = transform.startsWith('matrix3d') ? values[13] : values[5];
    if (y !== undefined && y > shift) shift = y;
  }
  return shift;
}

/** The scrolling element, its views and their blocks: whatever can change the content's size. */
function observeSizes(observer: ResizeObserver, el: HTMLElement): void {
  observer.disconnect();
  observer.observe(el);
  for (const child of el.children) {
    observer.observe(child);
    for (const block of child.children) observer.observe(block);
  }
}

/** A scroll container with its own thin thumb drawn over the right edge. */
export function OverlayScroll({ children, className, style, resetKey, ...rest }: OverlayScrollProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const frame = useRef(0);
  const idleTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const metrics = useRef({ v: 0, h: 0, thumb: 0 });
  const drag = useRef<{ y: number; top: number } | null>(null);
  const [scrollable, setScrollable] = useState(false);
  const [active, setActive] = useState(false);
  const [thumb, setThumb] = useState<Thumb>({ height: 0, top: 0 });

  const measure = useCallback(() => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const el = scroller.current;
      if (!el) return;
      const v = el.clientHeight;
      const h = el.scrollHeight - entryShift(el);
      const can = h > v + 1;
      setScrollable(can);
      if (!can) return;
      const height = Math.min(0.4 * v, Math.max(16, (0.65 * v * v) / h));
      const top = (Math.min(el.scrollTop, h - v) / Math.max(1, h - v)) * (v - height);
      metrics.current = { v, h, thumb: height };
      setThumb((old) => (old.height === height && old.top === top ? old : { height, top }));
    });
  }, []);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const onScroll = () => {
      setActive(true);
      clearTimeout(idleTimer.current);
      idleTimer.current = setTimeout(() => setActive(false), ACTIVITY_MS);
      measure();
    };
    const onMove = (e: MouseEvent) => {
      const start = drag.current;
      if (!start) return;
      const { v, h, thumb: size } = metrics.current;
      const span = v - size;
      if (span <= 0) return;
      const next = start.top + ((e.clientY - start.y) / span) * (h - v);
      el.scrollTop = Math.min(Math.max(next, 0), h - v);
    };
    const onUp = () => {
      drag.current = null;
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    // A view's entry animation moves it while it runs; measure again once it has ended.
    el.addEventListener('animationend', measure);
    el.addEventListener('animationcancel', measure);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    const resizes = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    if (resizes) observeSizes(resizes, el);
    const mutations =
      typeof MutationObserver === 'function'
        ? new MutationObserver(() => {
            if (resizes) observeSizes(resizes, el);
            measure();
          })
        : null;
    mutations?.observe(el, { childList: true, subtree: true, characterData: true });
    measure();
    return () => {
      el.removeEventListener('scroll', onScroll);
      el.removeEventListener('animationend', measure);
      el.removeEventListener('animationcancel', measure);
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      resizes?.disconnect();
      mutations?.disconnect();
      clearTimeout(idleTimer.current);
      if (frame.current) cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [measure]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = 0;
    measure();
  }, [resetKey, measure]);

  const onThumbDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    drag.current = { y: e.clientY, top: scroller.current?.scrollTop ?? 0 };
    setActive(true);
  };

  return (
    <div
      className={cls('overlay-scroll-shell', active && 'is-active', scrollable && 'is-scrollable', className)}
      onMouseEnter={() => {
        if (scrollable) setActive(true);
      }}
      onMouseLeave={() => {
        if (!drag.current) setActive(false);
      }}
    >
      <div ref={scroller} className="overlay-scroll" style={style} {...rest}>
        {children}
      </div>
      {scrollable && (
        <div
          className="overlay-scroll-thumb"
          aria-hidden="true"
          style={{ height: `${thumb.height}px`, top: `${thumb.top}px` }}
          onMouseDown={onThumbDown}
        />
      )}
    </div>
  );
}
