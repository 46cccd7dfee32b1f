import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import type { ExtractSummary } from '../host/records';
import { emit, host, item, listening, renderPanel } from '../testing/panel';

// Faults switched on by the tests: the report view or the header throws while it draws.
const { faults, failing } = vi.hoisted(() => {
  const faults = { report: false, header: false };
  const failing =
    <P,>(fault: keyof typeof faults, draw: (props: P) => ReactNode) =>
    (props: P) => {
      if (faults[fault]) throw new Error(`the ${fault} cannot be drawn`);
      return draw(props);
    };
  return { faults, failing };
});

vi.mock('../views/ReportView', async (original) => ({
  ReportView: failing('report', (await original<typeof import('../views/ReportView')>()).ReportView),
}));
vi.mock('./Header', async (original) => ({
  Header: failing('header', (await original<typeof import('./Header')>()).Header),
}));

const subtitle = () => document.querySelector('.brand-copy span')?.textContent;
const failedRun: ExtractSummary = {
  succeeded: 1,
  healed: 0,
  failed: [{ archive: 'C:\\in\\a.zip', entry: null, operation: 'extract_archive', reason: 'bad password', technical: null }],
};

beforeEach(() => {
  faults.report = false;
  faults.header = false;
  // React reports every error that a boundary catches.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('a view that fails to draw', () => {
  it('gives way to the failure view under the header, whose way back and keys lead to the empty view', async () => {
    const user = userEvent.setup();
    await renderPanel();
    faults.report = true;
    await emit('extract://finished', failedRun);
    expect(screen.getByText('Something went wrong showing this view.')).toBeInTheDocument();
    expect(subtitle()).toBe('Needs attention');

    await user.keyboard('{Enter}');
    expect(subtitle()).toBe('Idle');
    await emit('extract://finished', failedRun);
    await user.click(screen.getByRole('button', { name: /Back to start/ }));
    expect(subtitle()).toBe('Idle');

    // The events still arrive, and a view that draws again is shown again.
    faults.report = false;
    await emit('panel://open', [item('C:\\in\\b.zip')]);
    expect(subtitle()).toBe('b.zip');
    await emit('extract://finished', failedRun);
    expect(screen.getByText('archive needs you')).toBeInTheDocument();
  });

  it('a shell that cannot draw shows the failure view in a bare panel, and Back starts the shell again', async () => {
    const user = userEvent.setup();
    await renderPanel();
    faults.header = true;
    await emit('panel://open', [item('C:\\in\\b.zip')]);
    expect(document.querySelector('.panel-shell')).toBeInTheDocument();
    expect(listening()).toEqual([]);

    faults.header = false;
    const asked = host.callsOf('get_preferences').length;
    await user.click(screen.getByRole('button', { name: /Back to start/ }));
    expect(subtitle()).toBe('Idle');
    expect(host.callsOf('get_preferences')).toHaveLength(asked + 1);
    await act(async () => host.last('get_preferences')!.answer(null));
    await waitFor(() => expect(listening()).toContain('panel://open'));
  });
});
