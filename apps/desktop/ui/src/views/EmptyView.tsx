import { AltButton, ENTER_HINT, GoButton } from '../shell/buttons';
import { IdleScene } from '../widgets/IdleScene';

export interface EmptyViewProps {
  hotkey: string;
  onBrowse: () => void;
  onUseSelection: () => void;
}

export function EmptyView({ hotkey, onBrowse, onUseSelection }: EmptyViewProps) {
  const keys = hotkey.split('+').map((piece) => piece.trim());
  return (
    <div className="empty-home view-enter">
      <div className="idle-state">
        <IdleScene />
        <p className="idle-status">
          Select archives in Explorer
          <span className="idle-meta">
            {keys.map((key, i) => (
              <kbd key={i} className="kbd">
                {key}
              </kbd>
            ))}
          </span>
        </p>
      </div>
      <div className="m-acts">
        <GoButton label="Browse for archives" hint={ENTER_HINT} onClick={onBrowse} />
        <AltButton label="Read Explorer selection" hint={hotkey} onClick={onUseSelection} />
      </div>
    </div>
  );
}
