import type { Args, EventSink, Wire } from './wire';

// The desktop program exposes one object, "host", over a QWebChannel. The page calls
// invoke(id, command, argsJson); the host answers once with reply(id, ok, json), where json
// is the answer or, when ok is false, the error text as a JSON string; every event reaches
// the page as event(name, payloadJson). The host injects qwebchannel.js before the page runs.

interface Signal<F> {
  connect(callback: F): void;
}

export interface QtHostObject {
  invoke(id: number, command: string, argsJson: string): void;
  reply: Signal<(id: number, ok: boolean, json: string) => void>;
  event: Signal<(name: string, payloadJson: string) => void>;
}

interface QtChannel {
  objects: Record<string, unknown>;
}

export type QWebChannelConstructor = new (transport: unknown, ready: (channel: QtChannel) => void) => unknown;

declare global {
  interface Window {
    qt?: { webChannelTransport?: unknown };
    QWebChannel?: QWebChannelConstructor;
  }
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

function parseJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

export function createQtWire(win: Window): Wire {
  const pending = new Map<number, Pending>();
  let nextId = 0;
  let sink: EventSink = () => {};

  const host = new Promise<QtHostObject>((resolve, reject) => {
    const Channel = win.QWebChannel;
    if (!Channel) {
      reject('the host bridge is not available (QWebChannel is missing)');
      return;
    }
    new Channel(win.qt?.webChannelTransport, (channel) => {
      const object = channel.objects.host as QtHostObject | undefined;
      if (!object) {
        reject('the host bridge is not available (no host object)');
        return;
      }
      object.reply.connect((id, ok, json) => {
        const call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        const parsed = parseJson(json);
        if (ok) {
          if (parsed.ok) call.resolve(parsed.value);
          else call.reject('the host sent an answer that is not JSON');
        } else {
          call.reject(parsed.ok && typeof parsed.value === 'string' ? parsed.value : json);
        }
      });
      object.event.connect((name, payloadJson) => {
        const parsed = parseJson(payloadJson);
        if (parsed.ok) sink(name, parsed.value);
      });
      resolve(object);
    });
  });
  // A page without a bridge still loads; each invocation then rejects on its own.
  host.catch(() => {});

  return {
    async invoke(command: string, args: Args): Promise<unknown> {
      const object = await host;
      nextId += 1;
      const id = nextId;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          object.invoke(id, command, JSON.stringify(args));
        } catch (e) {
          pending.delete(id);
          reject(e instanceof Error ? e.message : String(e));
        }
      });
    },
    connect(next: EventSink) {
      sink = next;
    },
  };
}
