function IdleFile({ format }: { format: 'zip' | 'rar' }) {
  return (
    <div className={`idle-file idle-file-${format}`}>
      <span className={`idle-file-badge badge-${format}`}>{format}</span>
      <span className="idle-file-name">archive.{format}</span>
    </div>
  );
}

/** The empty view's picture: a pointer that picks a ZIP and then a RAR archive. */
export function IdleScene() {
  return (
    <div className="idle-scene" aria-hidden="true">
      <div className="idle-files">
        <IdleFile format="zip" />
        <IdleFile format="rar" />
      </div>
      <div className="idle-cursor">
        <svg width="24" height="24" viewBox="0 0 24 24" fill="currentColor">
          <path d="M5.5 3.2 18.2 12.1l-5.4 1.3 2.4 6.1-2.5 1-2.5-6.2-4.7 3.8V3.2Z" />
        </svg>
      </div>
    </div>
  );
}
