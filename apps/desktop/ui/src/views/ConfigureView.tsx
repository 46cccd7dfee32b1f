import { useMemo } from 'react';
import { pickFolder } from '../host/bridge';
import type { ConflictPolicy, MultiRouting, SelectionItem } from '../host/records';
import { AltButton, ENTER_HINT, ESC_HINT, GoButton } from '../shell/buttons';
import { useSingleFlight } from '../shell/pointerGuards';
import { baseName, cls, grouped, own, shortenText, shortPath } from '../text/text';
import { formatTint, ListRow } from '../widgets/ListRow';
import { OptionHead } from '../widgets/OptionHead';
import { OptionSwitch } from '../widgets/OptionSwitch';
import { SectionRule } from '../widgets/SectionRule';
import type { SwitchOption } from '../widgets/SegmentedSwitch';
import { VirtualList } from '../widgets/VirtualList';
import { isDraftValid, routingLabel, type ExtractDraft } from './draft';
import { PREVIEW_LIMIT, type InspectionDigest } from './inspection';
import { filterPreview, selectedFileCount } from './preview';

export interface ConfigureViewProps {
  draft: ExtractDraft;
  inspection: InspectionDigest;
  onChange: (draft: ExtractDraft) => void;
  onRescan: () => void;
  onExtract: () => void;
  onBack: () => void;
  onClear: () => void;
}

const ROUTING_OPTIONS: ReadonlyArray<SwitchOption<MultiRouting>> = [
  ['one_destination', 'One place'],
  ['each_own_subfolder', 'Each folder'],
  ['custom', 'Custom'],
];

export const CONFLICT_OPTIONS: ReadonlyArray<SwitchOption<ConflictPolicy>> = [
  ['overwrite', 'Overwrite'],
  ['skip', 'Skip'],
  ['rename', 'Rename'],
];

const ALL_TO_FOLDER = 'Extract all to folder';

const formatClass = (item: SelectionItem) => (item.format === 'rar' ? 'is-rar' : 'is-zip');

/** Opens the folder dialog; the change applies to the draft as it was when the dialog opened. */
async function folderStep(title: string, apply: (folder: string) => void): Promise<void> {
  let folder: string | null;
  try {
    folder = await pickFolder(title);
  } catch {
    return;
  }
  if (folder !== null) apply(folder);
}

function DestinationLine({ folder, onPick }: { folder: string | undefined; onPick: () => void }) {
  return (
    <div className="m-dest">
      <span className="m-dest-n" title={folder}>
        {folder !== undefined ? shortenText(shortPath(folder), 34) : 'No folder selected'}
      </span>
      <button type="button" className="m-dest-b" onClick={onPick}>
        {folder !== undefined ? 'Change' : 'Browse'}
      </button>
    </div>
  );
}

export function ConfigureView({ draft, inspection, onChange, onRescan, onExtract, onBack, onClear }: ConfigureViewProps) {
  const { archives } = draft;
  const locked = archives.filter((a) => inspection.locked.get(a.path) === true);
  const shownRows = useMemo(() => filterPreview(inspection.files, draft.extensions), [inspection.files, draft.extensions]);
  const fileCount = useMemo(
    () => selectedFileCount(inspection.extensions, draft.extensions, inspection.totalFiles),
    [inspection.extensions, draft.extensions, inspection.totalFiles],
  );
  const chosen = draft.extensions ?? [];
  // One folder dialog at a time.
  const picking = useSingleFlight();
  const withFolder = (title: string, apply: (folder: string) => void) => picking(() => folderStep(title, apply));

  const pickOnePlace = () =>
    withFolder(ALL_TO_FOLDER, (folder) => onChange({ ...draft, routing: 'one_destination', destinationPath: folder }));

  const chooseRouting = (routing: MultiRouting) => {
    if (routing === 'one_destination' && draft.destinationPath === undefined) pickOnePlace();
    else onChange({ ...draft, routing });
  };

  const pickCustom = (item: SelectionItem) =>
    withFolder('Destination for archive', (folder) =>
      onChange({ ...draft, routing: 'custom', customDestinations: { ...draft.customDestinations, [item.path]: folder } }),
    );

  const applyToAll = () =>
    withFolder('Destination for all archives', (folder) =>
      onChange({
        ...draft,
        routing: 'custom',
        customDestinations: Object.fromEntries(archives.map((a) => [a.path, folder])),
      }),
    );

  const toggleExtension = (ext: string) =>
    onChange({
      ...draft,
      extensions: chosen.includes(ext) ? chosen.filter((e) => e !== ext) : [...chosen, ext],
    });

  let extensionsValue = 'all';
  if (inspection.probing) extensionsValue = `scanning ${grouped(inspection.done)}/${grouped(inspection.total)}`;
  else if (chosen.length > 0) extensionsValue = `${chosen.length} of ${inspection.extensions.length}`;

  const previewCount = inspection.truncated ? (
    <span className="m-clipped">
      {`${grouped(shownRows.length)} from ${grouped(inspection.representedArchives)} of ${grouped(archives.length)} archives`}
    </span>
  ) : (
    grouped(shownRows.length)
  );

  let preview;
  if (fileCount === 0) preview = <p className="m-empty">Nothing matches those extensions.</p>;
  else if (shownRows.length === 0)
    preview = <p className="m-empty">{`Matches lie beyond the first ${grouped(PREVIEW_LIMIT)} files.`}</p>;
  else
    preview = (
      <VirtualList
        items={shownRows}
        rowHeight={28}
        maxHeight={168}
        renderRow={(row) => (
          <ListRow
            key={`${row.archive}\u0000${row.path}`}
            tag={'\u00b7'}
            name={shortenText(baseName(row.path), 32)}
            title={row.path}
          />
        )}
      />
    );

  const extractLabel = inspection.probing
    ? 'Extract all'
    : `Extract ${grouped(fileCount)} ${fileCount === 1 ? 'file' : 'files'}`;

  return (
    <div className="configure-stack view-enter">
      {locked.length > 0 && (
        <>
          <SectionRule label="Passwords" count={`${locked.length} locked`} />
          {locked.map((item, index) => (
            <div
              key={item.path}
              className={cls('m-pw', formatClass(item))}
              style={{ animationDelay: `${Math.min(index, 8) * 45}ms` }}
            >
              <span className={cls('m-tag', formatClass(item))}>{formatTint(item.format).tag}</span>
              <span className="m-name" title={item.path}>
                {shortenText(item.name, 24)}
              </span>
              <input
                type="password"
                autoComplete="off"
                spellCheck={false}
                placeholder="Password"
                value={own(draft.passwords, item.path) ?? ''}
                onChange={(e) => onChange({ ...draft, passwords: { ...draft.passwords, [item.path]: e.target.value } })}
                onBlur={(e) => {
                  if (e.target.value.trim() !== '') onRescan();
                }}
              />
            </div>
          ))}
        </>
      )}

      {archives.length > 1 && (
        <OptionSwitch
          label="Routing"
          shown={routingLabel(draft)}
          title={draft.destinationPath}
          options={ROUTING_OPTIONS}
          value={draft.routing}
          onChange={chooseRouting}
        >
          {draft.routing === 'one_destination' && (
            <DestinationLine folder={draft.destinationPath} onPick={() => pickOnePlace()} />
          )}
          {draft.routing === 'each_own_subfolder' && (
            <p className="m-note">A folder named after each archive, beside it.</p>
          )}
          {draft.routing === 'custom' && (
            <>
              <div className="m-dest">
                <span className="m-dest-n">One folder for every archive</span>
                <button type="button" className="m-dest-b" onClick={() => applyToAll()}>
                  Apply
                </button>
              </div>
              <VirtualList
                items={archives}
                rowHeight={28}
                maxHeight={168}
                renderRow={(item, i) => {
                  const folder = own(draft.customDestinations, item.path);
                  const has = folder !== undefined && folder.trim() !== '';
                  return (
                    <ListRow
                      key={`${i}:${item.path}`}
                      {...formatTint(item.format)}
                      name={shortenText(item.name, 26)}
                      title={has ? `${item.name}\n${folder}` : item.name}
                      meta={has ? shortenText(shortPath(folder), 18) : 'choose\u2026'}
                      onClick={() => pickCustom(item)}
                    />
                  );
                }}
              />
            </>
          )}
        </OptionSwitch>
      )}

      {archives.length === 1 && draft.routing === 'one_destination' && draft.destinationPath !== undefined && (
        <div className="m-opt">
          <OptionHead label="Destination" />
          <DestinationLine folder={draft.destinationPath} onPick={() => pickOnePlace()} />
        </div>
      )}

      <OptionSwitch
        label="Conflicts"
        options={CONFLICT_OPTIONS}
        value={draft.conflict}
        onChange={(conflict) => onChange({ ...draft, conflict })}
      />

      {inspection.extensions.length > 0 && (
        <div className="m-opt">
          <OptionHead label="Extensions" value={extensionsValue} />
          <div className="m-chips">
            {inspection.extensions.map((row) => (
              <button
                key={row.ext}
                type="button"
                className={cls('m-chip', chosen.includes(row.ext) && 'is-on')}
                onClick={() => toggleExtension(row.ext)}
              >
                {`.${row.ext} ${grouped(row.count)}`}
              </button>
            ))}
          </div>
        </div>
      )}

      {inspection.files.length > 0 && (
        <>
          <SectionRule label="Preview" count={previewCount} />
          {preview}
        </>
      )}

      <div className="m-acts">
        <GoButton label={extractLabel} hint={ENTER_HINT} disabled={!isDraftValid(draft)} onClick={onExtract} />
        <AltButton label="Back" onClick={onBack} />
        <AltButton label="Clear" hint={ESC_HINT} onClick={onClear} />
      </div>
    </div>
  );
}
