import { invoke, listen, listenInOrder, openDialog, pickFolder } from './bridge';
import { memoryHost } from './memory';

const host = memoryHost();
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('the bridge over the in-memory host', () => {
  it('attaches a handler once the host took the listen request and detaches it again', async () => {
    const seen: unknown[] = [];
    const unlisten = await listen('extract://progress', (p) => seen.push(p));
    host.emit('extract://progress', 1);
    host.emit('extract://finished', 2);
    unlisten();
    unlisten();
    host.emit('extract://progress', 3);
    expect(seen).toEqual([1]);
    expect(host.calls.map((c) => [c.command, c.args])).toEqual([
      ['plugin:event|listen', { event: 'extract://progress' }],
      ['plugin:event|unlisten', { event: 'extract://progress' }],
    ]);
  });

  it('attaches in order and stops at the first listen that fails', async () => {
    host.respond('plugin:event|listen', (args) => {
      if (args.event === 'b') throw new Error('refused');
      return null;
    });
    listenInOrder([
      ['a', () => {}],
      ['b', () => {}],
      ['c', () => {}],
    ]);
    await flush();
    expect(host.callsOf('plugin:event|listen').map((c) => c.args.event)).toEqual(['a', 'b']);
  });

  it('detaches a listener that finishes attaching after it was stopped', async () => {
    host.hold('plugin:event|listen');
    const stop = listenInOrder([['a', () => {}]]);
    stop();
    host.last('plugin:event|listen')!.answer();
    await flush();
    expect(host.callsOf('plugin:event|unlisten')).toHaveLength(1);
  });

  it('passes dialog options in full and reads a folder answer', async () => {
    host.respond('plugin:dialog|open', () => ['a', 'b']);
    await openDialog({ title: 'T', multiple: true, filters: [{ name: 'Archives', extensions: ['zip'] }] });
    expect(host.last('plugin:dialog|open')!.args).toEqual({
      options: { title: 'T', multiple: true, directory: false, filters: [{ name: 'Archives', extensions: ['zip'] }] },
    });
    await expect(pickFolder('F')).resolves.toBeNull();
    expect(host.last('plugin:dialog|open')!.args.options).toMatchObject({ title: 'F', directory: true, multiple: false });
    host.respond('plugin:dialog|open', () => 'C:\\out');
    await expect(pickFolder('F')).resolves.toBe('C:\\out');
  });

  it('rejects with the host error text', async () => {
    host.respond('open_path', () => {
      throw new Error('denied');
    });
    await expect(invoke('open_path', { path: 'x' })).rejects.toBe('denied');
  });
});
