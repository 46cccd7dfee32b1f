import { act, fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ArchiveSummary } from '../host/records';
import { archives, emit, host, item, openConfigure, renderPanel, settle, summary } from '../testing/panel';

const passes = () => host.callsOf('inspect_archives').map((c) => c.args);
const currentPass = () => passes().at(-1)!.pass as number;
const extractButton = () => document.querySelector('.m-go') as HTMLButtonElement;
const optionValue = (label: string) =>
  [...document.querySelectorAll('.m-opt')]
    .find((o) => o.querySelector('.m-opt-l')?.textContent === label)
    ?.querySelector('.m-opt-v')?.textContent;

async function land(path: string, result: ArchiveSummary | null, pass = currentPass()) {
  await emit('inspect://result', { pass, path, result, error: result ? null : 'failed' });
}

async function done(pass = currentPass()) {
  await emit('inspect://done', { pass, total: 0, completed: 0, cancelled: false });
}

const locked = summary([], { encrypted: true });

describe('inspection passes from the configure view', () => {
  it('numbers passes 1, 2, 3, sends typed passwords untrimmed and ignores stale results', async () => {
    const user = userEvent.setup();
    const three = archives(3);
    await renderPanel();
    await openConfigure(three, user);
    expect(passes()).toEqual([{ paths: three.map((a) => a.path), passwords: {}, pass: 1 }]);

    await land(three[0]!.path, summary(['x.txt']));
    await land(three[1]!.path, locked);
    expect(screen.getByText('1 locked')).toBeInTheDocument();

    const field = screen.getByPlaceholderText('Password');
    await user.type(field, ' s3cret ');
    await user.tab();
    expect(passes()[1]).toEqual({
      paths: three.map((a) => a.path),
      passwords: { [three[1]!.path]: ' s3cret ' },
      pass: 2,
    });
    // The earlier entries stay shown and the count starts again.
    expect(screen.getByText('x.txt')).toBeInTheDocument();
    expect(optionValue('Extensions')).toBe('scanning 0/3');

    await land(three[2]!.path, summary(['late.txt']), 1);
    await land('C:\\elsewhere.zip', summary(['stray.txt']), 2);
    expect(screen.queryByText('late.txt')).toBeNull();
    expect(screen.queryByText('stray.txt')).toBeNull();

    // Leaving a field of blanks starts no pass.
    await user.clear(field);
    await user.type(field, '   ');
    await user.tab();
    expect(passes()).toHaveLength(2);

    await user.click(screen.getByRole('button', { name: 'Back' }));
    await user.click(screen.getByRole('button', { name: /Extract to named subfolders/ }));
    expect(currentPass()).toBe(3);
  });

  it('ignores every result after Clear, and keeps applying the same pass after Back', async () => {
    const user = userEvent.setup();
    const one = [item('C:\\in\\a.zip')];
    await renderPanel();
    await openConfigure(one, user);
    const first = currentPass();
    await user.click(screen.getByRole('button', { name: 'Back' }));
    await land('C:\\in\\a.zip', summary(['kept.txt']), first);
    await user.click(screen.getByRole('button', { name: /Extract to named subfolders/ }));
    expect(screen.getByText('kept.txt')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: /Clear/ }));
    await emit('panel://open', one);
    await land('C:\\in\\a.zip', summary(['after-reset.txt']), currentPass());
    await user.click(screen.getByRole('button', { name: /Extract to named subfolders/ }));
    expect(screen.queryByText('after-reset.txt')).toBeNull();
  });

  it('ends a pass whose inspect_archives is rejected', async () => {
    const user = userEvent.setup();
    await renderPanel();
    host.respond('inspect_archives', () => {
      throw new Error('unable to start thread');
    });
    await openConfigure([item('C:\\in\\a.zip')], user);
    await land('C:\\in\\a.zip', summary(['a.txt']));
    expect(extractButton()).toHaveTextContent('Extract 1 file');
  });
});

describe('extensions and preview', () => {
  const files = (n: number, ext: string, dir = 'd') => Array.from({ length: n }, (_, i) => `${dir}/${i}.${ext}`);

  it('counts the chosen extensions over whole archives and explains an empty preview', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await openConfigure([item('C:\\in\\big.zip')], user);
    const big = summary(files(2000, 'txt'), {
      truncated: true,
      fileCount: 7000,
      extensions: [
        { ext: 'jpg', count: 5000 },
        { ext: 'txt', count: 2000 },
      ],
    });
    await land('C:\\in\\big.zip', big);
    expect(extractButton()).toHaveTextContent('Extract all');
    expect(extractButton()).toBeEnabled();
    await done();
    expect(extractButton()).toHaveTextContent('Extract 7,000 files');
    expect(optionValue('Extensions')).toBe('all');
    expect(screen.getByText('2,000 from 1 of 1 archives')).toHaveClass('m-clipped');

    await user.click(screen.getByRole('button', { name: '.jpg 5,000' }));
    expect(screen.getByRole('button', { name: '.jpg 5,000' })).toHaveClass('m-chip', 'is-on');
    expect(optionValue('Extensions')).toBe('1 of 2');
    expect(screen.getByText('Matches lie beyond the first 2,000 files.')).toHaveClass('m-empty');
    expect(extractButton()).toHaveTextContent('Extract 5,000 files');

    await user.click(screen.getByRole('button', { name: '.jpg 5,000' }));
    expect(optionValue('Extensions')).toBe('all');
    // The chip holds the focus, so Enter is the chip's; the button starts the run.
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(host.commands()).not.toContain('start_extract');
    await user.click(extractButton());
    expect(host.last('start_extract')!.args.plan).toMatchObject({ extensions: null });
  });

  it('says nothing matches when the chosen extensions hold no file', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await openConfigure([item('C:\\in\\a.zip')], user);
    await land('C:\\in\\a.zip', summary(['a.txt'], { extensions: [{ ext: 'txt', count: 1 }, { ext: 'log', count: 0 }] }));
    await done();
    await user.click(screen.getByRole('button', { name: '.log 0' }));
    expect(screen.getByText('Nothing matches those extensions.')).toBeInTheDocument();
    expect(extractButton()).toHaveTextContent('Extract 0 files');
  });

  it('shows the combined preview of two archives of 1,500 files capped at 2,000 rows', async () => {
    const user = userEvent.setup();
    const two = archives(2);
    await renderPanel();
    await openConfigure(two, user);
    await land(two[0]!.path, summary(files(1500, 'txt', 'a')));
    await land(two[1]!.path, summary(files(1500, 'txt', 'b')));
    await done();
    expect(screen.getByText('2,000 from 2 of 2 archives')).toBeInTheDocument();
    expect(extractButton()).toHaveTextContent('Extract 3,000 files');
    // Only the rows in view are in the document.
    expect(document.querySelectorAll('.v-window .m-row').length).toBeLessThan(30);
  });

  it('with no archive inspected and no pass running, Extract 0 files still starts', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await openConfigure([item('C:\\in\\a.zip')], user);
    await done();
    expect(extractButton()).toHaveTextContent('Extract 0 files');
    await user.click(extractButton());
    expect(host.commands()).toContain('start_extract');
  });
});

describe('routing', () => {
  it('shows no routing for one archive, and the destination once a folder is chosen', async () => {
    const user = userEvent.setup();
    host.respond('plugin:dialog|open', () => 'C:\\Users\\me\\Out\\Here');
    await renderPanel();
    await openConfigure([item('C:\\in\\a.zip')], user);
    expect(optionValue('Routing')).toBeUndefined();
    expect(screen.queryByText('Destination')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Back' }));
    await user.click(screen.getByRole('button', { name: /Choose a folder/ }));
    expect(screen.getByText('Destination')).toBeInTheDocument();
    expect(screen.getByText('…\\Out\\Here')).toHaveAttribute('title', 'C:\\Users\\me\\Out\\Here');
  });

  it('custom routing waits for every folder; Apply gives all archives one folder', async () => {
    const user = userEvent.setup();
    const two = archives(2);
    await renderPanel();
    await openConfigure(two, user);
    expect(optionValue('Routing')).toBe('beside each archive');
    expect(screen.getByText('A folder named after each archive, beside it.')).toHaveClass('m-note');

    await user.click(within(screen.getByRole('group', { name: 'Routing' })).getByRole('button', { name: 'Custom' }));
    expect(optionValue('Routing')).toBe('0/2 set');
    expect(extractButton()).toBeDisabled();
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(host.commands()).not.toContain('start_extract');

    host.respond('plugin:dialog|open', () => 'D:\\Archive\\Per\\One');
    await user.click(screen.getAllByText('choose…')[0]!);
    expect(host.last('plugin:dialog|open')!.args.options).toMatchObject({ title: 'Destination for archive' });
    expect(optionValue('Routing')).toBe('1/2 set');
    expect(screen.getByText('…\\Per\\One')).toBeInTheDocument();

    host.respond('plugin:dialog|open', () => 'E:\\All');
    await user.click(screen.getByRole('button', { name: 'Apply' }));
    expect(host.last('plugin:dialog|open')!.args.options).toMatchObject({ title: 'Destination for all archives' });
    expect(optionValue('Routing')).toBe('2/2 set');
    expect(extractButton()).toBeEnabled();
    await user.click(extractButton());
    expect(host.last('start_extract')!.args.plan).toMatchObject({
      archives: [{ destination: 'E:\\All' }, { destination: 'E:\\All' }],
      conflict: 'rename',
    });
  });

  it('One place asks for a folder only when none is set, and a cancelled dialog changes nothing', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await openConfigure(archives(2), user);
    const onePlace = () => within(screen.getByRole('group', { name: 'Routing' })).getByRole('button', { name: 'One place' });

    host.respond('plugin:dialog|open', () => null);
    await user.click(onePlace());
    expect(optionValue('Routing')).toBe('beside each archive');

    host.respond('plugin:dialog|open', () => 'F:\\Dest');
    await user.click(onePlace());
    expect(host.last('plugin:dialog|open')!.args.options).toMatchObject({ title: 'Extract all to folder' });
    expect(optionValue('Routing')).toBe('F:\\Dest');
    expect(screen.getByRole('button', { name: 'Change' })).toBeInTheDocument();

    await user.click(within(screen.getByRole('group', { name: 'Routing' })).getByRole('button', { name: 'Each folder' }));
    const dialogs = host.callsOf('plugin:dialog|open').length;
    await user.click(onePlace());
    expect(host.callsOf('plugin:dialog|open')).toHaveLength(dialogs);
    expect(optionValue('Routing')).toBe('F:\\Dest');
  });

  it('opens one folder dialog at a time, whichever button asks', async () => {
    const user = userEvent.setup();
    await renderPanel();
    await openConfigure(archives(2), user);
    host.hold('plugin:dialog|open');
    const onePlace = within(screen.getByRole('group', { name: 'Routing' })).getByRole('button', { name: 'One place' });
    await user.dblClick(onePlace);
    await user.click(within(screen.getByRole('group', { name: 'Routing' })).getByRole('button', { name: 'Custom' }));
    await user.click(screen.getByRole('button', { name: 'Apply' }));
    expect(host.callsOf('plugin:dialog|open')).toHaveLength(1);

    await act(async () => host.last('plugin:dialog|open')!.answer(null));
    await user.click(screen.getByRole('button', { name: 'Apply' }));
    expect(host.callsOf('plugin:dialog|open')).toHaveLength(2);
  });

  it('conflict choices change the plan, not the inspection', async () => {
    const user = userEvent.setup();
    await renderPanel({ conflict: 'skip' });
    await openConfigure([item('C:\\in\\a.zip')], user);
    expect(optionValue('Conflicts')).toBe('skip');
    await user.click(within(screen.getByRole('group', { name: 'Conflicts' })).getByRole('button', { name: 'Overwrite' }));
    expect(optionValue('Conflicts')).toBe('overwrite');
    expect(passes()).toHaveLength(1);
    await user.click(extractButton());
    await settle();
    expect(host.last('start_extract')!.args.plan).toMatchObject({ conflict: 'overwrite' });
  });
});
