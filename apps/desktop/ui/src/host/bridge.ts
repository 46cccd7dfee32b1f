import { memoryHost } from './memory';
import { createQtWire } from './qt';
import type { Args, Wire } from './wire';

// The page's only door to the native side. Framework operations are commands named
// "plugin:<service>|<operation>"; the program's own commands go by their plain names.

let wire: Wire | undefined;
const handlers = new Map<string, Set<(payload: unknown) => void>>();

function dispatch(name: string, payload: unknown): void {
  const set = handlers.get(name);
  if (!set) return;
  for (const handler of [...set]) handler(payload);
}

function currentWire(): Wire {
  if (!wire) {
    wire = typeof window !== 'undefined' && window.qt?.webChannelTransport ? createQtWire(window) : memoryHost();
    wire.connect(dispatch);
  }
  return wire;
}

/** A promise of the command's JSON answer, rejected with the host's error text. */
export function invoke<T = unknown>(command: string, args: Args = {}): Promise<T> {
  return currentWire().invoke(command, args) as Promise<T>;
}

export type Unlisten = () => void;

/**
 * Attaches a handler to a native event. Resolves once the host has taken the listen request,
 * with a function that detaches the handler again.
 */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  await invoke('plugin:event|listen', { event });
  const h = handler as (payload: unknown) => void;
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  set.add(h);
  let attached = true;
  return () => {
    if (!attached) return;
    attached = false;
    handlers.get(event)?.delete(h);
    invoke('plugin:event|unlisten', { event }).catch(() => {});
  };
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- each event has its own payload type
type AnyHandler = (payload: any) => void;

/**
 * Attaches handlers one after another, each once the previous one is attached; a failure
 * leaves the later ones unattached. The returned function detaches what was attached and
 * stops any attaching still under way.
 */
export function listenInOrder(entries: ReadonlyArray<readonly [string, AnyHandler]>): Unlisten {
  let stopped = false;
  const attached: Unlisten[] = [];
  void (async () => {
    for (const [event, handler] of entries) {
      let unlisten: Unlisten;
      try {
        unlisten = await listen(event, handler);
      } catch {
        return;
      }
      if (stopped) {
        unlisten();
        return;
      }
      attached.push(unlisten);
    }
  })();
  return () => {
    stopped = true;
    for (const unlisten of attached.splice(0)) unlisten();
  };
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}

/** The native open dialog: null when cancelled, a path, or a list of paths. */
export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', {
    options: {
      title: options.title,
      multiple: options.multiple ?? false,
      directory: options.directory ?? false,
      filters: options.filters ?? [],
    },
  });
}

/** The folder dialog: the chosen folder, or null when none (or a list) comes back. */
export async function pickFolder(title: string): Promise<string | null> {
  const chosen = await openDialog({ title, directory: true, multiple: false });
  return typeof chosen === 'string' ? chosen : null;
}

/** Asks the framework to move the current window with the pointer. */
export function startDragging(): Promise<unknown> {
  return invoke('plugin:window|start_dragging');
}

export type Autostart = typeof import('./autostart');

/** The start-at-login operations live in a chunk of their own, fetched on first use. */
export function loadAutostart(): Promise<Autostart> {
  return import('./autostart');
}

/** The text of a rejection, as the host gave it. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
