export interface ActionButtonProps {
  label: string;
  hint?: string;
  disabled?: boolean;
  onClick?: () => void;
}

function ActionButton({ className, label, hint, disabled, onClick }: ActionButtonProps & { className: string }) {
  return (
    <button type="button" className={className} disabled={disabled} onClick={onClick}>
      <span className="m-go-l">{label}</span>
      {hint !== undefined && <span className="m-k">{hint}</span>}
    </button>
  );
}

/** The primary action of a view. */
export function GoButton(props: ActionButtonProps) {
  return <ActionButton className="m-go" {...props} />;
}

/** A secondary action of a view. */
export function AltButton(props: ActionButtonProps) {
  return <ActionButton className="m-alt" {...props} />;
}

export const ENTER_HINT = '\u21b5';
export const ESC_HINT = 'Esc';
