import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { cls } from '../text/text';
import { NO_HOTKEY, eventKeyName, formatHotkey, hotkeyLabels, labelsOf, type HotkeyParts } from '../text/hotkey';

export interface HotkeyRecorderProps {
  value: string;
  onChange: (hotkey: string) => void;
}

/** Turns a key combination that the user presses into hotkey text. */
export function HotkeyRecorder({ value, onChange }: HotkeyRecorderProps) {
  const [recording, setRecording] = useState(false);
  const [combo, setCombo] = useState<HotkeyParts>(NO_HOTKEY);
  const capture = useRef<HTMLDivElement>(null);
  const latestOnChange = useRef(onChange);
  useLayoutEffect(() => {
    latestOnChange.current = onChange;
  });

  const start = () => {
    setRecording(true);
    setCombo(NO_HOTKEY);
    capture.current?.focus();
  };

  useEffect(() => {
    if (!recording) return;
    // Every key press goes here first while recording, so that no other binding sees it.
    const onKeyDown = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Escape') {
        setRecording(false);
        return;
      }
      const next: HotkeyParts = {
        ctrl: e.ctrlKey,
        shift: e.shiftKey,
        alt: e.altKey,
        win: e.metaKey,
        key: eventKeyName(e),
      };
      if (next.key && (next.ctrl || next.shift || next.alt || next.win)) {
        setRecording(false);
        latestOnChange.current(formatHotkey(next));
      } else {
        setCombo(next);
      }
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [recording]);

  const onCaptureKey = (e: ReactKeyboardEvent) => {
    if (recording || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    start();
  };

  const labels = recording ? labelsOf(combo) : hotkeyLabels(value);
  const ghost = recording && combo.key === null;

  return (
    <div className="hotkey-field">
      <div
        ref={capture}
        className={cls('hotkey-capture', recording && 'is-recording')}
        tabIndex={0}
        role="button"
        aria-label="Record global hotkey"
        onClick={start}
        onKeyDown={onCaptureKey}
      >
        <div className="hotkey-pills" aria-live="polite">
          {recording && labels.length === 0 ? (
            <span className="hotkey-waiting">{'Press shortcut\u2026'}</span>
          ) : (
            labels.map((label, i) => (
              <span key={`${i}:${label}`} className="hotkey-chip">
                {i > 0 && (
                  <span className="hotkey-plus" aria-hidden="true">
                    +
                  </span>
                )}
                <kbd className={cls('hotkey-pill', ghost && 'is-ghost')}>{label}</kbd>
              </span>
            ))
          )}
        </div>
        <span className="hotkey-side" aria-hidden="true">
          {recording ? 'Esc' : 'Change'}
        </span>
      </div>
      <p className="hotkey-hint">
        {recording ? 'Hold Ctrl / Shift / Alt, then press a letter or number' : 'Click, then press the keys you want'}
      </p>
    </div>
  );
}
