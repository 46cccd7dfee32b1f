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
      const h = el.scrollHeight;
      const can = h > v + 1;
      setScrollable(can);
      if (!can) return;
      const height = Math.min(0.4 * v, Math.max(16, (0.65 * v * v) / h));
      const top = (el.scrollTop / Math.max(1, h - v)) * (v - height);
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
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    const resizes = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    resizes?.observe(el);
    const mutations = typeof MutationObserver === 'function' ? new MutationObserver(measure) : null;
    mutations?.observe(el, { childList: true, subtree: true, characterData: true });
    measure();
    return () => {
      el.removeEventListener('scroll', onScroll);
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
