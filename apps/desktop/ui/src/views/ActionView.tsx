import { useState } from 'react';
import type { SelectionItem } from '../host/records';
import { AltButton, ENTER_HINT, ESC_HINT, GoButton } from '../shell/buttons';
import { grouped, shortenText } from '../text/text';
import { formatTint, ListRow } from '../widgets/ListRow';
import { SectionRule } from '../widgets/SectionRule';
import { VirtualList } from '../widgets/VirtualList';

export const MANY_ARCHIVES = 50;
const COLLAPSED_ROWS = 6;

export interface ActionViewProps {
  archives: SelectionItem[];
  arming: boolean;
  onNamedSubfolder: () => void;
  onChooseFolder: () => void;
  onClear: () => void;
}

function ArchiveRow({ item }: { item: SelectionItem }) {
  return <ListRow {...formatTint(item.format)} name={shortenText(item.name, 34)} title={item.path} />;
}

export function ActionView({ archives, arming, onNamedSubfolder, onChooseFolder, onClear }: ActionViewProps) {
  const [expanded, setExpanded] = useState(false);
  const count = archives.length;
  const many = count >= MANY_ARCHIVES;
  const zips = archives.filter((a) => a.format !== 'rar').length;
  const rars = count - zips;
  const collapsed = many && !expanded;
  const shown = Math.min(COLLAPSED_ROWS, count);

  return (
    <div className="view-enter view-stack">
      {many && (
        <>
          <div className="m-hero">
            <span className="m-display">{grouped(count)}</span>
            <span className="m-hero-cap">archives selected</span>
          </div>
          <div className="m-brk">
            {zips > 0 && <i className="is-zip">{grouped(zips)} zip</i>}
            {rars > 0 && <i className="is-rar">{grouped(rars)} rar</i>}
          </div>
        </>
      )}
      <SectionRule label="Manifest" count={collapsed ? `first ${shown} of ${grouped(count)}` : grouped(count)} />
      {many && expanded ? (
        <VirtualList
          items={archives}
          rowHeight={28}
          maxHeight={224}
          renderRow={(item, i) => <ArchiveRow key={`${i}:${item.path}`} item={item} />}
        />
      ) : (
        <div className="m-rows">
          {(collapsed ? archives.slice(0, COLLAPSED_ROWS) : archives).map((item, i) => (
            <ArchiveRow key={`${i}:${item.path}`} item={item} />
          ))}
        </div>
      )}
      {many && (
        <button type="button" className="m-more" onClick={() => setExpanded((e) => !e)}>
          {expanded ? 'Show fewer' : `Show all ${grouped(count)}`}
        </button>
      )}
      <div className="m-acts">
        <GoButton label="Extract to named subfolders" hint={ENTER_HINT} disabled={arming} onClick={onNamedSubfolder} />
        <AltButton label={'Choose a folder\u2026'} disabled={arming} onClick={onChooseFolder} />
        <AltButton label="Clear" hint={ESC_HINT} onClick={onClear} />
      </div>
    </div>
  );
}
