import { useRef, useState } from 'react';
import { errorText, loadAutostart } from '../host/bridge';
import type { Preferences } from '../host/records';
import { AltButton, ENTER_HINT, ESC_HINT, GoButton } from '../shell/buttons';
import { CommitDismissKeys } from '../shell/CommitDismissKeys';
import { OptionHead } from '../widgets/OptionHead';
import { OptionSwitch } from '../widgets/OptionSwitch';
import type { SwitchOption } from '../widgets/SegmentedSwitch';
import { CONFLICT_OPTIONS } from './ConfigureView';
import { HotkeyRecorder } from './HotkeyRecorder';

export interface SettingsViewProps {
  prefs: Preferences;
  onSave: (prefs: Preferences) => Promise<void>;
  onBack: () => void;
}

const START_OPTIONS: ReadonlyArray<SwitchOption<'off' | 'on'>> = [
  ['off', 'Off'],
  ['on', 'On'],
];

const THEME_OPTIONS: ReadonlyArray<SwitchOption<string>> = [
  ['system', 'System'],
  ['light', 'Light'],
  ['dark', 'Dark'],
];

export function SettingsView({ prefs, onSave, onBack }: SettingsViewProps) {
  const [edited, setEdited] = useState(prefs);
  const [saving, setSaving] = useState(false);
  const running = useRef(false);
  const startValue = edited.start_with_windows ? 'on' : 'off';

  const save = async () => {
    if (running.current) return;
    running.current = true;
    setSaving(true);
    try {
      const autostart = await loadAutostart();
      if (edited.start_with_windows) await autostart.enable();
      else await autostart.disable();
      await onSave(edited);
    } catch (e) {
      window.alert(`Could not save settings: ${errorText(e)}`);
    } finally {
      running.current = false;
      setSaving(false);
    }
  };

  return (
    <div className="settings-stack view-enter view-stack">
      <CommitDismissKeys onCommit={() => void save()} onDismiss={onBack} />
      <div className="m-opt">
        <OptionHead label="Global hotkey" />
        <HotkeyRecorder value={edited.hotkey} onChange={(hotkey) => setEdited((p) => ({ ...p, hotkey }))} />
      </div>
      <OptionSwitch
        label="Start with Windows"
        options={START_OPTIONS}
        value={startValue}
        onChange={(v) => setEdited((p) => ({ ...p, start_with_windows: v === 'on' }))}
      />
      <OptionSwitch
        label="Appearance"
        options={THEME_OPTIONS}
        value={edited.theme}
        onChange={(theme) => setEdited((p) => ({ ...p, theme }))}
      />
      <OptionSwitch
        label="Default conflict policy"
        options={CONFLICT_OPTIONS}
        value={edited.conflict}
        onChange={(conflict) => setEdited((p) => ({ ...p, conflict }))}
      />
      <div className="m-acts is-pair">
        <GoButton label={saving ? 'Saving\u2026' : 'Save'} hint={ENTER_HINT} disabled={saving} onClick={() => void save()} />
        <AltButton label="Back" hint={ESC_HINT} onClick={onBack} />
      </div>
    </div>
  );
}
