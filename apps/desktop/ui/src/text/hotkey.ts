// The page's hotkey text rules. They only show and record: the native parser decides what
// is registered.

export interface HotkeyParts {
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  win: boolean;
  key: string | null;
}

export const NO_HOTKEY: HotkeyParts = { ctrl: false, shift: false, alt: false, win: false, key: null };

const MODIFIER_WORDS: Record<string, keyof Omit<HotkeyParts, 'key'>> = {
  ctrl: 'ctrl',
  control: 'ctrl',
  shift: 'shift',
  alt: 'alt',
  option: 'alt',
  win: 'win',
  meta: 'win',
  super: 'win',
  cmd: 'win',
};

export function parseHotkey(text: string): HotkeyParts {
  const parts: HotkeyParts = { ...NO_HOTKEY };
  for (const raw of text.split('+')) {
    const piece = raw.trim();
    if (!piece) continue;
    const word = piece.toLowerCase();
    const modifier = Object.prototype.hasOwnProperty.call(MODIFIER_WORDS, word) ? MODIFIER_WORDS[word] : undefined;
    if (modifier) parts[modifier] = true;
    else parts.key = piece.toUpperCase();
  }
  return parts;
}

export function labelsOf(parts: HotkeyParts): string[] {
  const labels: string[] = [];
  if (parts.ctrl) labels.push('Ctrl');
  if (parts.shift) labels.push('Shift');
  if (parts.alt) labels.push('Alt');
  if (parts.win) labels.push('Win');
  if (parts.key) labels.push(parts.key);
  return labels;
}

export function formatHotkey(parts: HotkeyParts): string {
  return labelsOf(parts).join('+');
}

export function hotkeyLabels(text: string): string[] {
  return labelsOf(parseHotkey(text));
}

const UNNAMED_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'Tab', 'Escape', 'Enter', 'Backspace', 'Delete']);

/** The recorder's name for a key press: letters and top-row digits by their physical key. */
export function eventKeyName(press: { code: string; key: string }): string | null {
  const { code, key } = press;
  if (code.length === 4 && code.startsWith('Key')) return code.slice(3);
  if (code.length === 6 && code.startsWith('Digit')) return code.slice(5);
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  if (code === 'Space') return 'Space';
  if (UNNAMED_KEYS.has(key)) return null;
  if (key.length === 1 && /[A-Za-z0-9]/.test(key)) return key.toUpperCase();
  return null;
}
