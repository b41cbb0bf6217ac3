// A document replaced by another program between open and save, in the real
// window without --automation: the save asks in the window's own box, and
// キャンセル keeps the other version byte for byte, 上書きする writes ours.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync, renameSync, statSync, utimesSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import * as h from './lib/harness.mjs';
import { xdo as xdoOn } from './lib/xdo.mjs';
import { blackPng } from './lib/png.mjs';
import { focus } from './lib/own-window.mjs';

const Encoding = createRequire(import.meta.url)('encoding-japanese');
const sjis = (text) => Buffer.from(Encoding.convert(Encoding.stringToCode(text), { to: 'SJIS', from: 'UNICODE' }));
const shots = path.join(h.BUILD, 'screenshots');

let x;
before(async () => {
  mkdirSync(shots, { recursive: true });
  x = await h.startXvfb();
});
after(async () => { await x?.stop(); });

const xdo = (...args) => xdoOn(x.display, ...args);

// A visible window of the program titled "Velnor" other than the main one.
async function questionBox(prog, main) {
  const r = await h.xtool(x.display, 'xdotool', ['search', '--onlyvisible', '--pid', String(prog.pid), '--name', '^Velnor$']);
  return r.stdout.split('\n').map(Number).find((w) => w && w !== main) ?? null;
}

// Ctrl+S in the main window, once it has the focus, and the box it brings.
async function saveAndWaitForBox(prog, main) {
  await focus(x.display, main);
  await xdo('key', '--clearmodifiers', 'ctrl+s');
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const box = await questionBox(prog, main);
    if (box) return box;
    await h.sleep(100);
  }
  assert.fail('the question box did not show');
}

async function answer(prog, main, box, ...keys) {
  await focus(x.display, box);
  for (const key of keys) await xdo('key', key);
  await h.waitUntil(async () => (await questionBox(prog, main)) === null, 'the box to close on its answer', 30000);
}

test('a file replaced since it was opened: the save asks, キャンセル keeps theirs, 上書きする writes ours', async () => {
  const profile = await h.makeProfile();
  const folder = path.join(profile.root, '教材');
  mkdirSync(folder);
  const doc = path.join(folder, 'worksheet.md');
  const ours = sjis('# 元の文\r\n\r\n![](pic.png)\r\n');
  const theirs = sjis('# 他の人が直した文\r\n');
  writeFileSync(doc, ours);
  // the picture is read only once the document is loaded and drawn: its
  // access time tells when the page holds the document
  const pic = path.join(folder, 'pic.png');
  writeFileSync(pic, blackPng(4, 4));
  utimesSync(pic, 1000, 2000);
  const prog = await h.startProgram({ display: x.display, profile, args: [doc] });
  try {
    const main = await prog.windowId();
    assert.ok(main, 'the program window appears');
    await h.waitUntil(() => statSync(pic).atimeMs > 1000 * 1000, 'the page to draw the document and read its picture');

    // another program replaces the file (a new file renamed over it)
    writeFileSync(`${doc}.theirs`, theirs);
    renameSync(`${doc}.theirs`, doc);

    let box = await saveAndWaitForBox(prog, main);
    await h.sleep(300);
    await h.xtool(x.display, 'import', ['-window', 'root', path.join(shots, 'window-save-conflict.png')]);
    // Enter takes the default answer, キャンセル: nothing is written
    await answer(prog, main, box, 'Return');
    assert.deepEqual(readFileSync(doc), theirs);

    // asked again on the next save; 上書きする writes our version
    box = await saveAndWaitForBox(prog, main);
    await answer(prog, main, box, 'shift+Tab', 'Return');
    await h.waitUntil(() => readFileSync(doc).equals(ours), 'our version to be written', 30000);

    // just saved by this program: the next save asks nothing
    await focus(x.display, main);
    utimesSync(doc, 1000, 2000);
    await xdo('key', '--clearmodifiers', 'ctrl+s');
    await h.waitUntil(() => statSync(doc).mtimeMs > 2000 * 1000, 'the next save to write without a question', 30000);
    assert.equal(await questionBox(prog, main), null);
    assert.deepEqual(readFileSync(doc), ours);
  } finally {
    await prog.kill();
    await profile.cleanup();
  }
});
