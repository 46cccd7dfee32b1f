import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { DEFAULT_PREFERENCES, type Preferences } from '../host/records';
import { host, renderPanel, settle } from '../testing/panel';
import { HotkeyRecorder } from './HotkeyRecorder';

const capture = () => screen.getByRole('button', { name: 'Record global hotkey' });
const pills = () => [...document.querySelectorAll('.hotkey-pill')].map((p) => [p.textContent, p.classList.contains('is-ghost')]);

function Recorder({ initial = 'Alt+E', onChange = () => {} }: { initial?: string; onChange?: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <HotkeyRecorder
      value={value}
      onChange={(v) => {
        setValue(v);
        onChange(v);
      }}
    />
  );
}

/** A key press where the user's keys go: at the focused element. */
const press = (key: string, code: string, mods: Partial<KeyboardEventInit> = {}) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key, code, ...mods });

describe('HotkeyRecorder', () => {
  it('shows a ghost modifier, then records Ctrl+E and ends', async () => {
    const changes: string[] = [];
    const user = userEvent.setup();
    render(<Recorder onChange={(v) => changes.push(v)} />);
    expect(pills()).toEqual([
      ['Alt', false],
      ['E', false],
    ]);
    await user.click(capture());
    expect(capture()).toHaveClass('is-recording');
    expect(screen.getByText('Press shortcut…')).toBeInTheDocument();
    expect(screen.getByText('Hold Ctrl / Shift / Alt, then press a letter or number')).toBeInTheDocument();
    press('Control', 'ControlLeft', { ctrlKey: true });
    expect(pills()).toEqual([['Ctrl', true]]);
    press('e', 'KeyE', { ctrlKey: true });
    expect(changes).toEqual(['Ctrl+E']);
    expect(capture()).not.toHaveClass('is-recording');
    expect(pills()).toEqual([
      ['Ctrl', false],
      ['E', false],
    ]);
  });

  it('keeps recording for a key without a modifier, and records Shift+1', async () => {
    const changes: string[] = [];
    render(<Recorder onChange={(v) => changes.push(v)} />);
    fireEvent.click(capture());
    press('e', 'KeyE');
    expect(pills()).toEqual([['E', false]]);
    expect(capture()).toHaveClass('is-recording');
    press('!', 'Digit1', { shiftKey: true });
    expect(changes).toEqual(['Shift+1']);
  });

  it('Escape, with Control held too, ends recording and shows the earlier value', () => {
    const changes: string[] = [];
    render(<Recorder initial="Ctrl+Shift+F5" onChange={(v) => changes.push(v)} />);
    fireEvent.click(capture());
    press('Alt', 'AltLeft', { altKey: true });
    press('Escape', 'Escape', { ctrlKey: true });
    expect(changes).toEqual([]);
    expect(pills().map(([l]) => l)).toEqual(['Ctrl', 'Shift', 'F5']);
    expect(document.querySelector('.hotkey-side')).toHaveTextContent('Change');
  });

  it('starts with Enter or Space on the focused capture area', () => {
    render(<Recorder />);
    for (const key of ['Enter', ' ']) {
      fireEvent.keyDown(capture(), { key });
      expect(capture()).toHaveClass('is-recording');
      press('Escape', 'Escape');
    }
  });

  it('shows no pill for an empty hotkey, only the side text', () => {
    render(<Recorder initial="" />);
    expect(pills()).toEqual([]);
    expect(document.querySelector('.hotkey-side')).toHaveTextContent('Change');
  });
});

describe('SettingsView in the panel', () => {
  let alerts: string[];
  beforeEach(() => {
    alerts = [];
    vi.spyOn(window, 'alert').mockImplementation((m) => alerts.push(String(m)));
  });

  async function openSettings(prefs: Partial<Preferences> = {}) {
    await renderPanel(prefs);
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
  }
  const group = (label: string) => within(screen.getByRole('group', { name: label }));

  it('saves every edit after switching the start-at-login service, even when unchanged', async () => {
    const user = userEvent.setup();
    host.respond('plugin:autostart|disable', () => null);
    host.respond('set_preferences', () => null);
    await openSettings({ multi_routing: 'custom' });
    await user.click(group('Appearance').getByRole('button', { name: 'Light' }));
    await user.click(group('Default conflict policy').getByRole('button', { name: 'Skip' }));
    await user.click(capture());
    press('Control', 'ControlLeft', { ctrlKey: true });
    press('q', 'KeyQ', { ctrlKey: true, altKey: true });
    await user.click(screen.getByRole('button', { name: /Save/ }));
    await waitFor(() => expect(document.querySelector('.empty-home')).not.toBeNull());
    const sent = { ...DEFAULT_PREFERENCES, multi_routing: 'custom', theme: 'light', conflict: 'skip', hotkey: 'Ctrl+Alt+Q' };
    expect(host.commands().filter((c) => c.startsWith('plugin:autostart') || c === 'set_preferences')).toEqual([
      'plugin:autostart|disable',
      'set_preferences',
    ]);
    expect(host.last('set_preferences')!.args).toEqual({ prefs: sent });
    expect(document.querySelector('.panel-shell')).toHaveAttribute('data-theme', 'light');
    expect(document.querySelector('.empty-home')).not.toBeNull();
    expect(screen.getByRole('button', { name: /Read Explorer selection/ })).toHaveTextContent('Ctrl+Alt+Q');
  });

  it('Enter while recording is swallowed and neither saves nor starts anything', async () => {
    await openSettings();
    fireEvent.click(capture());
    press('Enter', 'Enter');
    await settle();
    expect(host.commands().filter((c) => c.startsWith('plugin:autostart') || c === 'set_preferences')).toEqual([]);
    expect(capture()).toHaveClass('is-recording');
  });

  it('a failed start-at-login switch shows the alert and saves nothing', async () => {
    host.respond('plugin:autostart|enable', () => {
      throw new Error('access denied');
    });
    await openSettings();
    fireEvent.click(group('Start with Windows').getByRole('button', { name: 'On' }));
    expect(document.querySelector('.m-opt-v')).toHaveTextContent('on');
    fireEvent.keyDown(window, { key: 'Enter' });
    await waitFor(() => expect(alerts).toEqual(['Could not save settings: access denied']));
    expect(host.commands()).not.toContain('set_preferences');
    expect(group('Start with Windows').getByRole('button', { name: 'On' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('a failed save shows its error text, keeps the view and the start-at-login change', async () => {
    host.respond('plugin:autostart|disable', () => null);
    host.hold('set_preferences');
    await openSettings();
    fireEvent.click(group('Appearance').getByRole('button', { name: 'Dark' }));
    fireEvent.click(screen.getByRole('button', { name: /Save/ }));
    expect(screen.getByRole('button', { name: /Saving…/ })).toBeDisabled();
    await waitFor(() => expect(host.callsOf('set_preferences')).toHaveLength(1));
    fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    expect(host.callsOf('set_preferences')).toHaveLength(1);
    await act(async () => host.last('set_preferences')!.fail('io error: Permission denied (os error 13)'));
    expect(alerts).toEqual(['Could not save settings: io error: Permission denied (os error 13)']);
    expect(document.querySelector('.settings-stack')).not.toBeNull();
    expect(group('Appearance').getByRole('button', { name: 'Dark' })).toHaveClass('is-on');
    expect(host.callsOf('plugin:autostart|disable')).toHaveLength(1);
    expect(screen.getByRole('button', { name: /Save/ })).toBeEnabled();
  });

  it('shows an unknown theme as its text with no segment on, and saves it unchanged', async () => {
    host.respond('plugin:autostart|disable', () => null);
    host.respond('set_preferences', () => null);
    await openSettings({ theme: 'sepia' });
    const appearance = [...document.querySelectorAll('.m-opt')].find((o) => o.textContent?.startsWith('Appearance'))!;
    expect(appearance.querySelector('.m-opt-v')).toHaveTextContent('sepia');
    expect(appearance.querySelectorAll('.is-on')).toHaveLength(0);
    fireEvent.keyDown(window, { key: 'Enter' });
    await waitFor(() => expect(host.last('set_preferences')?.args.prefs).toMatchObject({ theme: 'sepia' }));
  });

  it('Back by Escape drops the edits without calling the service', async () => {
    await openSettings();
    fireEvent.click(group('Default conflict policy').getByRole('button', { name: 'Overwrite' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(document.querySelector('.empty-home')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(group('Default conflict policy').getByRole('button', { name: 'Rename' })).toHaveClass('is-on');
    expect(host.commands().some((c) => c.startsWith('plugin:autostart'))).toBe(false);
  });
});
