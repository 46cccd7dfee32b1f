import { invoke } from './bridge';

// The start-at-login service. The registered launch starts the program with "--hidden".

export function isEnabled(): Promise<boolean> {
  return invoke<boolean>('plugin:autostart|is_enabled');
}

export async function enable(): Promise<void> {
  await invoke('plugin:autostart|enable');
}

export async function disable(): Promise<void> {
  await invoke('plugin:autostart|disable');
}
