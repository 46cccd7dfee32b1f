import { DEFAULT_PREFERENCES } from '../host/records';
import { archives } from '../testing/panel';
import { isDraftValid, makeDraft, routingLabel, type ExtractDraft } from './draft';

const [a, b] = archives(2);
const base: ExtractDraft = makeDraft([a!, b!], { ...DEFAULT_PREFERENCES, conflict: 'skip', multi_routing: 'custom' });

describe('makeDraft', () => {
  it('takes the conflict and routing of the preferences and starts empty', () => {
    expect(base).toEqual({
      archives: [a, b],
      conflict: 'skip',
      routing: 'custom',
      customDestinations: {},
      extensions: null,
      passwords: {},
    });
    expect(base.destinationPath).toBeUndefined();
  });
});

describe('isDraftValid and routingLabel', () => {
  it.each<[string, Partial<ExtractDraft>, boolean, string]>([
    ['each folder', { routing: 'each_own_subfolder' }, true, 'beside each archive'],
    ['one place without a folder', { routing: 'one_destination' }, false, 'no folder yet'],
    ['one place with blanks', { routing: 'one_destination', destinationPath: '  ' }, false, '  '],
    ['one place', { routing: 'one_destination', destinationPath: 'C:\\Out\\Sub\\Dir' }, true, '…\\Sub\\Dir'],
    ['custom, none set', { routing: 'custom' }, false, '0/2 set'],
    [
      'custom, one blank',
      { routing: 'custom', customDestinations: { [a!.path]: 'D:\\x', [b!.path]: ' ' } },
      false,
      '1/2 set',
    ],
    [
      'custom, all set',
      { routing: 'custom', customDestinations: { [a!.path]: 'D:\\x', [b!.path]: 'E:\\y' } },
      true,
      '2/2 set',
    ],
    ['an unknown routing', { routing: 'sideways' as never }, false, '0/2 set'],
  ])('%s', (_, change, valid, label) => {
    const draft = { ...base, ...change };
    expect(isDraftValid(draft)).toBe(valid);
    expect(routingLabel(draft)).toBe(label);
  });

  it('does not take an inherited key for a destination', () => {
    const odd = makeDraft([{ path: 'constructor', name: 'constructor', format: 'zip' }], DEFAULT_PREFERENCES);
    expect(isDraftValid({ ...odd, routing: 'custom' })).toBe(false);
  });
});
