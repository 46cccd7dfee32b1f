import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {
  archives,
  emit,
  heights,
  host,
  item,
  listening,
  openConfigure,
  progress,
  renderPanel,
  settle,
} from '../testing/panel';

const subtitle = () => document.querySelector('.brand-copy span')!.textContent;
const viewRoot = () => document.querySelector('.overlay-scroll > *')!;
const failure = { archive: 'C:\\in\\bad.zip', entry: null, operation: 'extract_archive', reason: 'bad password', technical: null };

describe('mounting', () => {
  it('asks for the empty height, then the preferences, then attaches the three listeners in order', async () => {
    await renderPanel(null);
    await waitFor(() => expect(host.commands()).toEqual(['set_panel_height', 'get_preferences']));
    expect(heights()).toEqual([340]);
    // Nothing of the shell listens before the preferences are known.
    expect(listening()).not.toContain('panel://open');
    await act(async () => host.last('get_preferences')!.fail('poisoned lock: another task failed inside'));
    await waitFor(() =>
      expect(listening()).toEqual(['inspect://result', 'inspect://done', 'panel://open', 'extract://progress', 'extract://finished']),
    );
    expect(screen.getByRole('button', { name: 'Settings' })).toBeInTheDocument();
  });

  it('before the preferences answer: no Settings button, the hotkey Alt+E, extract buttons inert', async () => {
    await renderPanel(null);
    expect(screen.queryByRole('button', { name: 'Settings' })).toBeNull();
    expect(screen.getByRole('button', { name: /Read Explorer selection/ })).toHaveTextContent('Alt+E');
    expect([...document.querySelectorAll('.idle-meta kbd')].map((k) => k.textContent)).toEqual(['Alt', 'E']);
  });

  it('stops a listener attachment that fails, and shows nothing of it', async () => {
    host.respond('plugin:event|listen', (args) => {
      if (args.event === 'extract://progress') throw new Error('refused');
      return null;
    });
    await renderPanel(null);
    await act(async () => host.last('get_preferences')!.answer(null));
    await waitFor(() => expect(host.callsOf('plugin:event|listen').map((c) => c.args.event)).toContain('extract://progress'));
    await settle();
    expect(listening()).not.toContain('extract://finished');
    expect(subtitle()).toBe('Idle');
  });

  it('removes its listeners when it unmounts', async () => {
    const view = await renderPanel();
    view.unmount();
    expect(listening()).toEqual([]);
  });
});

describe('panel://open and the heights of the views', () => {
  it('a null payload shows the empty view and cancels inspection', async () => {
    await renderPanel();
    await emit('panel://open', [item('C:\\x\\a.zip')]);
    const before = host.callsOf('cancel_inspect').length;
    await emit('panel://open', null);
    expect(subtitle()).toBe('Idle');
    expect(host.callsOf('cancel_inspect').length).toBe(before + 1);
  });

  it('asks 460 for six archives, 600 for seven, and the action height again after configure', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await emit('panel://open', archives(6));
    await emit('panel://open', archives(7));
    expect(subtitle()).toBe('7 archives');
    await user.click(screen.getByRole('button', { name: /Extract to named subfolders/ }));
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(heights()).toEqual([340, 460, 600, 660, 600]);
  });
});

describe('extraction events', () => {
  it('an open during an extraction shows the archives; the next progress shows working with no queue', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await openConfigure(archives(3), user);
    fireEvent.click(document.querySelector('.m-go')!);
    expect(subtitle()).toBe('Extracting…');
    expect(screen.getByText('Queue')).toBeInTheDocument();
    await emit('panel://open', [item('C:\\y\\b.rar')]);
    expect(subtitle()).toBe('b.rar');
    await emit('extract://progress', progress({ archives_total: 3, fraction: 0.2 }));
    expect(subtitle()).toBe('Extracting…');
    expect(screen.queryByText('Queue')).toBeNull();
    expect(document.querySelector('.m-work-name')).toHaveTextContent('a0.zip');
  });

  it('a clean finish in settings changes nothing; a failure shows the report from any view', async () => {
    await renderPanel();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await emit('extract://finished', { succeeded: 2, failed: [], healed: 0 });
    act(() => vi.advanceTimersByTime(400));
    vi.useRealTimers();
    expect(subtitle()).toBe('Settings');
    await emit('extract://finished', { succeeded: 0, failed: [failure], healed: 0 });
    expect(subtitle()).toBe('Needs attention');
    expect(screen.getByText('archive needs you')).toBeInTheDocument();
  });

  describe('with fake timers', () => {
    afterEach(() => {
      vi.useRealTimers();
    });

    async function working(user: ReturnType<typeof userEvent.setup>, items = archives(1)) {
      await openConfigure(items, user);
      fireEvent.click(document.querySelector('.m-go')!);
      expect(subtitle()).toBe('Extracting…');
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    }

    it('shows the done view 320 ms after a clean finish, with the bar full meanwhile', async () => {
      const user = userEvent.setup();
      await renderPanel();
      await working(user);
      await emit('extract://progress', progress({ fraction: 0.4 }));
      await emit('extract://finished', { succeeded: 1, failed: [], healed: 0 });
      expect(document.querySelector('.m-display')).toHaveTextContent('100');
      act(() => vi.advanceTimersByTime(319));
      expect(subtitle()).toBe('Extracting…');
      act(() => vi.advanceTimersByTime(1));
      expect(subtitle()).toBe('Done');
      expect(screen.getByText('archive extracted')).toBeInTheDocument();
      // One archive into the folder named after it: the done view offers that folder.
      fireEvent.keyDown(window, { key: 'Enter' });
      expect(host.last('open_path')!.args).toEqual({ path: 'C:\\in\\a0' });
    });

    it('two clean finishes less than 320 ms apart give one done view, from the later one', async () => {
      const user = userEvent.setup();
      await renderPanel();
      await working(user);
      await emit('extract://finished', { succeeded: 1, failed: [], healed: 0 });
      act(() => vi.advanceTimersByTime(200));
      await emit('extract://finished', { succeeded: 5, failed: [], healed: 0 });
      act(() => vi.advanceTimersByTime(200));
      expect(subtitle()).toBe('Extracting…');
      act(() => vi.advanceTimersByTime(120));
      expect(subtitle()).toBe('Done');
      expect(document.querySelector('.m-display')).toHaveTextContent('5');
    });

    it('two archives into their own folders give a done view without Open folder', async () => {
      const user = userEvent.setup();
      await renderPanel();
      await working(user, archives(2));
      await emit('extract://finished', { succeeded: 2, failed: [], healed: 0 });
      act(() => vi.advanceTimersByTime(320));
      expect(screen.queryByRole('button', { name: /Open folder/ })).toBeNull();
      expect(screen.getByRole('button', { name: /Close Esc/ })).toBeInTheDocument();
    });

    it('a timer set outside the working view changes nothing when it fires', async () => {
      await renderPanel();
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      await emit('extract://finished', { succeeded: 1, failed: [], healed: 0 });
      await emit('extract://progress', progress());
      act(() => vi.advanceTimersByTime(400));
      expect(subtitle()).toBe('Extracting…');
    });
  });
});

describe('the done view folder by routing', () => {
  it('one destination always offers its folder', async () => {
    const user = userEvent.setup();
    host.respond('plugin:dialog|open', () => 'E:\\Out');
    await renderPanel();
    await emit('panel://open', archives(2));
    await user.click(screen.getByRole('button', { name: /Choose a folder/ }));
    expect(host.last('plugin:dialog|open')!.args.options).toMatchObject({ title: 'Extract to folder', directory: true });
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(host.last('start_extract')!.args.plan).toMatchObject({
      archives: [{ destination: 'E:\\Out' }, { destination: 'E:\\Out' }],
    });
    await emit('extract://finished', { succeeded: 2, failed: [], healed: 0 });
    await screen.findByRole('button', { name: /Open folder/ }, { timeout: 2000 });
    await user.click(screen.getByRole('button', { name: /Open folder/ }));
    expect(host.last('open_path')!.args).toEqual({ path: 'E:\\Out' });
    expect(subtitle()).toBe('Done');
  });

  it('a cancelled folder dialog leaves the action view', async () => {
    const user = userEvent.setup();
    host.respond('plugin:dialog|open', () => null);
    await renderPanel();
    await emit('panel://open', archives(2));
    await user.click(screen.getByRole('button', { name: /Choose a folder/ }));
    expect(subtitle()).toBe('2 archives');
    expect(host.commands()).not.toContain('inspect_archives');
  });

  it('disables both extract buttons while the folder dialog is open, and Clear still works', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await emit('panel://open', archives(2));
    await user.click(screen.getByRole('button', { name: /Choose a folder/ }));
    expect(screen.getByRole('button', { name: /Extract to named subfolders/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: /Choose a folder/ })).toBeDisabled();
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(host.commands()).not.toContain('inspect_archives');
    await user.click(screen.getByRole('button', { name: /Clear/ }));
    expect(subtitle()).toBe('Idle');
  });
});

describe('browsing and the Explorer selection', () => {
  it('keeps only ZIP and RAR files from the file dialog, with their formats', async () => {
    const user = userEvent.setup();
    host.respond('plugin:dialog|open', () => ['C:\\x\\a.ZIP', 'C:\\x\\notes.txt', '/home/u/b.Rar']);
    await renderPanel();
    await user.click(screen.getByRole('button', { name: /Browse for archives/ }));
    expect(host.last('plugin:dialog|open')!.args).toEqual({
      options: {
        title: 'Choose ZIP or RAR archives',
        multiple: true,
        directory: false,
        filters: [{ name: 'Archives', extensions: ['zip', 'rar'] }],
      },
    });
    expect(subtitle()).toBe('2 archives');
    const rows = [...document.querySelectorAll('.m-row')];
    expect(rows.map((r) => [r.className, r.textContent])).toEqual([
      ['m-row is-zip', 'Za.ZIP'],
      ['m-row is-rar', 'Rb.Rar'],
    ]);
  });

  it('leaves the view when the dialog gives only other files, or one path as text', async () => {
    host.respond('plugin:dialog|open', () => 'C:\\x\\notes.txt');
    await renderPanel();
    fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    expect(subtitle()).toBe('Idle');
    host.respond('plugin:dialog|open', () => 'C:\\x\\one.rar');
    fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    expect(subtitle()).toBe('one.rar');
  });

  it('shows the selection, and the empty view when reading it fails', async () => {
    const user = userEvent.setup();
    await renderPanel();
    host.respond('get_selection', () => [item('C:\\s\\Set.ZIP'), item('C:\\s\\notes.rar')]);
    await user.click(screen.getByRole('button', { name: /Read Explorer selection/ }));
    expect(subtitle()).toBe('2 archives');
    host.respond('get_selection', () => {
      throw new Error('Explorer did not answer in time');
    });
    await user.click(screen.getByRole('button', { name: /Clear/ }));
    await emit('panel://open', [item('C:\\s\\x.zip')]);
    await emit('panel://open', []);
    await user.click(screen.getByRole('button', { name: /Read Explorer selection/ }));
    expect(subtitle()).toBe('Idle');
    expect(screen.queryByText(/did not answer/)).toBeNull();
  });
});

describe('keys', () => {
  it('Enter in a password field does nothing; Escape there clears the panel', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await openConfigure(archives(1), user);
    const pass = host.last('inspect_archives')!.args.pass as number;
    await emit('inspect://result', { pass, path: 'C:\\in\\a0.zip', result: { encrypted: true, extensions: [], entryCount: 1, entries: [], truncated: false, fileCount: 0 }, error: null });
    const field = screen.getByPlaceholderText('Password');
    field.focus();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(host.commands()).not.toContain('start_extract');
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(subtitle()).toBe('Idle');
  });

  it('ignores Enter with Shift held, and a held-down Enter', async () => {
    await renderPanel();
    await emit('panel://open', archives(1));
    fireEvent.keyDown(window, { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(window, { key: 'Enter', repeat: true });
    expect(subtitle()).toBe('a0.zip');
    fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    expect(subtitle()).toBe('Configure extract');
  });

  it('Escape closes the report: cancel, reset and hide', async () => {
    await renderPanel();
    await emit('extract://finished', { succeeded: 1, failed: [failure, failure], healed: 3 });
    expect(screen.getByText('archives need you')).toBeInTheDocument();
    expect(within(document.querySelector('.m-brk')!).getByText('3 healed')).toBeInTheDocument();
    const before = host.commands().length;
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(host.commands().slice(before)).toEqual(['cancel_inspect', 'cancel_inspect', 'hide_panel', 'set_panel_height']);
    expect(subtitle()).toBe('Idle');
  });

  it('does nothing in the shell while the tutorial is open', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await emit('panel://open', archives(1));
    await user.click(screen.getByRole('button', { name: 'How to use' }));
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(subtitle()).toBe('a0.zip');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(subtitle()).toBe('a0.zip');
  });
});

describe('header', () => {
  it('starts dragging from a press on the header, not from its buttons', async () => {
    await renderPanel();
    fireEvent.mouseDown(document.querySelector('.brand-copy strong')!);
    expect(host.callsOf('plugin:window|start_dragging')).toHaveLength(1);
    fireEvent.mouseDown(document.querySelector('.icon-btn svg')!);
    expect(host.callsOf('plugin:window|start_dragging')).toHaveLength(1);
  });

  it('hides How to use and Settings in the settings view', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await user.click(screen.getByRole('button', { name: 'Settings' }));
    const names = within(document.querySelector('.header-actions')!)
      .getAllByRole('button')
      .map((b) => b.getAttribute('aria-label'));
    expect(names).toEqual(['Close']);
    expect(viewRoot()).toHaveClass('settings-stack');
  });
});

describe('theme', () => {
  function mockScheme(light: boolean) {
    const listeners = new Set<() => void>();
    const query = {
      matches: light,
      addEventListener: (_: string, l: () => void) => listeners.add(l),
      removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    };
    vi.stubGlobal('matchMedia', () => query);
    return {
      listeners,
      set(next: boolean) {
        query.matches = next;
        act(() => listeners.forEach((l) => l()));
      },
    };
  }
  const theme = () => document.querySelector('.panel-shell')!.getAttribute('data-theme');
  const mark = () => document.querySelector('.brand-mark-img')!.getAttribute('src');

  afterEach(() => vi.unstubAllGlobals());

  it('follows the system before the preferences arrive and while they say system', async () => {
    const scheme = mockScheme(true);
    await renderPanel(null);
    expect(theme()).toBe('light');
    expect(mark()).toMatch(/light/);
    await act(async () => host.last('get_preferences')!.answer({ theme: 'system' }));
    scheme.set(false);
    expect(theme()).toBe('dark');
    expect(mark()).toMatch(/dark/);
  });

  it('stays dark for "dark", and follows the system once, without a listener, for other texts', async () => {
    const scheme = mockScheme(true);
    await renderPanel({ theme: 'dark' });
    expect(theme()).toBe('dark');
    expect(scheme.listeners.size).toBe(0);
    scheme.set(false);
    expect(theme()).toBe('dark');
  });

  it('resolves an unknown theme from the system once', async () => {
    const scheme = mockScheme(true);
    await renderPanel({ theme: 'sepia' });
    expect(theme()).toBe('light');
    expect(scheme.listeners.size).toBe(0);
  });
});
