import type { InspectResult } from '../host/records';
import { summary } from '../testing/panel';
import { digestOf, INITIAL_INSPECTION, inspectionReducer, type InspectionAction, type InspectionState } from './inspection';

function run(actions: InspectionAction[], from: InspectionState = INITIAL_INSPECTION): InspectionState {
  return actions.reduce(inspectionReducer, from);
}

const result = (pass: number, path: string, files: string[] | null, extra = {}): InspectionAction => ({
  type: 'result',
  payload: { pass, path, result: files ? summary(files, extra) : null, error: files ? null : 'bad' } as InspectResult,
});

const files = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}/${i}.txt`);

describe('inspection passes', () => {
  it('applies results of the current pass only, for its own paths', () => {
    const state = run([
      { type: 'start', pass: 1, paths: ['a', 'b'] },
      { type: 'start', pass: 2, paths: ['a', 'b'] },
      result(1, 'a', ['old.txt']),
      result(2, 'c', ['stray.txt']),
      result(2, 'b', ['b.txt']),
    ]);
    const digest = digestOf(state);
    expect(digest.done).toBe(1);
    expect(digest.total).toBe(2);
    expect(digest.files.map((f) => f.path)).toEqual(['b.txt']);
  });

  it('keeps earlier entries of the same paths across a new pass, and drops the others', () => {
    const state = run([
      { type: 'start', pass: 1, paths: ['a', 'b'] },
      result(1, 'a', ['a.txt'], { encrypted: true }),
      result(1, 'b', ['b.txt']),
      { type: 'start', pass: 2, paths: ['a'] },
    ]);
    const digest = digestOf(state);
    expect(digest.probing).toBe(true);
    expect(digest.done).toBe(0);
    expect([...digest.locked]).toEqual([['a', true]]);
    expect(digest.files.map((f) => f.path)).toEqual(['a.txt']);
  });

  it('counts a failed result as landed and keeps the entry it had', () => {
    const state = run([
      { type: 'start', pass: 1, paths: ['a'] },
      result(1, 'a', ['a.txt']),
      { type: 'start', pass: 2, paths: ['a'] },
      result(2, 'a', null),
    ]);
    expect(digestOf(state).done).toBe(1);
    expect(digestOf(state).files).toHaveLength(1);
  });

  it('ends probing on its own done event; cancel keeps applying results; reset ignores them', () => {
    const started = run([{ type: 'start', pass: 3, paths: ['a'] }]);
    expect(run([{ type: 'done', pass: 2 }], started).probing).toBe(true);
    expect(run([{ type: 'done', pass: 3 }], started).probing).toBe(false);
    const cancelled = run([{ type: 'cancel' }, result(3, 'a', ['a.txt'])], started);
    expect(cancelled.probing).toBe(false);
    expect(digestOf(cancelled).done).toBe(1);
    const reset = run([{ type: 'reset' }, result(3, 'a', ['a.txt'])], started);
    expect(reset).toBe(INITIAL_INSPECTION);
  });

  it('starts a pass without paths as not probing', () => {
    expect(run([{ type: 'start', pass: 1, paths: [] }]).probing).toBe(false);
  });
});

describe('the digest', () => {
  it('caps the preview at 2,000 rows over all archives and counts the archives represented', () => {
    const state = run([
      { type: 'start', pass: 1, paths: ['a', 'b', 'c'] },
      result(1, 'a', files('a', 1500)),
      result(1, 'b', files('b', 1500)),
      result(1, 'c', files('c', 3)),
    ]);
    const digest = digestOf(state);
    expect(digest.files).toHaveLength(2000);
    expect(digest.files[1999]).toEqual({ path: 'b/499.txt', size: 499, archive: 'b' });
    expect(digest.truncated).toBe(true);
    expect(digest.representedArchives).toBe(2);
    expect(digest.totalFiles).toBe(3003);
  });

  it('is not truncated at exactly 2,000 rows, and is when an archive reports truncation', () => {
    const exact = run([{ type: 'start', pass: 1, paths: ['a'] }, result(1, 'a', files('a', 2000))]);
    expect(digestOf(exact).truncated).toBe(false);
    const reported = run([{ type: 'start', pass: 1, paths: ['a'] }, result(1, 'a', ['x.txt'], { truncated: true })]);
    expect(digestOf(reported).truncated).toBe(true);
  });

  it('adds extension rows up per exact text and sorts them by the locale', () => {
    const state = run([
      { type: 'start', pass: 1, paths: ['a', 'b'] },
      result(1, 'a', ['1.txt', '2.png', '3.TXT']),
      result(1, 'b', ['4.txt', '5.Jpg']),
    ]);
    const rows = digestOf(state).extensions;
    expect(rows).toEqual([
      { ext: 'jpg', count: 1 },
      { ext: 'png', count: 1 },
      { ext: 'txt', count: 3 },
    ]);
  });
});
