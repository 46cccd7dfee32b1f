export type Tint = 'zip' | 'rar' | 'none';

export interface ListRowProps {
  tint?: Tint;
  tag: string;
  name: string;
  meta?: string;
  title?: string;
  onClick?: () => void;
}

export function ListRow({ tint = 'none', tag, name, meta, title, onClick }: ListRowProps) {
  const content = (
    <>
      <span className={`m-tag is-${tint}`}>{tag}</span>
      <span className="m-name">{name}</span>
      {meta !== undefined && <span className="m-meta">{meta}</span>}
    </>
  );
  if (onClick) {
    return (
      <button type="button" className={`m-row is-${tint}`} title={title} onClick={onClick}>
        {content}
      </button>
    );
  }
  return (
    <div className={`m-row is-${tint}`} title={title}>
      {content}
    </div>
  );
}

/** The tint and tag of an archive row: anything but "rar" shows as zip. */
export function formatTint(format: string): { tint: Tint; tag: string } {
  return format === 'rar' ? { tint: 'rar', tag: 'R' } : { tint: 'zip', tag: 'Z' };
}
