/** The head row of an option block: its name and, when given, its current value. */
export function OptionHead({ label, value, title }: { label: string; value?: string; title?: string }) {
  return (
    <div className="m-opt-h">
      <span className="m-opt-l">{label}</span>
      {value !== undefined && (
        <span className="m-opt-v" title={title}>
          {value}
        </span>
      )}
    </div>
  );
}
