export interface ListWindow {
  start: number;
  end: number;
}

/** The rows a virtual list renders: from start up to, not including, end. */
export function listWindow(
  scrollTop: number,
  viewport: number,
  rowHeight: number,
  count: number,
  overscan = 8,
): ListWindow {
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor(scrollTop / rowHeight);
  const perView = Math.ceil(viewport / rowHeight);
  const start = Math.max(0, Math.min(first - overscan, count - perView));
  const end = Math.max(start, Math.min(count, first + perView + overscan));
  return { start, end };
}
