import { useEffect, useLayoutEffect, useRef } from 'react';

export interface CommitDismissKeysProps {
  onCommit?: () => void;
  onDismiss?: () => void;
}

const ENTER_KEEPERS = new Set(['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON', 'A']);

/** True when Enter belongs to the focused element rather than to the view. */
function focusTakesEnter(el: Element | null): boolean {
  if (!el || el === document.body) return false;
  if (el instanceof HTMLElement && el.isContentEditable) return true;
  if (ENTER_KEEPERS.has(el.tagName)) return true;
  return el.getAttribute('role') === 'button';
}

/** Binds Enter to the view's commit and Escape to its dismiss, on the whole window. */
export function CommitDismissKeys({ onCommit, onDismiss }: CommitDismissKeysProps) {
  const latest = useRef({ onCommit, onDismiss });
  useLayoutEffect(() => {
    latest.current = { onCommit, onDismiss };
  });

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.repeat) return;
      if (e.ctrlKey || e.altKey || e.shiftKey || e.metaKey) return;
      let handler: (() => void) | undefined;
      if (e.key === 'Escape') handler = latest.current.onDismiss;
      else if (e.key === 'Enter' && !focusTakesEnter(document.activeElement)) handler = latest.current.onCommit;
      if (!handler) return;
      e.preventDefault();
      handler();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  return null;
}
