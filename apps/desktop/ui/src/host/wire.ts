// A wire carries the page's invocations to a host and the host's events back.

export type Args = Record<string, unknown>;
export type EventSink = (name: string, payload: unknown) => void;

export interface Wire {
  /** Resolves with the host's JSON answer; rejects with the host's error text. */
  invoke(command: string, args: Args): Promise<unknown>;
  /** Installs the one function that receives every event the host sends. */
  connect(sink: EventSink): void;
}
