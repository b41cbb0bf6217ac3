// Typing Japanese through a real input method (IBus with Mozc) in the real
// window: a conversion lands in the editor and the preview, and a romaji
// burst at about ten keys a second into the heaviest kind of document
// converts exactly, with no letter lost. The project's own kana input method
// (editor.test.mjs) covers the quick cases; this one shows the window keeps up
// with what IBus expects of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, chownSync } from 'node:fs';
import path from 'node:path';
import * as h from './lib/harness.mjs';
import { xdo as xdoOn } from './lib/xdo.mjs';
import { startIbus } from './lib/ibus.mjs';
import { heavyCollection } from '../../bench/shell/heavy.mjs';

let x;
let ime;
let skip = false;

before(async () => {
  x = await h.startXvfb();
  ime = await startIbus({ display: x.display });
  if (ime.skip) skip = ime.skip;
});

after(async () => {
  if (ime && !ime.skip) await ime.stop();
  await x?.stop();
});

const xdo = (...args) => xdoOn(x.display, ...args);

// Opens a document as the input method's user, in edit-and-preview mode, with
// the caret at the start of the given line (an empty one) and the focus in
// the editor; the page logs every composition.
async function openAt(name, content, line) {
  const file = path.join(ime.profile.root, name);
  writeFileSync(file, content);
  chownSync(file, ime.user.uid, ime.user.gid);
  const s = await h.openSession({ display: x.display, profile: ime.profile, args: [file], env: ime.env, user: ime.user });
  await s.waitFor(`return document.getElementById("fileName").textContent === ${JSON.stringify(name)}`, 60000);
  const win = await h.findWindow(x.display, { pid: await s.programPid() });
  assert.ok(win, 'the window is found');
  await s.execute((n) => {
    document.getElementById('editPreviewModeButton').click();
    const e = document.getElementById('editor');
    window.__compositions = [];
    for (const type of ['compositionstart', 'compositionupdate', 'compositionend']) {
      e.addEventListener(type, (ev) => window.__compositions.push([type, ev.data]));
    }
    const at = e.documentText.split('\n').slice(0, n).join('\n').length + (n > 0 ? 1 : 0);
    e.focus();
    e.documentSelection = [at, at];
  }, line);
  await xdo('windowfocus', '--sync', win);
  return s;
}

const lineOf = (s, n) => s.execute((i) => document.getElementById('editor').documentText.split('\n')[i], n);
// the preview's block of line n, once the panes have caught up
const previewLine = (s, n) => s.waitFor(`
  if (document.getElementById('preview').hasAttribute('aria-busy')) return null;
  const el = document.querySelector('#preview [data-source-line="${n}"]');
  return el ? el.textContent : null;`, 30000);

test('"nihongo", Space, Enter gives 日本語 in the editor and the preview', async (t) => {
  if (skip) return t.skip(skip);
  const s = await openAt('短い.md', '# 練習\n\n\n終わり\n', 2);
  try {
    await xdo('type', '--delay', '100', 'nihongo');
    // the reading shows as a composition before it is converted
    await s.waitFor('return window.__compositions.some(([t, d]) => t === "compositionupdate" && d === "にほんご")', 20000);
    await xdo('key', 'space');
    await s.waitFor('return window.__compositions.some(([t, d]) => t === "compositionupdate" && d === "日本語")', 20000);
    await xdo('key', 'Return');
    await s.waitFor('return window.__compositions.some(([t]) => t === "compositionend")', 20000);
    assert.equal(await lineOf(s, 2), '日本語');
    assert.equal(await previewLine(s, 2), '日本語');
    // Enter committed the conversion only: no line was added
    assert.equal(await lineOf(s, 3), '終わり');
  } finally {
    await s.stop();
  }
});

test('a romaji burst at ten keys a second into a 2,000-line problem collection converts exactly', async (t) => {
  if (skip) return t.skip(skip);
  const { text } = heavyCollection();
  const lines = text.split('\n');
  const at = lines.indexOf('', 1000);
  assert.ok(at > 0);
  const s = await openAt('問題集.md', text, at);
  try {
    await s.waitFor('return document.querySelectorAll("#preview .katex").length > 2000', 60000);
    // keys sent at their own pace, never waiting for the window
    await xdo('type', '--delay', '100', 'nihongonobenkyouhatanoshiidesu');
    await xdo('key', '--delay', '100', 'space', 'Return');
    await xdo('type', '--delay', '100', 'kyouhaharedesu');
    await xdo('key', '--delay', '100', 'space', 'Return');
    const expected = '日本語の勉強は楽しいです今日は晴れです';
    await s.waitFor(`return window.__compositions.filter(([t]) => t === "compositionend").length >= 2
      && document.getElementById('editor').documentText.split('\\n')[${at}] === ${JSON.stringify(expected)}`, 60000)
      .catch(async (error) => {
        assert.fail(`${error.message}; the line reads ${JSON.stringify(await lineOf(s, at))}`);
      });
    assert.equal(await lineOf(s, at), expected);
    assert.equal(await lineOf(s, at + 1), lines[at + 1]);
    assert.equal(await previewLine(s, at), expected);
  } finally {
    await s.stop();
  }
});

test('Ctrl+Z takes back one committed conversion at a time; Ctrl+Y and Ctrl+Shift+Z redo them', async (t) => {
  if (skip) return t.skip(skip);
  const s = await openAt('取り消し.md', '# 練習\n\n\n終わり\n', 2);
  const commits = () => s.execute('return window.__compositions.filter(([t]) => t === "compositionend").length');
  const lineIs = (text, what) =>
    s.waitFor(`return document.getElementById('editor').documentText.split('\\n')[2] === ${JSON.stringify(text)}`, 20000)
      .catch(async () => assert.fail(`${what}: the line reads ${JSON.stringify(await lineOf(s, 2))}`));
  try {
    for (const [romaji, reading] of [['nihongo', '日本語'], ['kyou', '今日']]) {
      const before = await commits();
      await xdo('type', '--delay', '100', romaji);
      await xdo('key', '--delay', '100', 'space');
      await s.waitFor(`return window.__compositions.some(([t, d]) => t === "compositionupdate" && d === ${JSON.stringify(reading)})`, 20000);
      await xdo('key', 'Return');
      await s.waitFor(`return window.__compositions.filter(([t]) => t === "compositionend").length > ${before}`, 20000);
    }
    await lineIs('日本語今日', 'both conversions committed');
    const steps = [
      ['ctrl+z', '日本語', 'the first Ctrl+Z takes back the last conversion only'],
      ['ctrl+z', '', 'the next one the conversion before it'],
      ['ctrl+y', '日本語', 'Ctrl+Y redoes one'],
      ['ctrl+shift+z', '日本語今日', 'Ctrl+Shift+Z redoes the next'],
    ];
    for (const [key, text, what] of steps) {
      await xdo('key', key);
      await lineIs(text, what);
    }
    assert.equal(await lineOf(s, 3), '終わり');
  } finally {
    await s.stop();
  }
});
