// The framework in the real window: the window record, the page served from
// the store alone, the bridge and its refusals, the page kept on its origin,
// local storage across runs, and how the process ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';

import * as h from './lib/harness.mjs';

const WEB = path.join(h.BUILD, 'web');
const IDENTIFIER = 'com.dorvik.velnor.markdownview';

let xvfb;
let profile;
let session;   // one program, a copy run from a folder without build/web

before(async () => {
  xvfb = await h.startXvfb();
  profile = await h.makeProfile();
  const alone = await h.copyProgram(profile.root);
  session = await h.openSession({ display: xvfb.display, profile, binary: alone, cwd: profile.root, ownProcess: true });
});

after(async () => {
  await session?.stop();
  await xvfb?.stop();
  await profile?.cleanup();
});

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const staged = (key) => readFile(path.join(WEB, key));

test('the window: title, 1180 x 760, icon, resizable down to 900 x 560 and beyond the start size', async () => {
  const id = await h.findWindow(xvfb.display, { timeoutMs: 10000 });
  assert.ok(id, 'a window named Velnor is mapped');
  const name = await h.xtool(xvfb.display, 'xdotool', ['getwindowname', String(id)]);
  assert.equal(name.stdout.trim(), 'Velnor');
  assert.equal(await session.title(), 'Velnor');

  const rect = await session.windowRect();
  assert.deepEqual([rect.width, rect.height], [1180, 760]);
  assert.deepEqual(await session.execute('return [innerWidth, innerHeight]'), [1180, 760]);

  const icon = await h.xtool(xvfb.display, 'xprop', ['-id', String(id), '-notype', '32c', '_NET_WM_ICON']);
  assert.match(icon.stdout, /^_NET_WM_ICON = 256, 256,/, 'the 256 x 256 default icon is set');

  const shrunk = await session.setWindowRect({ width: 500, height: 300 });
  assert.deepEqual([shrunk.width, shrunk.height], [900, 560]);
  const grown = await session.setWindowRect({ width: 1500, height: 1100 });
  assert.deepEqual([grown.width, grown.height], [1500, 1100]);
  await session.setWindowRect({ width: 1180, height: 760 });
});

test('the page is the stored index.html, served by a copy of the program that has no build/web beside it', async () => {
  assert.equal(await session.url(), 'velnor://localhost/');
  const html = (await staged('index.html')).toString('utf8');
  const ids = [...html.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(ids.length > 0, 'the staged page has element ids');
  const missing = await session.execute((list) => list.filter((id) => !document.getElementById(id)), ids);
  assert.deepEqual(missing, []);
  const served = await session.executeAsync(`
    const done = arguments[0];
    fetch('/').then((r) => r.text()).then(done, (e) => done('failed: ' + e));`);
  assert.equal(served, html);
  assert.equal(await session.execute('return isSecureContext && location.origin'), 'velnor://localhost');
});

test('every serving rule holds for requests from the page', async () => {
  const cases = [
    // [request path, the stored file that answers, content type]
    ['/', 'index.html', 'text/html'],
    ['/index.html?mode=x#top', 'index.html', 'text/html'],
    ['/App.js', 'index.html', 'text/html'],
    ['/manual', 'index.html', 'text/html'],
    ['/vendor/katex/', 'index.html', 'text/html'],
    ['/app.js/', 'app.js', 'text/javascript'],
    ['/vendor%2Fkatex%2Fkatex.min.css', 'vendor/katex/katex.min.css', 'text/css'],
    ['/vendor/katex/./katex.min.css', 'vendor/katex/katex.min.css', 'text/css'],
    ['/vendor//katex/katex.min.css', 'vendor/katex/katex.min.css', 'text/css'],
    ['/styles.css', 'styles.css', 'text/css'],
    ['/manual.md', 'manual.md', 'text/html'],
    ['/velnor-logo.png', 'velnor-logo.png', 'image/png'],
    ['/vendor/katex/fonts/KaTeX_Main-Regular.woff2', 'vendor/katex/fonts/KaTeX_Main-Regular.woff2', 'application/font-woff'],
    ['/vendor/katex/fonts/KaTeX_Math-Italic.woff', 'vendor/katex/fonts/KaTeX_Math-Italic.woff', 'application/font-woff'],
    ['/vendor/katex/fonts/KaTeX_AMS-Regular.ttf', 'vendor/katex/fonts/KaTeX_AMS-Regular.ttf', 'application/font-sfnt'],
  ];
  const answers = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
    Promise.all(arguments[0].map(async (p) => {
      const r = await fetch(p, { cache: 'no-store' });
      const body = await r.arrayBuffer();
      return { status: r.status, type: r.headers.get('content-type'), allow: r.headers.get('access-control-allow-origin'),
        csp: r.headers.get('content-security-policy'), cache: r.headers.get('cache-control'),
        sha: hex(await crypto.subtle.digest('SHA-256', body)) };
    })).then(done, (e) => done(String(e)));`, cases.map((c) => c[0]));
  assert.ok(Array.isArray(answers), String(answers));
  for (const [i, [request, file, type]] of cases.entries()) {
    const a = answers[i];
    assert.deepEqual(
      { status: a.status, type: a.type, allow: a.allow, csp: a.csp, cache: a.cache, sha: a.sha },
      { status: 200, type, allow: 'velnor://localhost', csp: null, cache: null, sha: sha256(await staged(file)) },
      `request ${request}`);
  }
});

test('invoke goes through the real bridge and rejects with plain strings', async () => {
  assert.deepEqual(await session.invoke('get_startup_mode'), { ok: true, value: 'normal' },
    '--automation counts as no start-up file');
  assert.deepEqual(await session.invoke('get_startup_mode', new Uint8Array([1, 2, 3])), { ok: true, value: 'normal' });

  const refusals = [
    ['nope', {}, 'Command nope not found'],
    ['Get_startup_mode', undefined, 'Command Get_startup_mode not found'],
    ['get_startup_mode\nx', {}, 'Command get_startup_mode\nx not found'],
    ['plugin:window|close', {}, 'Command plugin:window|close not allowed by ACL'],
    ['plugin:path|resolve', { path: '/' }, 'Command plugin:path|resolve not allowed by ACL'],
    ['plugin:tray|new', {}, 'Command plugin:tray|new not allowed by ACL'],
    // a byte body reaches the dispatcher, which refuses it for a command with arguments
    ['read_file_from_path', new Uint8Array([0, 255, 10]),
      'invalid args `path` for command `read_file_from_path`: command read_file_from_path expected a value for key path but the IPC call used a bytes payload'],
  ];
  for (const [name, args, error] of refusals) {
    assert.deepEqual(await session.invoke(name, args), { ok: false, error, type: 'string', isError: false }, name);
  }

  // Several calls outstanding at once each get their own answer.
  const many = await session.executeAsync(`
    const done = arguments[0];
    const names = ['get_startup_mode', 'nope1', 'get_startup_file_path', 'nope2', 'get_startup_mode'];
    Promise.all(names.map((n) => window.__VELNOR__.invoke(n, {}).then((v) => ['ok', v], (e) => ['err', e]))).then(done);`);
  assert.deepEqual(many, [['ok', 'normal'], ['err', 'Command nope1 not found'], ['ok', null],
    ['err', 'Command nope2 not found'], ['ok', 'normal']]);

  // An ArrayBuffer and a view into part of a buffer travel as byte bodies too.
  const bodies = await session.executeAsync(`
    const done = arguments[0];
    const buffer = new Uint8Array([9, 8, 7, 6]).buffer;
    Promise.all([buffer, new DataView(buffer, 1, 2)].map((b) =>
      window.__VELNOR__.invoke('write_file_to_path', b).then(() => 'resolved', (e) => e))).then(done);`);
  for (const text of bodies) assert.match(text, /key path but the IPC call used a bytes payload$/);
});

test('the page stays on its own origin: no navigation elsewhere, no new windows', async (t) => {
  // A server outside the origin that counts every request it gets.
  let hits = 0;
  const server = createServer((req, res) => { hits++; res.end('<p>elsewhere</p>'); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((resolve) => server.close(resolve)));
  const elsewhere = `http://127.0.0.1:${server.address().port}/`;

  await session.execute('window.__marker = 1');
  const result = await session.executeAsync(`
    const [elsewhere, done] = arguments;
    const frames = [elsewhere, 'data:text/html,<p>inline</p>'].map((src) => {
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.appendChild(frame);
      return frame;
    });
    const opened = [window.open(elsewhere), window.open('velnor://localhost/index.html')];
    location.href = elsewhere;
    setTimeout(() => {
      const where = frames.map((frame) => {
        try { return frame.contentWindow ? frame.contentWindow.location.href : 'no content'; }
        catch (e) { return 'cross-origin: ' + e; }
      });
      frames.forEach((frame) => frame.remove());
      done({ opened: opened.map((w) => w === null), where });
    }, 1500);`, elsewhere);
  assert.equal(hits, 0, 'nothing outside the origin was requested');
  assert.deepEqual(result.opened, [true, true], 'window.open opens nothing');
  assert.equal(result.where[1], 'about:blank', 'the data: frame stayed empty');
  assert.notEqual(result.where[0], elsewhere);
  assert.equal(await session.url(), 'velnor://localhost/');
  assert.equal(await session.execute('return window.__marker'), 1, 'the same document is still showing');
});

test('files dragged from another program are taken by the window; the page never sees them', async () => {
  const id = await h.findWindow(xvfb.display, { pid: session.program.pid });
  await session.execute(`
    window.__drags = {};
    for (const kind of ['dragenter', 'dragover', 'drop']) {
      window.addEventListener(kind, () => { window.__drags[kind] = (window.__drags[kind] || 0) + 1; }, true);
    }`);
  const files = await h.dragFromOtherProgram(xvfb.display, id,
    { types: ['text/uri-list'], data: { 'text/uri-list': 'file:///etc/hostname\r\n' } });
  assert.deepEqual(files, { accepted: false, finished: { success: false }, requested: [] });
  assert.deepEqual(await session.execute('return window.__drags'), {});
  assert.equal(await session.url(), 'velnor://localhost/');

  // A drag of plain text from elsewhere still reaches the page: the refusal is for files only.
  const text = await h.dragFromOtherProgram(xvfb.display, id,
    { types: ['text/plain'], data: { 'text/plain': 'hello' }, drop: false });
  assert.deepEqual(text.requested, ['text/plain']);
  assert.ok((await session.execute('return window.__drags')).dragenter >= 1, 'the page saw the text drag');
});

test('a text drag inside the page still reaches the page with its text', async () => {
  const [from, to] = await session.execute(`
    const box = document.createElement('div');
    box.id = 'dragTestBox';
    box.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:99999;background:#fff';
    box.innerHTML = '<p id="dragTestText" style="font-size:40px;position:absolute;left:50px;top:50px;margin:0">dragme</p>' +
      '<textarea style="position:absolute;left:50px;top:300px;width:400px;height:200px"></textarea>';
    document.body.appendChild(box);
    const text = document.getElementById('dragTestText');
    const range = document.createRange();
    range.selectNodeContents(text);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    window.__textDrag = [];
    for (const kind of ['dragstart', 'drop']) {
      window.addEventListener(kind, (e) => window.__textDrag.push(kind + ':' + e.dataTransfer.getData('text/plain')), true);
    }
    const a = text.getBoundingClientRect();
    const b = box.querySelector('textarea').getBoundingClientRect();
    return [[a.left + a.width / 2, a.top + a.height / 2], [b.left + 100, b.top + 100]].map((p) => p.map(Math.round));`);
  // The window sits at the screen's origin (no window manager), so page and screen coordinates agree.
  const xdotool = (...args) => h.xtool(xvfb.display, 'xdotool', args.map(String));
  await xdotool('mousemove', from[0], from[1]);
  await xdotool('mousedown', 1);
  for (let i = 1; i <= 10; i++) {
    await xdotool('mousemove', Math.round(from[0] + ((to[0] - from[0]) * i) / 10), Math.round(from[1] + ((to[1] - from[1]) * i) / 10));
    await h.sleep(40);
  }
  await h.sleep(200);
  await xdotool('mouseup', 1);
  const seen = await session.waitFor('return window.__textDrag.includes("drop:dragme") && window.__textDrag', 5000)
    .catch(() => session.execute('return window.__textDrag'));
  await session.execute('document.getElementById("dragTestBox").remove()');
  assert.deepEqual(seen, ['dragstart:dragme', 'drop:dragme']);
});

test('local storage lives in XDG_DATA_HOME/<identifier> and survives a restart', async (t) => {
  const first = await h.makeProfile();
  const second = await h.makeProfile({ dataHome: first.dataHome });
  const fresh = await h.makeProfile();
  t.after(() => Promise.all([first.cleanup(), second.cleanup(), fresh.cleanup()]));
  const value = randomUUID();

  // Written just before the window closes: the exit must not lose it.
  const a = await h.openSession({ display: xvfb.display, profile: first, ownProcess: true });
  t.after(() => a.stop());
  await a.execute((v) => localStorage.setItem('velnor:test', v), value);
  const end = await a.closeWindow();
  assert.equal(end.status, 0);
  await a.stop();
  assert.ok((await stat(path.join(first.dataHome, IDENTIFIER))).isDirectory());

  const b = await h.openSession({ display: xvfb.display, profile: second });
  t.after(() => b.stop());
  assert.equal(await b.execute('return localStorage.getItem("velnor:test")'), value);
  await b.stop();

  const c = await h.openSession({ display: xvfb.display, profile: fresh });
  t.after(() => c.stop());
  assert.equal(await c.execute('return localStorage.getItem("velnor:test")'), null);
  await c.stop();

  // Without XDG_DATA_HOME the folder is ~/.local/share/<identifier>.
  const plain = await h.makeProfile({ setXdgDataHome: false });
  t.after(() => plain.cleanup());
  const d = await h.openSession({ display: xvfb.display, profile: plain, ownProcess: true });
  t.after(() => d.stop());
  await d.execute((v) => localStorage.setItem('velnor:test', v), value);
  await d.closeWindow();
  await d.stop();
  assert.ok((await stat(path.join(plain.home, '.local', 'share', IDENTIFIER))).isDirectory());
});

test('closing the window ends the process with status 0', async (t) => {
  // What a window manager sends when the user closes the window.
  {
    const p = await h.makeProfile();
    t.after(() => p.cleanup());
    const prog = await h.startProgram({ display: xvfb.display, profile: p });
    t.after(() => prog.kill());
    const id = await prog.windowId();
    assert.ok(id, 'the window appeared');
    await h.closeWindowLikeWM(xvfb.display, id);
    const end = await Promise.race([prog.exited, h.sleep(15000).then(() => ({ status: 'still running' }))]);
    assert.equal(end.status, 0, end.stderr);
    assert.equal(end.signal, null);
    assert.equal(await h.findWindow(xvfb.display, { pid: prog.pid, timeoutMs: 0 }), null);
  }

  // The automation session's close (the view's "close" signal) closes the window too.
  const p = await h.makeProfile();
  t.after(() => p.cleanup());
  const s = await h.openSession({ display: xvfb.display, profile: p, ownProcess: true });
  t.after(() => s.stop());
  assert.equal((await s.closeWindow()).status, 0);
  await s.stop();
});

test('the driver can start the program itself from its capabilities (the default session)', async (t) => {
  const p = await h.makeProfile();
  t.after(() => p.cleanup());
  const s = await h.openSession({ display: xvfb.display, profile: p });
  t.after(() => s.stop());
  assert.equal(await s.title(), 'Velnor');
  assert.deepEqual(await s.invoke('get_startup_mode'), { ok: true, value: 'normal' });
  await s.closeWindow();
});

test('start-up failures: status 101, no window, the message on stderr', async (t) => {
  const cases = [
    ['velnor-failing-context', xvfb.display, /generated application context failed during creation/],
    ['velnor-failing-thread', xvfb.display, /unable to create thread with 8MiB stack/],
    ['velnor', null, /running the application/],
  ];
  for (const [program, display, message] of cases) {
    const p = await h.makeProfile();
    t.after(() => p.cleanup());
    const r = await h.runProgram({ display, profile: p, binary: path.join(h.BUILD, program), watchWindow: !!display });
    assert.equal(r.timedOut, false, `${program} ended by itself`);
    assert.equal(r.status, 101, `${program}: ${r.stderr}`);
    assert.equal(r.windowSeen, false, `${program} showed no window`);
    assert.match(r.stderr, message, program);
  }
});
