// Saves and reads through the real window's bridge: the program killed in the
// middle of a save leaves the whole old or new document; a FIFO and a device
// are refused at once while the window goes on answering; a 5,000-byte path
// is written and read back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import * as h from './lib/harness.mjs';

let xvfb;
let profile;
let session;

before(async () => {
  xvfb = await h.startXvfb();
  profile = await h.makeProfile();
  session = await h.openSession({ display: xvfb.display, profile, args: [] });
});

after(async () => {
  await session?.stop();
  await xvfb?.stop();
  await profile?.cleanup();
});

// The same byte pattern in the page and here, so the test sends no bytes itself.
const PATTERN = '(i, seed) => ((i * 131 + seed * 7 + (i >> 12)) & 255)';
const pattern = (size, seed) => Buffer.from(Array.from({ length: size }, (_, i) => eval(PATTERN)(i, seed)));

test('the program killed (SIGKILL, SIGTERM) during a save leaves the whole old or the whole new document', async () => {
  const oldBytes = pattern(6 * 1024 * 1024, 1);
  const newSize = 5 * 1024 * 1024 + 77;
  const newBytes = pattern(newSize, 2);
  const outcomes = [];
  for (const signal of ['SIGKILL', 'SIGTERM']) {
    for (const linked of [false, true]) {
      for (const delayMs of [0, 12, 40]) {
        const dir = mkdtempSync(path.join(profile.root, 'kill-'));
        const file = path.join(dir, 'doc.md');
        writeFileSync(file, oldBytes);
        const own = linked ? ['doc.md', 'twin.md'] : ['doc.md'];
        if (linked) linkSync(file, path.join(dir, 'twin.md'));
        const s = await h.openSession({ display: xvfb.display, profile, ownProcess: true });
        try {
          await s.executeAsync(`
            const [file, size, done] = arguments;
            const bytes = new Array(size);
            const at = ${PATTERN};
            for (let i = 0; i < size; i++) bytes[i] = at(i, 2);
            // after this script has answered: the driver's answer waits while a command runs
            setTimeout(() => window.__VELNOR__.invoke('write_file_to_path', { path: file, bytes }).catch(() => {}), 200);
            done(true);`, file, newSize);
          // The save is under way once its temporary file or its copy appears;
          // on a busy machine building and sending 5 MB can take a while.
          const deadline = Date.now() + 120000;
          let seen = null;
          while (!seen && Date.now() < deadline) {
            seen = readdirSync(dir).find((n) => !own.includes(n));
            if (!seen) await h.sleep(1);
          }
          assert.ok(seen, 'the save began');
          for (const until = Date.now() + delayMs; Date.now() < until;) { /* wait */ }
          process.kill(s.program.pid, signal);
          const end = await s.program.exited;
          assert.equal(end.signal, signal);
        } finally {
          await s.stop();
        }
        const now = readFileSync(file);
        let outcome;
        if (now.equals(oldBytes)) outcome = 'old';
        else if (now.equals(newBytes)) outcome = 'new';
        else {
          assert.ok(linked, `a mix at the path (${signal}, ${delayMs} ms)`);
          assert.ok(readFileSync(path.join(dir, 'doc.md.velnor-backup')).equals(oldBytes),
            'written in place: the whole old content lies beside it');
          outcome = 'mix, old beside';
        }
        outcomes.push(`${signal} ${linked ? 'linked' : 'single'} +${delayMs} ms: ${outcome}`);
      }
    }
  }
  console.log(outcomes.join('\n'));
});

test('a FIFO and /dev/zero are refused at once, and calls made meanwhile are answered', async () => {
  const fifo = path.join(profile.root, 'pipe.md');
  execFileSync('mkfifo', [fifo]);
  // All calls leave together; commands run one after another on the window's
  // thread, so a read that waited on the FIFO (no writer ever opens it) would
  // hold back every later answer, and the script would never finish.
  const r = await session.executeAsync(`
    const [fifo, done] = arguments;
    const invoke = window.__VELNOR__.invoke;
    const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    Promise.all([
      settle(invoke('read_file_from_path', { path: fifo })),
      settle(invoke('get_startup_mode', {})),
      settle(invoke('read_file_from_path', { path: '/dev/zero' })),
      settle(invoke('write_file_to_path', { path: fifo, bytes: Array(100000).fill(65) })),
      settle(invoke('get_startup_mode', {})),
    ]).then((answers) => done({ answers }));`, fifo);
  const refusedRead = { ok: false, error: '通常のファイルではないため開けません。' };
  assert.deepEqual(r.answers, [
    refusedRead,
    { ok: true, value: 'normal' },
    refusedRead,
    { ok: false, error: '通常のファイルではないため保存できません。' },
    { ok: true, value: 'normal' },
  ]);
  assert.ok(statSync(fifo).isFIFO(), 'the FIFO is still a FIFO');
});

test('a document under a 5,000-byte path is written and read through the bridge', async () => {
  // Built one folder at a time from inside it: no single call takes the path.
  const top = realpathSync(profile.root);
  const names = Array.from({ length: 25 }, (_, i) => `${i}`.padEnd(200, 'd'));
  const back = process.cwd();
  try {
    process.chdir(top);
    for (const name of names) {
      mkdirSync(name);
      process.chdir(name);
    }
  } finally {
    process.chdir(back);
  }
  const folder = [top, ...names].join('/');
  const file = `${folder}/長い道の先.md`;
  assert.ok(Buffer.byteLength(file) > 5000, `${Buffer.byteLength(file)} bytes`);
  const readDeep = () => {
    try {
      process.chdir(folder.slice(0, folder.indexOf('/', top.length + 2000)));
      process.chdir(folder.slice(folder.indexOf('/', top.length + 2000) + 1));
      return [...readFileSync('長い道の先.md')];
    } finally {
      process.chdir(back);
    }
  };
  try {
    const bytes = [...Buffer.from('# 深い所\r\n本文\r\n')];
    assert.deepEqual(await session.invoke('write_file_to_path', { path: file, bytes }), { ok: true, value: null });
    assert.deepEqual(readDeep(), bytes);
    const longer = [...bytes, ...Buffer.from('もう一行\r\n')];
    assert.deepEqual(await session.invoke('write_file_to_path', { path: file, bytes: longer }), { ok: true, value: null });
    assert.deepEqual(readDeep(), longer);

    const read = await session.invoke('read_file_from_path', { path: file });
    assert.equal(read.ok, true, JSON.stringify(read).slice(0, 300));
    assert.equal(read.value.path, file);
    assert.equal(read.value.name, '長い道の先.md');
    assert.equal(read.value.folder, folder);
    assert.deepEqual(Object.values(read.value.bytes), longer);  // a typed array, through WebDriver an object

    const missing = await session.invoke('read_file_from_path', { path: `${folder}/無い.md` });
    assert.deepEqual(missing, { ok: false, error: 'No such file or directory (os error 2)', type: 'string', isError: false });
  } finally {
    execFileSync('rm', ['-rf', path.join(top, names[0])]);
  }
});
