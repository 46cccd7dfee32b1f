import { AltButton, ENTER_HINT, ESC_HINT, GoButton } from '../shell/buttons';
import { grouped } from '../text/text';
import { CheckMark } from '../widgets/CheckMark';

export interface ToastViewProps {
  archives: number | null;
  onOpenFolder?: () => void;
  onClose: () => void;
}

export function ToastView({ archives, onOpenFolder, onClose }: ToastViewProps) {
  return (
    <div className="view-enter view-stack">
      <div className="m-done">
        <span className="m-check">
          <CheckMark />
        </span>
        {archives !== null ? (
          <>
            <span className="m-display">{grouped(archives)}</span>
            <span className="m-done-cap">{archives === 1 ? 'archive extracted' : 'archives extracted'}</span>
          </>
        ) : (
          <span className="m-done-cap">Extracted</span>
        )}
      </div>
      <div className="m-acts">
        {onOpenFolder && <GoButton label="Open folder" hint={ENTER_HINT} onClick={onOpenFolder} />}
        <AltButton label="Close" hint={ESC_HINT} onClick={onClose} />
      </div>
    </div>
  );
}
