import type { ExtractProgress, SelectionItem } from '../host/records';
import { cls, shortenText } from '../text/text';
import { formatTint, ListRow } from '../widgets/ListRow';
import { SectionRule } from '../widgets/SectionRule';
import { VirtualList } from '../widgets/VirtualList';
import { workingState } from './working';

export interface WorkingViewProps {
  progress: ExtractProgress | null;
  archives: SelectionItem[];
}

export function WorkingView({ progress, archives }: WorkingViewProps) {
  const s = workingState(progress, archives);
  const entry = progress?.current_entry;
  return (
    <div className="working-view view-enter">
      <div className="m-work">
        <span className="m-display">{progress ? s.percentage : '\u2014'}</span>
        <span className="m-work-sub">
          {progress ? `per cent \u00b7 archive ${s.n} of ${s.total}` : 'starting\u2026'}
        </span>
        {s.currentItem ? (
          <span className="m-work-name" title={s.currentItem.path}>
            {shortenText(s.currentItem.name, 34)}
          </span>
        ) : (
          <span className="m-work-name">{'Preparing archives\u2026'}</span>
        )}
        <span className="m-work-file" title={entry || undefined}>
          {entry ? shortenText(entry, 38) : '\u00a0'}
        </span>
      </div>
      <div className="m-bar">
        <div className={cls('progress-track', !progress && 'is-indeterminate')}>
          <div className="progress-fill" style={{ width: `${progress ? Math.max(s.percentage, 4) : 28}%` }} />
        </div>
      </div>
      {archives.length > 1 && (
        <>
          <SectionRule label="Queue" count={`${s.n}/${s.total}`} />
          <VirtualList
            items={archives}
            rowHeight={28}
            maxHeight={196}
            renderRow={(item, i) => (
              <ListRow
                key={`${i}:${item.path}`}
                {...formatTint(item.format)}
                name={shortenText(item.name, 32)}
                title={item.path}
                meta={s.rowState(i)}
              />
            )}
          />
        </>
      )}
    </div>
  );
}
