import { archives, progress } from '../testing/panel';
import { workingState } from './working';

describe('workingState', () => {
  const four = archives(4);

  it('shows its placeholders before the first progress record', () => {
    const s = workingState(null, four);
    expect([s.total, s.n, s.percentage, s.currentItem?.name]).toEqual([4, 1, 0, 'a0.zip']);
    expect([0, 1, 2, 3].map(s.rowState)).toEqual(['now', 'queued', 'queued', 'queued']);
  });

  it.each([
    [0.004, 0],
    [0.005, 1],
    [0.5, 50],
    [1.2, 100],
    [-1, 0],
    [null, 0],
  ])('fraction %j shows %i per cent', (fraction, percentage) => {
    expect(workingState(progress({ fraction }), four).percentage).toBe(percentage);
  });

  it('marks queue rows done, now and queued from the fraction and the index', () => {
    const half = workingState(progress({ archive_index: 2, archives_total: 4, fraction: 0.5 }), four);
    expect([0, 1, 2, 3].map(half.rowState)).toEqual(['done', 'done', 'now', 'queued']);
    expect(half.n).toBe(3);
    const full = workingState(progress({ archive_index: 3, archives_total: 4, fraction: 1 }), four);
    expect([0, 1, 2, 3].map(full.rowState)).toEqual(['done', 'done', 'done', 'done']);
  });

  it('names a run it did not start by the last part of its current archive', () => {
    const s = workingState(progress({ current_archive: 'D:\\x\\Far Away.rar', archives_total: 3 }), []);
    expect(s.currentItem).toMatchObject({ path: 'D:\\x\\Far Away.rar', name: 'Far Away.rar' });
    expect(s.total).toBe(3);
  });

  it('falls back to one archive when nothing says how many', () => {
    const s = workingState(progress({ archives_total: 0, archive_index: 5, current_archive: '' }), []);
    expect([s.total, s.n, s.currentItem]).toEqual([1, 1, null]);
  });
});
