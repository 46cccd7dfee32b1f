import { useCallback, useLayoutEffect, useRef, type MouseEvent } from 'react';

// The page cannot ask the system for its double-click time; this is Windows' default.
let doubleClickMs = 500;

/** Sets how long a freshly shown view ignores pointer clicks. */
export function setDoubleClickTime(ms: number): void {
  doubleClickMs = ms;
}

export interface FreshContentGuard {
  onPointerDownCapture: () => void;
  onClickCapture: (e: MouseEvent) => void;
}

/**
 * Capture handlers for a container whose content is replaced under the pointer whenever
 * `arrival` changes. A pointer click inside it is dropped when its press began before the
 * content arrived, or when it comes within the double-click time of the arrival, so that the
 * second click of a double click never reaches a control that the first one brought up.
 * Clicks made with the keyboard pass.
 */
export function useFreshContentGuard(arrival: unknown): FreshContentGuard {
  const arrivedAt = useRef(-Infinity);
  const pressedAt = useRef(-Infinity);
  useLayoutEffect(() => {
    arrivedAt.current = performance.now();
  }, [arrival]);

  const onPointerDownCapture = useCallback(() => {
    pressedAt.current = performance.now();
  }, []);
  const onClickCapture = useCallback((e: MouseEvent) => {
    if (e.detail === 0) return;
    const arrived = arrivedAt.current;
    if (pressedAt.current >= arrived && performance.now() - arrived >= doubleClickMs) return;
    e.preventDefault();
    e.stopPropagation();
  }, []);
  return { onPointerDownCapture, onClickCapture };
}

/**
 * Runs one asynchronous step at a time: a call while the previous one is still pending is
 * ignored, so a repeated click cannot open a second dialog or send a second slow request.
 */
export function useSingleFlight(): (step: () => Promise<unknown>) => void {
  const pending = useRef(false);
  return useCallback((step) => {
    if (pending.current) return;
    pending.current = true;
    step()
      .catch(() => {})
      .finally(() => {
        pending.current = false;
      });
  }, []);
}
