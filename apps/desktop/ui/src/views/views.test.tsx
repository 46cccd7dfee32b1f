import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { archives, progress } from '../testing/panel';
import { ActionView } from './ActionView';
import { EmptyView } from './EmptyView';
import { ReportView } from './ReportView';
import { ToastView } from './ToastView';
import { WorkingView } from './WorkingView';

const noop = () => {};
const text = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

describe('ActionView', () => {
  const renderAction = (items = archives(1), arming = false) =>
    render(<ActionView archives={items} arming={arming} onNamedSubfolder={noop} onChooseFolder={noop} onClear={noop} />);

  it('lists all 49 archives without a hero', () => {
    renderAction(archives(49));
    expect(document.querySelectorAll('.m-row')).toHaveLength(49);
    expect(document.querySelector('.m-hero')).toBeNull();
    expect(text('.m-rule-n')).toEqual(['49']);
    expect(screen.queryByRole('button', { name: /Show all/ })).toBeNull();
  });

  it('collapses 50 archives behind a hero and expands them into a virtual list', async () => {
    const user = userEvent.setup();
    renderAction([...archives(30, 'zip'), ...archives(20, 'rar')]);
    expect(text('.m-hero span')).toEqual(['50', 'archives selected']);
    expect(text('.m-brk i')).toEqual(['30 zip', '20 rar']);
    expect(text('.m-rule-n')).toEqual(['first 6 of 50']);
    expect(document.querySelectorAll('.m-row')).toHaveLength(6);
    await user.click(screen.getByRole('button', { name: 'Show all 50' }));
    expect(document.querySelector('.v-list')).not.toBeNull();
    expect(document.querySelector<HTMLElement>('.v-spacer')!.style.height).toBe(`${50 * 28}px`);
    expect(text('.m-rule-n')).toEqual(['50']);
    await user.click(screen.getByRole('button', { name: 'Show fewer' }));
    expect(document.querySelectorAll('.m-row')).toHaveLength(6);
  });

  it('breaks many archives that are all rar down to the rar item only, with grouped counts', () => {
    renderAction(archives(1200, 'rar'));
    expect(text('.m-brk i')).toEqual(['1,200 rar']);
    expect(text('.m-hero .m-display')).toEqual(['1,200']);
  });

  it('disables the extract buttons while arming, but not Clear', () => {
    renderAction(archives(2), true);
    expect(screen.getByRole('button', { name: /Extract to named subfolders/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: /Choose a folder/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: /Clear/ })).toBeEnabled();
  });

  it('shortens names at 34 and gives the path as tooltip', () => {
    renderAction([{ path: 'C:\\x\\quarterly-report-final-version-2024.zip', name: 'quarterly-report-final-version-2024.zip', format: 'zip' }]);
    const row = document.querySelector('.m-row')!;
    expect(row).toHaveAttribute('title', 'C:\\x\\quarterly-report-final-version-2024.zip');
    expect(row.querySelector('.m-name')).toHaveTextContent('quarterly-report…-version-2024.zip');
  });
});

describe('WorkingView', () => {
  it('shows its starting state before the first progress record', () => {
    render(<WorkingView progress={null} archives={archives(3)} />);
    expect(text('.m-work > span')).toEqual(['—', 'starting…', 'a0.zip', '\u00a0']);
    const track = document.querySelector('.progress-track')!;
    expect(track).toHaveClass('is-indeterminate');
    expect(track.querySelector<HTMLElement>('.progress-fill')!.style.width).toBe('28%');
    expect(text('.m-meta')).toEqual(['now', 'queued', 'queued']);
  });

  it('draws at least 4 per cent of bar and numbers the archive', () => {
    render(<WorkingView progress={progress({ fraction: 0.004, archives_total: 3, archive_index: 1, current_entry: 'dir/file.txt' })} archives={archives(3)} />);
    expect(text('.m-work > span')).toEqual(['0', 'per cent · archive 2 of 3', 'a1.zip', 'dir/file.txt']);
    expect(document.querySelector<HTMLElement>('.progress-fill')!.style.width).toBe('4%');
    expect(text('.m-rule-n')).toEqual(['2/3']);
  });

  it('shows no queue for a single archive or a run started elsewhere', () => {
    render(<WorkingView progress={progress({ current_archive: 'D:\\z\\far.rar', archives_total: 4 })} archives={[]} />);
    expect(document.querySelector('.m-work-name')).toHaveTextContent('far.rar');
    expect(document.querySelector('.m-rule')).toBeNull();
  });
});

describe('ReportView, ToastView and EmptyView', () => {
  it('reports one failure with only the done item, and "?" as its name', () => {
    const failed = [{ archive: '?', entry: null, operation: 'start', reason: '7-Zip tool not found', technical: null }];
    render(<ReportView report={{ succeeded: 0, failed, healed: 0 }} onClose={noop} />);
    expect(text('.m-hero span')).toEqual(['1', 'archive needs you']);
    expect(text('.m-brk i')).toEqual(['0 done']);
    const row = document.querySelector('.m-row')!;
    expect(row).toHaveClass('is-none');
    expect(text('.m-row > span')).toEqual(['!', '?', '7-Zip tool not found']);
    expect(row).toHaveAttribute('title', '?\nstart: 7-Zip tool not found');
  });

  it('reads "archive extracted" for one, "Extracted" without a count, and offers only Close without a folder', () => {
    const { rerender } = render(<ToastView archives={1} onClose={noop} />);
    expect(text('.m-done span:not(.m-check)')).toEqual(['1', 'archive extracted']);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['CloseEsc']);
    rerender(<ToastView archives={null} onOpenFolder={noop} onClose={noop} />);
    expect(text('.m-done-cap')).toEqual(['Extracted']);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Open folder↵', 'CloseEsc']);
  });

  it('splits the hotkey into key caps without dropping a piece', () => {
    render(<EmptyView hotkey="Ctrl + +E" onBrowse={noop} onUseSelection={noop} />);
    expect(text('.idle-meta kbd')).toEqual(['Ctrl', '', 'E']);
    expect(screen.getByRole('button', { name: /Read Explorer selection/ })).toHaveTextContent('Ctrl + +E');
  });
});
