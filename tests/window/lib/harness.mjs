// Real-window harness: the program under Xvfb, driven through WebKitWebDriver,
// or started directly to watch its exit status and error stream.
//
//   import * as h from './lib/harness.mjs';
//
//   const x = await h.startXvfb();            // a free display: { display: ':N', stop() }
//   const p = await h.makeProfile();          // fresh HOME and XDG_DATA_HOME in a temp folder:
//                                             //   { root, home, dataHome, env, cleanup() }
//       // makeProfile({ dataHome }) shares a data folder (local storage across two runs);
//       // makeProfile({ setXdgDataHome: false }) leaves XDG_DATA_HOME unset.
//
//   const s = await h.openSession({ display: x.display, profile: p, args: [], binary, cwd, env });
//       // WebKitWebDriver starts `binary` (default $VELNOR_BUILD/velnor) from the capabilities
//       // {"webkitgtk:browserOptions": {binary, args: ["--automation", ...args]}}; resolves
//       // once the page has loaded. The driver is the program's parent and kills it when
//       // the session ends or its window is closed through the driver.
//       // ownProcess: true starts the program from the harness instead, and the driver
//       // attaches to it (--target): s.program is then the process, as from startProgram
//       // ({ pid, exited, kill }), so a test sees its exit status and error stream, and a
//       // window closed through the driver lets the program end by itself.
//       // user: { uid, gid } runs the driver and the program as that user (tests/window/lib/ibus.mjs).
//       // Either way the program gets WEBKIT_INSPECTOR_SERVER in its environment, and so do
//       // the processes it starts.
//     await s.execute('return document.title')          // sync script, resolves with its value
//     await s.execute((a, b) => a + b, 1, 2)            // a function is sent with its arguments
//     await s.executeAsync('arguments[0](42)')          // the last argument is the callback
//     await s.invoke(name, args)                        // window.__VELNOR__.invoke through the real
//         // bridge: { ok: true, value } or { ok: false, error, type, isError } with the rejection
//         // as received; args a Uint8Array travels as a byte body
//     await s.waitFor('return !!document.querySelector("main")', ms)  // polls until truthy
//     await s.title(); await s.url(); await s.navigate(url);
//     await s.windowRect(); await s.setWindowRect({ width, height });
//     await s.programPid()
//     await s.closeWindow()   // closes the window (the view's "close") and waits until the
//                             //   program has ended; with ownProcess resolves with
//                             //   { status, signal, stdout, stderr }
//     await s.stop()          // ends session, driver and program; safe to call twice
//
//   const prog = await h.startProgram({ display, profile, args, binary, cwd, env, probe });
//       // { child, pid, exited: Promise<{ status, signal, stdout, stderr }>, windowId(), kill() }
//       // probe: true also opens WebKit's remote inspector, and await prog.page() reads the
//       // page of a window run without --automation: { evaluate(expr), waitFor(expr, what, ms) }
//   const r = await h.runProgram({ display, profile, args, binary, cwd, env, timeoutMs, watchWindow });
//       // runs it to its end: { status, signal, stdout, stderr, windowSeen, timedOut };
//       // display null starts it without any display
//   await h.findWindow(display, { pid, name: '^Velnor$', timeoutMs })  // X window id or null
//   await h.closeWindowLikeWM(display, windowId)   // WM_DELETE_WINDOW, a window manager's close
//   await h.dragFromOtherProgram(display, windowId, { types, data, x, y, drop })
//       // an XDND drag from another X client: { accepted, finished, requested }
//   await h.xtool(display, 'xdotool', ['mousemove', 10, 10])  // any X tool: { code, stdout, stderr }
//   await h.copyProgram(dir, binary)               // a copy of the program alone in `dir`
//
// There is no window manager: the window sits at the screen's origin, so page
// and screen coordinates agree (for xdotool). Processes run in profile.root
// (or cwd), never in the checkout. Every process started here is killed when
// the test process ends, also on a failed assertion or a signal; stop() and
// cleanup() in t.after end them earlier.
// Environment: VELNOR_BUILD (the CMake binary dir, default <repo>/build).

import { spawn, execFile } from 'node:child_process';
import { mkdtemp, rm, mkdir, chmod, copyFile, readdir, readFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { XConnection, EVENT } from './x11.mjs';
import { openProbe } from './page-probe.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE = process.env.VELNOR_SOURCE || path.resolve(here, '../../..');
export const BUILD = process.env.VELNOR_BUILD || path.join(SOURCE, 'build');
export const PROGRAM = path.join(BUILD, 'velnor');

const live = new Set();
function killAll() {
  for (const child of live) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { try { child.kill('SIGKILL'); } catch { /* gone */ } }
  }
}
process.on('exit', killAll);
// Children run in process groups of their own, so a terminal's or a test
// runner's signal does not reach them: pass it on.
for (const [signal, number] of [['SIGINT', 2], ['SIGTERM', 15], ['SIGHUP', 1]]) {
  process.once(signal, () => {
    killAll();
    process.exit(128 + number);
  });
}

// user ({ uid, gid }, see ibus.mjs): the child runs as that user
const asUser = (user) => (user ? { uid: user.uid, gid: user.gid } : {});

// Starts a child in its own process group so that it and its children can be
// killed together; it is tracked until it ends.
function track(command, args, options) {
  const child = spawn(command, args, { detached: true, ...options });
  live.add(child);
  child.once('exit', () => live.delete(child));
  child.once('error', () => live.delete(child));
  return child;
}

function killGroup(child, signal = 'SIGTERM') {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try { process.kill(-child.pid, signal); } catch { try { child.kill(signal); } catch { /* gone */ } }
}

async function stopChild(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  killGroup(child, 'SIGTERM');
  const timer = setTimeout(() => killGroup(child, 'SIGKILL'), graceMs);
  await ended;
  clearTimeout(timer);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  // A zombie has ended; its parent (the driver) has not reaped it yet.
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---------------------------------------------------------------------------
// Xvfb on a display number it picks itself (-displayfd).

export async function startXvfb({ size = '1600x1200x24', timeoutMs = 15000 } = {}) {
  const child = track('Xvfb', ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start in ${timeoutMs} ms: ${stderr}`)), timeoutMs);
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) { clearTimeout(timer); resolve(text.trim()); }
    });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb ended (${code}): ${stderr}`)); });
  });
  const display = `:${number}`;
  return { display, child, stop: () => stopChild(child) };
}

// ---------------------------------------------------------------------------
// A temporary HOME with its own XDG folders, so no test touches the user's data.

export async function makeProfile({ dataHome, setXdgDataHome = true } = {}) {
  const root = await mkdtemp(path.join(tmpdir(), 'velnor-window-'));
  const home = path.join(root, 'home');
  const ownData = path.join(home, '.local', 'share');
  const runtime = path.join(root, 'runtime');
  for (const dir of [home, ownData, path.join(home, '.config'), path.join(home, '.cache'), runtime]) {
    await mkdir(dir, { recursive: true });
  }
  await chmod(runtime, 0o700);
  const data = dataHome || ownData;
  const env = {
    HOME: home,
    XDG_DATA_HOME: setXdgDataHome ? data : undefined,   // undefined: unset for the program
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime,
  };
  return { root, home, dataHome: data, env, cleanup: () => rm(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }) };
}

function programEnv(display, profile, extra = {}) {
  const env = { ...process.env, DISPLAY: display, ...(profile ? profile.env : {}), ...extra };
  delete env.WAYLAND_DISPLAY;
  if (!display) delete env.DISPLAY;  // no display at all
  for (const key of Object.keys(env)) if (env[key] === undefined) delete env[key];
  // No accessibility bus under Xvfb; without this GTK waits for it.
  env.NO_AT_BRIDGE = '1';
  env.GTK_A11Y = 'none';
  return env;
}

// ---------------------------------------------------------------------------
// Running the program directly.

export async function startProgram({ display, profile, args = [], binary = PROGRAM, env = {}, cwd, user, probe = false } = {}) {
  const inspector = probe ? await freePort() : null;
  if (probe) env = { ...env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspector}` };
  const child = track(binary, args, {
    stdio: ['ignore', 'pipe', 'pipe'], env: programEnv(display, profile, env), cwd: cwd || profile?.root, ...asUser(user),
  });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => {
    child.once('error', (error) => resolve({ status: null, signal: null, stdout, stderr: stderr + String(error) }));
    child.once('close', (status, signal) => resolve({ status, signal, stdout, stderr }));
  });
  return {
    child,
    pid: child.pid,
    exited,
    windowId: (timeoutMs = 20000) => findWindow(display, { pid: child.pid, timeoutMs }),
    // with probe: the page, read through the remote inspector (lib/page-probe.mjs)
    page: (options) => openProbe(inspector, options),
    kill: () => stopChild(child),
  };
}

// Runs the program to its end. With watchWindow, records whether a window
// named "Velnor" of this process appeared while it ran.
export async function runProgram({ display, profile, args = [], binary = PROGRAM, env = {}, cwd, timeoutMs = 20000,
  watchWindow = false } = {}) {
  const prog = await startProgram({ display, profile, args, binary, env, cwd });
  let done = false;
  let windowSeen = false;
  let timedOut = false;
  const watcher = (async () => {
    while (watchWindow && !done) {
      if (await findWindow(display, { pid: prog.pid, timeoutMs: 0 })) windowSeen = true;
      await sleep(50);
    }
  })();
  const timer = setTimeout(() => { timedOut = true; prog.kill(); }, timeoutMs);
  const result = await prog.exited;
  clearTimeout(timer);
  done = true;
  await watcher;
  return { ...result, windowSeen, timedOut };
}

// ---------------------------------------------------------------------------
// X windows: found with xdotool, closed like a window manager would.

function run(command, args, env, timeoutMs = 10000) {
  return new Promise((resolve) => {
    execFile(command, args, { env, timeout: timeoutMs }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout: String(stdout), stderr: String(stderr) });
    });
  });
}

// Opens the folder-search dialog on `folder` through the page and searches
// for `query` as Enter in its field does; the caller waits for the status.
export async function searchFolder(session, folder, query) {
  await session.execute((root) => {
    document.getElementById('folderInput').value = root;
    document.getElementById('grepButton').click();
  }, folder);
  await session.waitFor('return document.getElementById("grepDialog").open');
  await session.execute((text) => {
    const input = document.getElementById('grepQueryInput');
    input.value = text;
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  }, query);
}

// Polls `check` until it gives a true value, which it returns; fails naming
// `what` after timeoutMs.
export async function waitUntil(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// An X tool (xdotool, xprop, ...) run against the display: { code, stdout, stderr }.
export function xtool(display, command, args, timeoutMs = 10000) {
  return run(command, args, { ...process.env, DISPLAY: display }, timeoutMs);
}

export async function findWindow(display, { pid, name = '^Velnor$', timeoutMs = 20000 } = {}) {
  const env = { ...process.env, DISPLAY: display };
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const args = ['search', '--all', '--onlyvisible', '--name', name];
    if (pid) args.splice(1, 0, '--pid', String(pid));
    const r = await run('xdotool', args, env);
    const id = r.stdout.split('\n').map((s) => s.trim()).filter(Boolean)[0];
    if (id) return Number(id);
    if (Date.now() >= deadline) return null;
    await sleep(100);
  }
}

// There is no window manager under Xvfb: send the ClientMessage that a window
// manager sends when the user closes a window.
export async function closeWindowLikeWM(display, windowId) {
  const x = await XConnection.open(display);
  try {
    const a = await x.atoms(['WM_PROTOCOLS', 'WM_DELETE_WINDOW']);
    x.sendClientMessage(windowId, windowId, a.WM_PROTOCOLS, [a.WM_DELETE_WINDOW, 0]);
    await x.sync();
  } finally {
    x.close();
  }
}

// Drags data from another program (an X client of our own) onto the window
// over XDND: enter and position at (x, y), then drop (or leave, with
// drop: false). Answers the window's requests for the data from `data`
// (type name -> text). Resolves with what the window said:
//   { accepted: status bit or null when no XdndStatus came, finished:
//     { success } or null, requested: [type names the window asked for] }
export async function dragFromOtherProgram(display, windowId,
  { types = ['text/uri-list'], data = {}, x = 400, y = 300, drop = true, timeoutMs = 5000 } = {}) {
  const c = await XConnection.open(display);
  const requested = [];
  let done = false;
  try {
    const a = await c.atoms(['XdndEnter', 'XdndPosition', 'XdndStatus', 'XdndDrop', 'XdndFinished', 'XdndLeave',
      'XdndSelection', 'XdndActionCopy', ...types]);
    const names = new Map(Object.entries(a).map(([name, atom]) => [atom, name]));
    const source = c.createWindow();
    c.setSelectionOwner(source, a.XdndSelection);
    await c.sync();
    const serving = (async () => {
      while (!done) {
        const r = await c.nextEvent((e) => e.code === EVENT.SELECTION_REQUEST, 100).catch(() => null);
        if (!r) continue;
        const name = names.get(r.target) || `atom ${r.target}`;
        requested.push(name);
        const text = data[name];
        c.answerSelection(r, text === undefined ? null : Buffer.from(text, 'utf8'));
      }
    })();
    const typeAtoms = types.slice(0, 3).map((t) => a[t]);
    while (typeAtoms.length < 3) typeAtoms.push(0);
    c.sendClientMessage(windowId, windowId, a.XdndEnter, [source, 5 << 24, ...typeAtoms]);
    c.sendClientMessage(windowId, windowId, a.XdndPosition, [source, 0, (x << 16) | y, 0, a.XdndActionCopy]);
    const status = await c.nextEvent((e) => e.code === EVENT.CLIENT_MESSAGE && e.type === a.XdndStatus, timeoutMs);
    let finished = null;
    if (drop) {
      c.sendClientMessage(windowId, windowId, a.XdndDrop, [source, 0, 0]);
      finished = await c.nextEvent((e) => e.code === EVENT.CLIENT_MESSAGE && e.type === a.XdndFinished, timeoutMs);
    } else {
      c.sendClientMessage(windowId, windowId, a.XdndLeave, [source, 0]);
      await c.sync();
      await sleep(300);
    }
    done = true;
    await serving;
    return {
      accepted: status ? Boolean(status.longs[1] & 1) : null,
      finished: finished ? { success: Boolean(finished.longs[1] & 1) } : null,
      requested,
    };
  } finally {
    done = true;
    c.close();
  }
}

// ---------------------------------------------------------------------------
// WebKitWebDriver sessions.

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, route, body, timeoutMs = 30000) {
  const response = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  let parsed;
  try { parsed = JSON.parse(text); } catch { parsed = { value: text }; }
  if (!response.ok) {
    const v = parsed.value || {};
    const error = new Error(`WebDriver ${method} ${route}: ${v.error || response.status}: ${v.message || text}`);
    error.webdriver = v;
    throw error;
  }
  return parsed.value;
}

function scriptOf(script) {
  if (typeof script === 'function') return `return (${script.toString()}).apply(null, arguments);`;
  return script;
}

// Two ways to start the program for a session:
// - by default the driver starts it from the capabilities
//   {"webkitgtk:browserOptions": {binary, args: ["--automation", ...args]}};
//   the driver is then its parent and kills it when the session ends (also
//   when the last window closes through the driver);
// - ownProcess: the harness starts it (with --automation and an inspector
//   server on a free port) and the driver attaches to it (--target), so the
//   test owns the process: its exit status and error stream are in
//   session.program, and closing the window lets it end by itself.
export async function openSession({ display, profile, args = [], binary = PROGRAM, env = {}, cwd,
  timeoutMs = 30000, ownProcess = false, user } = {}) {
  const launchedByDriver = !ownProcess;
  let lastError;
  for (let attempt = 0; attempt < 3; attempt++) {
    const port = await freePort();
    let program = null;
    const driverArgs = [`--port=${port}`];
    if (!launchedByDriver) {
      const inspector = await freePort();
      program = await startProgram({
        display, profile, binary, cwd, user, args: ['--automation', ...args],
        env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` },
      });
      driverArgs.push(`--target=127.0.0.1:${inspector}`);
    }
    const driver = track('WebKitWebDriver', driverArgs, {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: programEnv(display, profile, env),
      cwd: cwd || profile?.root,
      ...asUser(user),
    });
    let log = '';
    driver.stdout.on('data', (d) => { log += d; });
    driver.stderr.on('data', (d) => { log += d; });
    const base = `http://127.0.0.1:${port}`;
    try {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${log}`);
        try {
          const status = await request(base, 'GET', '/status', undefined, 2000);
          if (status && status.ready !== false) break;
        } catch (error) {
          if (Date.now() > deadline) throw new Error(`WebKitWebDriver not ready: ${error.message} ${log}`, { cause: error });
        }
        await sleep(100);
      }
      const capabilities = launchedByDriver
        ? { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } }
        : { alwaysMatch: {} };
      let created;
      for (;;) {
        if (program && program.child.exitCode !== null) {
          const end = await program.exited;
          throw new Error(`the program ended (${end.status ?? end.signal}) before the session: ${end.stderr}`);
        }
        try {
          created = await request(base, 'POST', '/session', { capabilities }, timeoutMs);
          break;
        } catch (error) {
          // The program's inspector server may not listen yet.
          if (!program || Date.now() > deadline) throw error;
          await sleep(200);
        }
      }
      const session = new Session(base, created.sessionId, driver, () => log, program);
      await session.waitFor('return document.readyState === "complete"', timeoutMs);
      return session;
    } catch (error) {
      lastError = error;
      await stopChild(driver);
      if (program) await program.kill();
    }
  }
  throw lastError;
}

class Session {
  constructor(base, id, driver, log, program) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.log = log;
    this.program = program;  // startProgram's handle, unless the driver started it
    this.stopped = false;
  }

  command(method, route, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${route}`, body, timeoutMs);
  }

  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script: scriptOf(script), args });
  }

  executeAsync(script, ...args) {
    return this.command('POST', '/execute/async', { script: scriptOf(script), args });
  }

  // One call through window.__VELNOR__.invoke; the rejection value is kept as
  // received, with its type, so tests can tell a string from an Error.
  invoke(name, args) {
    return this.executeAsync(`
      const done = arguments[arguments.length - 1];
      const [name, args, bytes] = arguments;
      const payload = bytes ? new Uint8Array(bytes) : args;
      window.__VELNOR__.invoke(name, payload).then(
        (value) => done({ ok: true, value }),
        (error) => done({ ok: false, error, type: typeof error, isError: error instanceof Error }));
    `, name, args === undefined || args instanceof Uint8Array ? null : args,
    args instanceof Uint8Array ? Array.from(args) : null);
  }

  async waitFor(script, timeoutMs = 20000, intervalMs = 100) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await this.execute(script);
        if (last) return last;
      } catch (error) {
        last = error;
        if (Date.now() >= deadline) throw error;
      }
      if (Date.now() >= deadline) throw new Error(`waitFor timed out: ${String(last)}`);
      await sleep(intervalMs);
    }
  }

  // The program's process id (with launchedByDriver, the driver's child).
  async programPid() {
    if (this.program) return this.program.pid;
    for (const entry of await readdir('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (ppid === this.driver.pid) return Number(entry);
      } catch { /* ended meanwhile */ }
    }
    return null;
  }

  title() { return this.command('GET', '/title'); }
  url() { return this.command('GET', '/url'); }
  navigate(url) { return this.command('POST', '/url', { url }); }
  windowRect() { return this.command('GET', '/window/rect'); }
  setWindowRect(rect) { return this.command('POST', '/window/rect', rect); }
  // Closes the one window and waits until the program has ended by itself
  // (ending the session earlier would let the driver kill it). Resolves with
  // { status, signal, stdout, stderr } when the harness started the program.
  async closeWindow(timeoutMs = 15000) {
    const pid = await this.programPid();
    await this.command('DELETE', '/window');
    if (this.program) {
      const end = await Promise.race([this.program.exited, sleep(timeoutMs).then(() => null)]);
      if (!end) throw new Error(`the program (pid ${pid}) did not end after its window closed`);
      return end;
    }
    const deadline = Date.now() + timeoutMs;
    while (pid && alive(pid)) {
      if (Date.now() > deadline) throw new Error(`the program (pid ${pid}) did not end after its window closed`);
      await sleep(50);
    }
  }

  async stop() {
    if (this.stopped) return;
    this.stopped = true;
    try { await this.command('DELETE', '', undefined, 10000); } catch { /* the program may be gone */ }
    await stopChild(this.driver);
    if (this.program) await this.program.kill();
  }
}

// A copy of the program in a folder of its own (for tests that must show it
// needs nothing beside it, such as build/web).
export async function copyProgram(dir, binary = PROGRAM) {
  const target = path.join(dir, path.basename(binary));
  await copyFile(binary, target);
  await chmod(target, 0o755);
  return target;
}

export { sleep };
