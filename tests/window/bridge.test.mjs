// The command bridge in the real window: refusals as the page receives them,
// the start-up mode and file from the program's own command line, documents
// read and written through the page API, and a new window started from one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, readlink, realpath, symlink, writeFile, stat } from 'node:fs/promises';
import path from 'node:path';

import * as h from './lib/harness.mjs';

let xvfb;
let profile;
let docs;      // a folder of fixtures, reached through a link
const open = []; // sessions to stop

before(async () => {
  xvfb = await h.startXvfb();
  profile = await h.makeProfile();
  docs = path.join(profile.root, 'docs');
  await mkdir(path.join(docs, 'sub'), { recursive: true });
  await writeFile(path.join(docs, 'sub', 'start.md'), '# bridge-window-start\n\n窓から読む\n');
  await symlink(path.join(docs, 'sub'), path.join(profile.root, 'via'));
});

after(async () => {
  for (const s of open) await s.stop();
  await xvfb?.stop();
  await profile?.cleanup();
});

async function session(args, cwd) {
  const s = await h.openSession({ display: xvfb.display, profile, args, cwd: cwd || profile.root });
  open.push(s);
  return s;
}

const refused = (error) => ({ ok: false, error, type: 'string', isError: false });

test('refusals reach the page as the bridge writes them', async () => {
  const s = await session([]);
  const cases = [
    ['nope', {}, 'Command nope not found'],
    ['read_file_from_path ', { path: '/' }, 'Command read_file_from_path  not found'],
    ['read_file_from_path', {},
      'invalid args `path` for command `read_file_from_path`: command read_file_from_path missing required key path'],
    ['read_file_from_path', { path: 5 },
      'invalid args `path` for command `read_file_from_path`: invalid type: integer `5`, expected a string'],
    ['read_file_from_path', new Uint8Array([1, 2, 3]),
      'invalid args `path` for command `read_file_from_path`: command read_file_from_path expected a value for key ' +
      'path but the IPC call used a bytes payload'],
    ['write_file_to_path', { path: path.join(profile.root, 'never.md'), bytes: [1, 256] },
      'invalid args `bytes` for command `write_file_to_path`: invalid value: integer `256`, expected u8'],
    ['search_folder', { folder: docs, query: 'x', scope: 'documents', customExtensions: [], recursive: 'yes' },
      'invalid args `recursive` for command `search_folder`: invalid type: string "yes", expected a boolean'],
    ['read_image_file', { documentPath: null, imagePath: null },
      'invalid args `imagePath` for command `read_image_file`: invalid type: null, expected a string'],
  ];
  for (const [name, args, error] of cases) {
    assert.deepEqual(await s.invoke(name, args), refused(error), name);
  }
  await assert.rejects(stat(path.join(profile.root, 'never.md')), { code: 'ENOENT' });
  // commands without arguments take any payload
  assert.deepEqual(await s.invoke('get_startup_mode', new Uint8Array([9])), { ok: true, value: 'normal' });
  assert.deepEqual(await s.invoke('get_startup_file_path'), { ok: true, value: null });
});

test('documents written and read through the page API keep every byte and answer canonical paths', async () => {
  const s = await session([]);
  const file = path.join(docs, 'sub', 'a "q" \\ \t 日本.md');
  const bytes = [0, 10, 13, 255, 0x82, 0xa0, 34, 92];
  assert.deepEqual(await s.invoke('write_file_to_path', { path: file, bytes }), { ok: true, value: null });
  assert.deepEqual([...await readFile(file)], bytes);

  // The record as the page sees it (WebDriver's own transport may reorder keys
  // and writes a typed array as an object): keys in order, bytes one typed array.
  const readInPage = `
    const [p, done] = arguments;
    window.__VELNOR__.invoke('read_file_from_path', { path: p }).then(
      (v) => done({ keys: Object.keys(v), path: v.path, name: v.name, folder: v.folder,
        typed: v.bytes instanceof Uint8Array, bytes: Array.from(v.bytes) }),
      (e) => done({ error: String(e) }));`;
  const viaLink = path.join(profile.root, 'via', path.basename(file));
  const read = await s.executeAsync(readInPage, viaLink);
  assert.deepEqual(read, {
    keys: ['path', 'name', 'folder', 'bytes'], path: await realpath(file), name: path.basename(file),
    folder: await realpath(path.join(docs, 'sub')), typed: true, bytes,
  });

  // Every byte value, and sizes around the end of a base64 slice (786,432
  // bytes) and off multiples of 3; an empty file. Compared in the page, by a
  // digest of its own, so the test does not carry megabytes through WebDriver.
  const digest = `
    const [p, done] = arguments;
    window.__VELNOR__.invoke('read_file_from_path', { path: p }).then((v) => {
      let h = 2166136261;
      for (let i = 0; i < v.bytes.length; i++) h = Math.imul(h ^ v.bytes[i], 16777619) >>> 0;
      done({ typed: v.bytes instanceof Uint8Array, length: v.bytes.length, h });
    }, (e) => done({ error: String(e) }));`;
  const fnv = (buf) => {
    let h = 2166136261;
    for (const b of buf) h = Math.imul(h ^ b, 16777619) >>> 0;
    return h;
  };
  for (const size of [0, 1, 2, 256, 786431, 786432, 786433, 2 * 786432 + 2]) {
    const content = Buffer.alloc(size);
    for (let i = 0; i < size; i++) content[i] = (i * 7 + (i >> 8)) & 255;
    const p = path.join(docs, `bytes-${size}.bin`);
    await writeFile(p, content);
    assert.deepEqual(await s.executeAsync(digest, p), { typed: true, length: size, h: fnv(content) }, `${size} bytes`);
  }

  const missing = await s.invoke('read_file_from_path', { path: path.join(docs, 'missing.md') });
  assert.deepEqual(missing, refused('No such file or directory (os error 2)'));
});

test('started with a document path: mode normal, the canonical path, and the page opens it', async () => {
  // relative, through a link, from the working folder of the process
  const s = await session([path.join('via', 'start.md')], profile.root);
  assert.deepEqual(await s.invoke('get_startup_mode'), { ok: true, value: 'normal' });
  const canonical = await realpath(path.join(docs, 'sub', 'start.md'));
  assert.deepEqual(await s.invoke('get_startup_file_path'), { ok: true, value: canonical });
  await s.waitFor('return document.body.innerText.includes("窓から読む")', 20000);
});

test('--manual beats --new in either order; --new alone is new', async () => {
  for (const [args, mode] of [[['--new', '--manual'], 'manual'], [['--manual', '--new'], 'manual'], [['--new'], 'new']]) {
    const s = await session(args);
    assert.deepEqual(await s.invoke('get_startup_mode'), { ok: true, value: mode }, args.join(' '));
    await s.stop();
  }
});

async function processes() {
  const found = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = (await readFile(`/proc/${entry}/cmdline`, 'utf8')).split('\0').filter(Boolean);
      const status = await readFile(`/proc/${entry}/status`, 'utf8');
      const ppid = Number(/PPid:\s+(\d+)/.exec(status)[1]);
      found.push({ pid: Number(entry), ppid, cmdline, exe: await readlink(`/proc/${entry}/exe`).catch(() => '') });
    } catch { /* gone */ }
  }
  return found;
}

// The program process that a session's driver started.
async function programOf(s) {
  for (let i = 0; i < 50; i++) {
    const found = (await processes()).find((p) => p.ppid === s.driver.pid && p.exe === path.join(h.BUILD, 'velnor'));
    if (found) return found;
    await h.sleep(100);
  }
  return null;
}

// A picture of one window, and how far two pictures are apart (RMSE, 0..1).
async function shot(windowId, file) {
  const r = await h.xtool(xvfb.display, 'import', ['-window', String(windowId), file], 20000);
  assert.equal(r.code, 0, r.stderr);
  return file;
}
async function distance(a, b) {
  const r = await h.xtool(xvfb.display, 'compare', ['-metric', 'RMSE', a, b, 'null:'], 20000);
  const m = /\(([\d.e-]+)\)/.exec(r.stderr);
  assert.ok(m, `compare printed no distance: ${r.stderr}`);
  return Number(m[1]);
}
async function settledShot(windowId, file) {
  // the page is there once two pictures in a row are the same
  let last = await shot(windowId, `${file}.0.png`);
  for (let i = 1; i < 40; i++) {
    await h.sleep(250);
    const next = await shot(windowId, `${file}.${i}.png`);
    if (await distance(last, next) === 0) return next;
    last = next;
  }
  return last;
}

test('open_new_window starts a further, independent window that shows the page of mode new', async (t) => {
  const shots = path.join(profile.root, 'shots');
  await mkdir(shots, { recursive: true });
  // what a window of mode "new" looks like, as a reference
  const reference = await session(['--new']);
  const refProgram = await programOf(reference);
  const refWindow = await h.findWindow(xvfb.display, { pid: refProgram.pid });
  const newLook = await settledShot(refWindow, path.join(shots, 'reference-new'));
  await reference.stop();

  const s = await session([]);
  const first = await programOf(s);
  const normalLook = await settledShot(await h.findWindow(xvfb.display, { pid: first.pid }), path.join(shots, 'normal'));
  const before = new Set((await processes()).map((p) => p.pid));
  assert.deepEqual(await s.invoke('open_new_window'), { ok: true, value: null });

  let instance;
  for (let i = 0; i < 100 && !instance; i++) {
    instance = (await processes()).find((p) => !before.has(p.pid) && p.exe === path.join(h.BUILD, 'velnor'));
    if (!instance) await h.sleep(100);
  }
  assert.ok(instance, 'a further process of the program appeared');
  assert.deepEqual(instance.cmdline, [path.join(h.BUILD, 'velnor'), '--new']);
  assert.notEqual(instance.ppid, first.pid, 'not a child of the first program: nobody waits for it');
  const windowId = await h.findWindow(xvfb.display, { pid: instance.pid, timeoutMs: 20000 });
  assert.ok(windowId, 'the new instance maps its own Velnor window');
  const look = await settledShot(windowId, path.join(shots, 'spawned'));
  const toNew = await distance(look, newLook);
  const toNormal = await distance(look, normalLook);
  t.diagnostic(`distance to mode new ${toNew}, to mode normal ${toNormal}`);
  assert.ok(toNew < toNormal, `the new window looks like mode new (${toNew}) rather than normal (${toNormal})`);

  // Ending the first window's session (the harness stops the driver's whole
  // process group, the first program with it) leaves the new one running.
  await s.stop();
  for (const deadline = Date.now() + 30000; (await processes()).some((p) => p.pid === first.pid);) {
    assert.ok(Date.now() < deadline, 'the first program ends with its session');
    await h.sleep(100);
  }
  assert.ok((await processes()).some((p) => p.pid === instance.pid), 'the new window outlives the first');
  process.kill(instance.pid, 'SIGTERM');
});
