import type { MouseEvent } from 'react';
import { startDragging } from '../host/bridge';
import type { Theme } from '../styles/theme';
import { BrandMark } from './BrandMark';
import { CrossIcon, GearIcon, HelpIcon } from './icons';

export interface HeaderProps {
  theme: Theme;
  subtitle: string;
  onHelp?: () => void;
  onSettings?: () => void;
  onClose: () => void;
}

const OWN_POINTER = 'button, a, input, textarea, select, label';

/** A press on the header moves the frameless window, unless it is meant for a control. */
function onHeaderMouseDown(e: MouseEvent<HTMLElement>) {
  const target = e.target instanceof Element ? e.target : null;
  if (target?.closest(OWN_POINTER)) return;
  startDragging().catch(() => {});
}

// The attribute marks the areas the desktop framework may treat as the window's drag region.
const drag = { 'data-drag-region': '' };

export function Header({ theme, subtitle, onHelp, onSettings, onClose }: HeaderProps) {
  return (
    <header className="panel-header" {...drag} onMouseDown={onHeaderMouseDown}>
      <div className="brand" {...drag}>
        <div className="brand-mark" {...drag}>
          <BrandMark theme={theme} />
        </div>
        <div className="brand-copy" {...drag}>
          <strong {...drag}>Quarvelin</strong>
          <span {...drag}>{subtitle}</span>
        </div>
      </div>
      <div className="header-actions">
        {onHelp && (
          <button type="button" className="icon-btn" aria-label="How to use" title="How to use" onClick={onHelp}>
            <HelpIcon />
          </button>
        )}
        {onSettings && (
          <button type="button" className="icon-btn" aria-label="Settings" title="Settings" onClick={onSettings}>
            <GearIcon />
          </button>
        )}
        <button type="button" className="icon-btn" aria-label="Close" title="Close" onClick={onClose}>
          <CrossIcon />
        </button>
      </div>
    </header>
  );
}
