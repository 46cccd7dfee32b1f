// The single-instance hand-over when things go wrong: a first instance that does not answer,
// another user who gets there first, a socket file left by a killed instance, a client that
// sends no end of line, and no runtime folder from the session.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import { chmodSync, chownSync, existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { join } from 'node:path';
import { test } from 'node:test';
import { newUser, noteOpenings, pause, processesOf, startProgram, useDesktop, waitFor } from './harness.mjs';

const desktop = useDesktop();

const NOBODY = 65534;
const MiB = 1024 * 1024;
const failureText = (detail) => `Quarvelin: Quarvelin could not start.\n\nTechnical detail: ${detail}`;

/** Counts, in one of the program's pages, the "panel://open" events that reach it. */
async function countPanelOpens(program) {
  const [page] = await program.pages();
  const notes = await noteOpenings(page);
  return async () => (await notes()).filter((note) => note === 'open').length;
}

/** Waits for the start-up failure dialog of a start and closes it as a user would. */
async function closeFailureDialog(program) {
  const id = await waitFor(async () => {
    const found = await desktop.x('xdotool', ['search', '--onlyvisible', '--pid', String(program.pid)]).catch(() => '');
    return found.trim().split('\n').filter(Boolean)[0];
  }, { what: 'the start-up failure dialog' });
  await desktop.x('xdotool', ['windowfocus', '--sync', id]);
  await desktop.keys('Return');
  return program.exited;
}

/** Runs a Python script as the user nobody; resolves with its first line of output (JSON). */
function asNobody(script, args) {
  const child = spawn('setpriv', [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', '/usr/bin/python3', '-c', script, ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const firstLine = new Promise((resolve, reject) => {
    let text = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(JSON.parse(text.split('\n')[0]));
    });
    child.once('exit', (code) => reject(new Error(`the script as nobody ended with ${code}`)));
  });
  return { child, firstLine };
}

/** The resident memory of a process, in bytes. */
function residentBytes(pid) {
  return Number(/^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
}

/** A client of the instance's socket, with the text it has been answered so far. */
async function client(socket) {
  const connection = connect(socket);
  let answer = '';
  connection.setEncoding('utf8');
  connection.on('data', (chunk) => {
    answer += chunk;
  });
  connection.on('error', () => {});
  const closed = new Promise((resolve) => connection.once('close', resolve));
  await once(connection, 'connect');
  return { connection, closed, answer: () => answer };
}

test('a second start against a stopped first instance fails within seconds; the first, running again, opens its panel once', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user, { args: ['--hidden'] });
  const others = [];
  try {
    const opens = await countPanelOpens(program);
    process.kill(program.pid, 'SIGSTOP');
    const second = await startProgram(desktop, user, { args: ['--hidden'] });
    others.push(second);
    // The hand-over gives up after a few seconds (how long is measured outside the tests).
    await waitFor(() => second.stderr().includes('\n\nTechnical detail: '), { what: 'the failure text', timeout: 20000 });
    assert.equal(second.stderr(), failureText('the running instance does not answer'));
    assert.deepEqual(await closeFailureDialog(second), { code: 1, signal: null });

    // The hand-over that was left in the queue opens the panel once, not once per attempt.
    process.kill(program.pid, 'SIGCONT');
    await waitFor(async () => (await opens()) > 0, { what: 'the queued hand-over served' });
    await pause(1500);
    assert.equal(await opens(), 1);

    const third = await startProgram(desktop, user, { args: ['--hidden'] });
    others.push(third);
    assert.deepEqual(await third.exited, { code: 0, signal: null });
    await waitFor(async () => (await opens()) === 2, { what: 'the panel opened by the next start' });
  } finally {
    if (program.running()) process.kill(program.pid, 'SIGCONT');
    await Promise.all([program, ...others].map((p) => p.stop()));
    user.cleanup();
  }
});

test('another user cannot take the single-instance place before the user starts', async () => {
  const user = newUser();
  // Only the runtime folder's own mode keeps the other user out.
  chmodSync(user.root, 0o755);
  const socket = join(user.runtime, 'quarvelin.sock');
  // An abstract socket name of this user and runtime folder, which has no permissions to
  // keep anyone out, and the socket file in the runtime folder, which has.
  const digest = createHash('sha256').update(user.runtime).digest('hex').slice(0, 16);
  const squatter = asNobody(
    `import json, socket, sys, time
def listen(address):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        server.bind(address)
        server.listen()
        return server, 'listening'
    except OSError as error:
        return None, error.__class__.__name__
held = [listen('\\0' + sys.argv[1]), listen(sys.argv[2])]
print(json.dumps({'abstract': held[0][1], 'file': held[1][1]}), flush=True)
time.sleep(600)`,
    [`quarvelin-0-${digest}`, socket],
  );
  let program;
  let second;
  try {
    assert.deepEqual(await squatter.firstLine, { abstract: 'listening', file: 'PermissionError' });

    program = await startProgram(desktop, user, { args: ['--hidden'] });
    await Promise.race([program.pages(), program.exited.then(() => assert.fail(`the start ended: ${program.stderr()}`))]);
    assert.ok(statSync(socket).isSocket());
    second = await startProgram(desktop, user, { args: ['--hidden'] });
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await waitFor(() => program.panelVisible(), { what: "the first instance's panel" });
  } finally {
    squatter.child.kill('SIGKILL');
    await Promise.all([program, second].filter(Boolean).map((p) => p.stop()));
    user.cleanup();
  }
});

test('the socket file of a killed instance does not block the next start, even two at once', async () => {
  const user = newUser();
  const socket = join(user.runtime, 'quarvelin.sock');
  const killed = await startProgram(desktop, user, { args: ['--hidden'] });
  let starts = [];
  try {
    await killed.pages();
    assert.ok(statSync(socket).isSocket());
    process.kill(killed.pid, 'SIGKILL');
    await killed.exited;
    await waitFor(() => processesOf(user).length === 0, { what: 'no process of the killed instance', timeout: 15000 });
    assert.ok(existsSync(socket), 'the killed instance left its socket file');

    starts = await Promise.all([0, 1].map(() => startProgram(desktop, user, { args: ['--hidden'] })));
    await waitFor(() => starts.some((p) => !p.running()), { what: 'one hand-over', timeout: 60000 });
    const [handed] = starts.filter((p) => !p.running());
    assert.deepEqual(await handed.exited, { code: 0, signal: null });
    const [primary] = starts.filter((p) => p.running());
    assert.ok(primary, 'one start stays');
    await primary.pages();
    await waitFor(() => primary.panelVisible(), { what: "the new instance's panel" });
    assert.equal((await desktop.trayIcons()).length, 1);
  } finally {
    await Promise.all([killed, ...starts].map((p) => p.stop()));
    user.cleanup();
  }
});

test('a request with no line feed is dropped at its size limit and its memory freed; other clients and later hand-overs are served', async () => {
  const user = newUser();
  const socket = join(user.runtime, 'quarvelin.sock');
  const program = await startProgram(desktop, user, { args: ['--hidden'] });
  const others = [];
  try {
    const opens = await countPanelOpens(program);
    // A client that has begun its request and waits.
    const waiting = await client(socket);
    waiting.connection.write('{"args":["--hidden"],');

    const before = residentBytes(program.pid);
    const flood = await client(socket);
    const chunk = Buffer.alloc(MiB, 'a');
    let written = 0;
    while (written < 10 && !flood.connection.destroyed) {
      if (!flood.connection.write(chunk)) await Promise.race([once(flood.connection, 'drain').catch(() => {}), flood.closed]);
      written += 1;
    }
    await Promise.race([flood.closed, new Promise((resolve) => flood.connection.end(resolve))]);
    // What it took in is bounded by the limit, far below what was sent.
    const grown = residentBytes(program.pid) - before;
    assert.ok(grown < 5 * MiB, `grew by ${(grown / MiB).toFixed(1)} MiB`);
    await waitFor(() => flood.connection.destroyed, { what: 'the connection dropped', timeout: 10000 });
    assert.equal(flood.answer(), '');

    waiting.connection.write('"cwd":"/"}\n');
    await waiting.closed;
    assert.equal(waiting.answer(), 'ok\n');
    const second = await startProgram(desktop, user, { args: ['--hidden'] });
    others.push(second);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await waitFor(async () => (await opens()) === 2, { what: 'both hand-overs served' });

    // A start whose arguments would pass the limit says so at once.
    const long = await startProgram(desktop, user, { args: ['x'.repeat(64 * 1024)] });
    others.push(long);
    await waitFor(() => long.stderr().includes('\n\nTechnical detail: '), { what: 'the failure text', timeout: 20000 });
    assert.match(long.stderr(), /Technical detail: the arguments are too long to hand over: \d+ bytes, and a hand-over holds at most 65536$/);
    assert.deepEqual(await closeFailureDialog(long), { code: 1, signal: null });
  } finally {
    await Promise.all([program, ...others].map((p) => p.stop()));
    user.cleanup();
  }
});

test('the instance takes its socket path back when the file is removed or replaced, and the next start hands over', async () => {
  const user = newUser();
  // In the cache folder, which a cleaner may empty as a whole.
  const env = { XDG_RUNTIME_DIR: '', XDG_CACHE_HOME: undefined };
  const own = join(user.home, '.cache', 'quarvelin-0');
  const socket = join(own, 'quarvelin.sock');
  /** What is at the socket path: the file's inode and change time when it is a socket. */
  const socketFile = () => {
    try {
      const st = statSync(socket, { bigint: true });
      return st.isSocket() && `${st.ino}:${st.ctimeNs}`;
    } catch {
      return false;
    }
  };
  const program = await startProgram(desktop, user, { args: ['--hidden'], env });
  const others = [];
  let silent;
  try {
    const opens = await countPanelOpens(program);
    const cases = [
      ['removed, as a cleaner of old files does', () => rmSync(socket)],
      ['replaced by a regular file', () => (rmSync(socket), writeFileSync(socket, ''))],
      [
        'replaced by a listener that never answers',
        async () => {
          rmSync(socket);
          silent = createServer(() => {});
          await new Promise((resolve) => silent.listen(socket, resolve));
          // A start that meets it waits for its answer; the instance takes the path back first.
          const its = socketFile();
          await waitFor(() => socketFile() && socketFile() !== its, { what: 'the socket path taken back' });
        },
      ],
      [
        'gone with its folder and lock file',
        async () => {
          rmSync(own, { recursive: true });
          await waitFor(socketFile, { what: 'the folder, its lock and socket made again' });
        },
      ],
    ];
    for (const [what, act] of cases) {
      await act();
      const second = await startProgram(desktop, user, { args: ['--hidden'], env });
      others.push(second);
      await waitFor(() => !second.running() || second.stderr().includes('Technical detail: '), { what: 'the hand-over', timeout: 20000 });
      assert.ok(!second.running(), `${what}: ${second.stderr()}`);
      assert.deepEqual(await second.exited, { code: 0, signal: null }, what);
      await waitFor(async () => (await opens()) === others.length, { what: `the panel opened after the socket was ${what}` });
    }
    assert.equal(statSync(own).mode & 0o777, 0o700);
    assert.equal((await desktop.trayIcons()).length, 1);
  } finally {
    silent?.close();
    await Promise.all([program, ...others].map((p) => p.stop()));
    user.cleanup();
  }
});

test('without a runtime folder from the session, a private folder in the user\'s cache holds the socket, whatever others made first; one open to others is refused', async () => {
  const user = newUser();
  chmodSync(user.root, 0o755);
  // Another user has made the folder of the user's id in the shared temporary folder.
  const tmp = join(user.root, 'tmp');
  mkdirSync(tmp);
  chmodSync(tmp, 0o1777);
  mkdirSync(join(tmp, 'quarvelin-0'), { mode: 0o700 });
  chownSync(join(tmp, 'quarvelin-0'), NOBODY, NOBODY);
  const own = join(user.home, '.cache', 'quarvelin-0');
  const env = { XDG_RUNTIME_DIR: '', TMPDIR: tmp, XDG_CACHE_HOME: undefined };
  const started = [];
  const start = async (extra = {}) => {
    const program = await startProgram(desktop, user, { args: ['--hidden'], env: { ...env, ...extra } });
    started.push(program);
    return program;
  };
  const refusal = async (extra) => {
    const refused = await start(extra);
    await waitFor(() => refused.stderr().includes('\n\nTechnical detail: '), { what: 'the failure text', timeout: 20000 });
    assert.deepEqual(await closeFailureDialog(refused), { code: 1, signal: null });
    return refused.stderr();
  };
  try {
    // The program makes the folder itself, for the user alone, and the hand-over works.
    const program = await start();
    await program.pages();
    assert.equal(statSync(own).mode & 0o777, 0o700);
    assert.ok(statSync(join(own, 'quarvelin.sock')).isSocket());
    const second = await start();
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    await waitFor(() => program.panelVisible(), { what: "the first instance's panel" });
    await program.stop();

    // A folder that another user made first, or that others may enter, is refused as it is.
    const refusals = [
      [() => chownSync(own, NOBODY, NOBODY), `it belongs to user ${NOBODY}`],
      [() => (chownSync(own, 0, 0), chmodSync(own, 0o755)), 'its mode is 0755, not 0700'],
    ];
    for (const [prepare, why] of refusals) {
      prepare();
      assert.equal(await refusal(), failureText(`the single-instance folder cannot be used: the folder ${own} is not private to this user: ${why}`));
      assert.equal(statSync(own).mode & 0o777, why.includes('mode') ? 0o755 : 0o700);
    }

    // A cache folder so deep that no socket address holds the path.
    const deep = join(user.root, 'c'.repeat(100));
    const socket = join(deep, 'quarvelin-0', 'quarvelin.sock');
    assert.equal(
      await refusal({ XDG_CACHE_HOME: deep }),
      failureText(`the single-instance folder cannot be used: the socket path ${socket} is ${Buffer.byteLength(socket)} bytes long, and a socket address holds at most 106`),
    );
  } finally {
    await Promise.all(started.map((p) => p.stop()));
    user.cleanup();
  }
});
