import { createQtWire, type QtHostObject, type QWebChannelConstructor } from './qt';

/** A stand-in for the channel that qwebchannel.js builds over the host's transport. */
function fakeChannel(withHost = true) {
  const sent: Array<{ id: number; command: string; args: unknown }> = [];
  let reply: (id: number, ok: boolean, json: string) => void = () => {};
  let event: (name: string, json: string) => void = () => {};
  const host: QtHostObject = {
    invoke: (id, command, argsJson) => sent.push({ id, command, args: JSON.parse(argsJson) }),
    reply: { connect: (cb) => (reply = cb) },
    event: { connect: (cb) => (event = cb) },
  };
  let ready: () => void = () => {};
  const Channel = function (this: unknown, _transport: unknown, cb: (c: { objects: object }) => void) {
    ready = () => cb({ objects: withHost ? { host } : {} });
  } as unknown as QWebChannelConstructor;
  const win = { qt: { webChannelTransport: {} }, QWebChannel: Channel } as unknown as Window;
  return { win, sent, ready: () => ready(), reply: (...a: Parameters<typeof reply>) => reply(...a), event: (n: string, j: string) => event(n, j) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('the QWebChannel wire', () => {
  it('sends invocations made before the channel is ready, and matches replies by id', async () => {
    const ch = fakeChannel();
    const wire = createQtWire(ch.win);
    const first = wire.invoke('get_preferences', {});
    const second = wire.invoke('set_panel_height', { height: 340 });
    ch.ready();
    await flush();
    expect(ch.sent).toEqual([
      { id: 1, command: 'get_preferences', args: {} },
      { id: 2, command: 'set_panel_height', args: { height: 340 } },
    ]);
    ch.reply(2, true, 'null');
    ch.reply(1, true, '{"hotkey":"Alt+E"}');
    await expect(first).resolves.toEqual({ hotkey: 'Alt+E' });
    await expect(second).resolves.toBeNull();
  });

  it('rejects with the error text, and with the raw text when it is not a JSON string', async () => {
    const ch = fakeChannel();
    const wire = createQtWire(ch.win);
    ch.ready();
    const a = wire.invoke('open_path', { path: 'X' });
    const b = wire.invoke('open_path', { path: 'Y' });
    const c = wire.invoke('get_selection', {});
    await flush();
    ch.reply(1, false, '"No such file or directory (os error 2)"');
    ch.reply(2, false, 'not json');
    ch.reply(3, true, '{broken');
    await expect(a).rejects.toBe('No such file or directory (os error 2)');
    await expect(b).rejects.toBe('not json');
    await expect(c).rejects.toMatch(/not JSON/);
  });

  it('hands parsed events to its sink and drops the unreadable ones', () => {
    const ch = fakeChannel();
    const wire = createQtWire(ch.win);
    const seen: unknown[] = [];
    wire.connect((name, payload) => seen.push([name, payload]));
    ch.ready();
    ch.event('panel://open', '[]');
    ch.event('panel://open', '{oops');
    expect(seen).toEqual([['panel://open', []]]);
  });

  it('rejects every invocation when the page has no bridge object', async () => {
    const ch = fakeChannel(false);
    const wire = createQtWire(ch.win);
    ch.ready();
    await expect(wire.invoke('get_preferences', {})).rejects.toMatch(/not available/);
    const bare = createQtWire({ qt: { webChannelTransport: {} } } as unknown as Window);
    await expect(bare.invoke('get_preferences', {})).rejects.toMatch(/QWebChannel is missing/);
  });
});
