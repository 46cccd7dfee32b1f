import { eventKeyName, formatHotkey, hotkeyLabels, NO_HOTKEY, parseHotkey } from './hotkey';

describe('hotkey text', () => {
  it.each([
    ['Alt+E', ['Alt', 'E']],
    ['  ctrl + shift + f5  ', ['Ctrl', 'Shift', 'F5']],
    ['Control+Option+x', ['Ctrl', 'Alt', 'X']],
    ['Shift+Ctrl+E', ['Ctrl', 'Shift', 'E']],
    ['Cmd+Space', ['Win', 'SPACE']],
    ['super+meta+1', ['Win', '1']],
    ['Command+E', ['E']],
    ['Alt+E+F', ['Alt', 'F']],
    ['Ctrl++E', ['Ctrl', 'E']],
    ['E', ['E']],
    ['', []],
  ])('%j shows %j', (text, labels) => {
    expect(hotkeyLabels(text)).toEqual(labels);
  });

  it('upper-cases a key by full Unicode rules', () => {
    expect(parseHotkey('alt+ß').key).toBe('SS');
  });

  it.each([
    [{ ...NO_HOTKEY, ctrl: true, alt: true, key: 'E' }, 'Ctrl+Alt+E'],
    [{ ...NO_HOTKEY, shift: true, win: true, key: '5' }, 'Shift+Win+5'],
    [{ ...NO_HOTKEY, ctrl: true }, 'Ctrl'],
    [NO_HOTKEY, ''],
  ])('formats %j as %j', (parts, text) => {
    expect(formatHotkey(parts)).toBe(text);
  });
});

describe('eventKeyName', () => {
  it.each([
    ['KeyE', 'e', 'E'],
    ['KeyQ', 'a', 'Q'],
    ['Digit7', 'è', '7'],
    ['Numpad7', '7', '7'],
    ['F5', 'F5', 'F5'],
    ['F12', 'F12', 'F12'],
    ['F13', 'F13', null],
    ['Space', ' ', 'Space'],
    ['ControlLeft', 'Control', null],
    ['Tab', 'Tab', null],
    ['Enter', 'Enter', null],
    ['NumpadEnter', 'Enter', null],
    ['ArrowUp', 'ArrowUp', null],
    ['Minus', '-', null],
    ['IntlBackslash', 'z', 'Z'],
  ])('code %s with key %j gives %j', (code, key, name) => {
    expect(eventKeyName({ code, key })).toBe(name);
  });
});
