import type { Args, EventSink, Wire } from './wire';

// An in-memory host for tests and for `npm run dev`: it records every invocation, answers
// the ones a script has a responder for, and leaves the rest pending until answered.

export interface Call {
  readonly command: string;
  readonly args: Args;
  readonly settled: boolean;
  answer(value?: unknown): void;
  fail(text: string): void;
}

export type Responder = (args: Args) => unknown;

const ALWAYS_ANSWERED: Record<string, Responder> = {
  'plugin:event|listen': () => null,
  'plugin:event|unlisten': () => null,
};

export class MemoryHost implements Wire {
  readonly calls: Call[] = [];
  private responders = new Map<string, Responder>(Object.entries(ALWAYS_ANSWERED));
  private sink: EventSink = () => {};

  invoke(command: string, args: Args): Promise<unknown> {
    return new Promise((resolve, reject) => {
      let settled = false;
      const call: Call = {
        command,
        args,
        get settled() {
          return settled;
        },
        answer(value: unknown = null) {
          if (settled) return;
          settled = true;
          resolve(value);
        },
        fail(text: string) {
          if (settled) return;
          settled = true;
          reject(text);
        },
      };
      this.calls.push(call);
      const responder = this.responders.get(command);
      if (!responder) return;
      try {
        Promise.resolve(responder(args)).then(
          (value) => call.answer(value),
          (e: unknown) => call.fail(e instanceof Error ? e.message : String(e)),
        );
      } catch (e) {
        call.fail(e instanceof Error ? e.message : String(e));
      }
    });
  }

  connect(sink: EventSink): void {
    this.sink = sink;
  }

  /** Answers every later invocation of the command with the responder's value; a throw rejects. */
  respond(command: string, responder: Responder): void {
    this.responders.set(command, responder);
  }

  /** Leaves later invocations of the command pending until a test answers them. */
  hold(command: string): void {
    this.responders.delete(command);
  }

  emit(name: string, payload: unknown): void {
    this.sink(name, payload);
  }

  callsOf(command: string): Call[] {
    return this.calls.filter((c) => c.command === command);
  }

  last(command: string): Call | undefined {
    const all = this.callsOf(command);
    return all[all.length - 1];
  }

  /** The names of the invocations so far, without the event plumbing. */
  commands(): string[] {
    return this.calls.map((c) => c.command).filter((c) => !c.startsWith('plugin:event|'));
  }

  reset(): void {
    this.calls.length = 0;
    this.responders = new Map(Object.entries(ALWAYS_ANSWERED));
  }
}

let shared: MemoryHost | undefined;

export function memoryHost(): MemoryHost {
  shared ??= new MemoryHost();
  return shared;
}
