import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { cls } from '../text/text';
import { listWindow } from './listWindow';

export interface VirtualListProps<T> {
  items: readonly T[];
  rowHeight: number;
  maxHeight: number;
  className?: string;
  renderRow: (item: T, index: number) => ReactNode;
}

/** A list that renders only the rows in view, and a few around them. */
export function VirtualList<T>({ items, rowHeight, maxHeight, className, renderRow }: VirtualListProps<T>) {
  const ref = useRef<HTMLDivElement>(null);
  const frame = useRef(0);
  const [scrollTop, setScrollTop] = useState(0);

  useEffect(
    () => () => {
      if (frame.current) cancelAnimationFrame(frame.current);
    },
    [],
  );

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const bound = Math.max(0, items.length * rowHeight - el.clientHeight);
    if (el.scrollTop > bound) {
      el.scrollTop = bound;
      setScrollTop(bound);
    }
  }, [items.length, rowHeight]);

  const onScroll = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      setScrollTop(ref.current?.scrollTop ?? 0);
    });
  };

  const { start, end } = listWindow(scrollTop, maxHeight, rowHeight, items.length);
  const rows: ReactNode[] = [];
  for (let i = start; i < end; i += 1) rows.push(renderRow(items[i] as T, i));

  return (
    <div ref={ref} className={cls('v-list', className)} style={{ maxHeight }} onScroll={onScroll}>
      <div className="v-spacer" style={{ height: items.length * rowHeight }}>
        <div className="v-window" style={{ transform: `translateY(${start * rowHeight}px)` }}>
          {rows}
        </div>
      </div>
    </div>
  );
}
