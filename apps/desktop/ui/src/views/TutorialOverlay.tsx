import { useEffect, useId, useLayoutEffect, useRef, useState } from 'react';
import { CrossIcon } from '../shell/icons';
import { useFreshContentGuard } from '../shell/pointerGuards';
import { cls } from '../text/text';
import { hotkeyLabels } from '../text/hotkey';

export interface TutorialStep {
  id: 'select' | 'hotkey' | 'extract';
  title: string;
  body: string;
}

export const tutorialSteps: readonly TutorialStep[] = [
  { id: 'select', title: 'Select archives', body: 'In File Explorer, select one or more ZIP or RAR files.' },
  { id: 'hotkey', title: 'Press your hotkey', body: 'Use the global shortcut, or click the Quarvelin tray icon.' },
  { id: 'extract', title: 'Choose & extract', body: 'Pick a destination, set options if needed, then extract.' },
];

export const TUTORIAL_FADE_MS = 220;

function Picture({ step, hotkey }: { step: TutorialStep['id']; hotkey: string }) {
  if (step === 'select') {
    return (
      <div className="viz-select">
        <div className="viz-row format-zip is-on">
          <span className="viz-check" />
          <span className="badge badge-zip">zip</span>
          <span className="viz-name">archive.zip</span>
        </div>
        <div className="viz-row format-rar">
          <span className="viz-check" />
          <span className="badge badge-rar">rar</span>
          <span className="viz-name">photos.rar</span>
        </div>
      </div>
    );
  }
  if (step === 'hotkey') {
    return (
      <div className="viz-keys">
        {hotkeyLabels(hotkey).map((label, i) => (
          <span key={`${i}:${label}`} className="viz-key-wrap">
            {i > 0 && <span className="viz-plus">+</span>}
            <span className="viz-key">{label}</span>
          </span>
        ))}
      </div>
    );
  }
  return (
    <div className="viz-extract">
      <div className="viz-bar">
        <span />
      </div>
      <div className="viz-done">Ready to extract</div>
    </div>
  );
}

export interface TutorialOverlayProps {
  open: boolean;
  hotkey: string;
  onClose: () => void;
}

/** A modal help card of three steps over the panel. */
export function TutorialOverlay({ open, hotkey, onClose }: TutorialOverlayProps) {
  const [step, setStep] = useState(0);
  const [slide, setSlide] = useState(0);
  const [visible, setVisible] = useState(false);
  const [wasOpen, setWasOpen] = useState(open);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latestOnClose = useRef(onClose);
  const titleId = useId();
  const fresh = useFreshContentGuard(open);
  useLayoutEffect(() => {
    latestOnClose.current = onClose;
  });

  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setStep(0);
      setSlide(0);
    } else {
      setVisible(false);
    }
  }

  const last = tutorialSteps.length - 1;
  const go = (delta: number) => {
    const next = Math.min(last, Math.max(0, step + delta));
    if (next === step) return;
    setStep(next);
    setSlide((n) => n + 1);
  };

  const goRef = useRef(go);
  useLayoutEffect(() => {
    goRef.current = go;
  });

  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() => setVisible(true));
    return () => cancelAnimationFrame(frame);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === 'ArrowRight') goRef.current(1);
      else if (e.key === 'ArrowLeft') goRef.current(-1);
      else if (e.key === 'Escape') {
        clearTimeout(closeTimer.current);
        latestOnClose.current();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      clearTimeout(closeTimer.current);
    };
  }, [open]);

  if (!open) return null;

  const close = () => {
    setVisible(false);
    clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => latestOnClose.current(), TUTORIAL_FADE_MS);
  };
  const current = tutorialSteps[step] ?? tutorialSteps[0]!;

  return (
    <div
      className={cls('tutorial-layer', visible && 'is-open')}
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      {...fresh}
    >
      <button type="button" className="tutorial-scrim" aria-label="Close tutorial" onClick={close} />
      <div className="tutorial-card">
        <div className="tutorial-top">
          <span className="tutorial-kicker">{`${step + 1} / ${tutorialSteps.length}`}</span>
          <button type="button" className="icon-btn tutorial-x" aria-label="Close" onClick={close}>
            <CrossIcon />
          </button>
        </div>
        <div className="tutorial-stage">
          <div key={slide} className="tutorial-slide">
            <div className="tutorial-visual" data-slide={current.id} aria-hidden="true">
              <Picture step={current.id} hotkey={hotkey} />
            </div>
            <h2 id={titleId}>{current.title}</h2>
            <p>{current.body}</p>
          </div>
        </div>
        <div className="tutorial-dots" aria-hidden="true">
          {tutorialSteps.map((s, i) => (
            <button
              key={s.id}
              type="button"
              className={cls('tutorial-dot', i === step && 'is-on')}
              aria-label={`Go to step ${i + 1}`}
              onClick={() => {
                if (i === step) return;
                setStep(i);
                setSlide((n) => n + 1);
              }}
            />
          ))}
        </div>
        <div className="tutorial-nav">
          <button type="button" className="btn btn-secondary btn-compact" disabled={step === 0} onClick={() => go(-1)}>
            Back
          </button>
          {step === last ? (
            <button type="button" className="btn btn-primary btn-compact" onClick={close}>
              Got it
            </button>
          ) : (
            <button type="button" className="btn btn-primary btn-compact" onClick={() => go(1)}>
              Next
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
