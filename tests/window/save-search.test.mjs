// Saving and folder search as a user meets them in the real window: a
// folder-search hit after 𠮷 or an emoji, or found with spaces around the
// query, opens with the match itself selected; "save as" names the document
// after the file; every character the page's Shift_JIS decoder gives is
// saved back as itself, the typed forms of JIS characters included.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import * as h from './lib/harness.mjs';
import { pause, xdo as xdoOn } from './lib/xdo.mjs';

let x;
let profile;
let dir;
const sessions = [];
const xdo = (...args) => xdoOn(x.display, ...args);

before(async () => {
  x = await h.startXvfb({ size: '1400x1000x24' });
  profile = await h.makeProfile();
  dir = await mkdtemp(path.join(tmpdir(), 'velnor-save-search-'));
  await mkdir(path.join(dir, 'found'));
  await writeFile(path.join(dir, 'found', 'kanji.md'), '一行目\n𠮷野家の𠮷と needle の行\n');
  await writeFile(path.join(dir, 'found', 'emoji.txt'), '前の行\r\n😀👨‍👩‍👧 x needle y\r\n');
});

after(async () => {
  for (const s of sessions) await s.stop();
  await x?.stop();
  await profile?.cleanup();
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function session(args) {
  const s = await h.openSession({ display: x.display, profile, args });
  sessions.push(s);
  return s;
}

// the program's window focused, so that keys typed with xdotool reach it
async function focusMain(s) {
  const win = await h.findWindow(x.display, { pid: await s.programPid(), timeoutMs: 10000 });
  assert.ok(win, 'the main window is shown');
  await xdo('windowfocus', '--sync', String(win));
  return win;
}

const setFolder = (s, folder) => s.execute((f) => {
  const input = document.getElementById('folderInput');
  input.value = f;
  input.dispatchEvent(new Event('change'));
}, folder);

const read = (s, id) => s.execute((i) => {
  const e = document.getElementById(i);
  return 'value' in e && e.tagName !== 'BUTTON' ? e.value : e.textContent;
}, id);

test('a folder-search hit opens with exactly the match selected, after 𠮷, after emoji, and with spaces around the query', async () => {
  const s = await session([]);
  await s.waitFor('return document.getElementById("editor").value !== ""');
  await setFolder(s, path.join(dir, 'found'));
  const win = await focusMain(s);

  // types the query into the dialog's field and runs the search with Enter
  const search = async (query) => {
    await xdo('key', '--clearmodifiers', 'ctrl+shift+f');
    await s.waitFor('return document.getElementById("grepDialog").open && document.activeElement.id === "grepQueryInput"');
    await xdo('type', '--delay', '30', query);
    await s.waitFor(`return document.getElementById("grepQueryInput").value === ${JSON.stringify(query)}`);
    await xdo('key', 'Return');
    await s.waitFor('return document.getElementById("grepStatus").textContent === "2件見つかりました。"');
  };
  // clicks the hit of that file with the mouse and reads the selection; the
  // dialog keeps its list when shown again
  const open = async (file) => {
    if (!await s.execute('return document.getElementById("grepDialog").open')) {
      await xdo('key', '--clearmodifiers', 'ctrl+shift+f');
      await s.waitFor('return document.getElementById("grepDialog").open');
    }
    const [left, top] = await s.execute((f) => {
      const button = [...document.querySelectorAll('#grepResults .grep-result')].find((b) => b.textContent.startsWith(f));
      const r = button.getBoundingClientRect();
      return [Math.round(r.left + 20), Math.round(r.top + r.height / 2)];
    }, file);
    await xdo('mousemove', '--window', String(win), String(left), String(top));
    await pause(100);
    await xdo('click', '1');
    await s.waitFor(`return document.getElementById("fileName").textContent === ${JSON.stringify(file)}`);
    return s.execute(() => {
      const e = document.getElementById('editor');
      return { open: document.getElementById('grepDialog').open, selected: e.value.slice(e.selectionStart, e.selectionEnd),
        start: e.selectionStart, expected: e.value.indexOf('needle') };
    });
  };

  await search('needle');
  for (const file of ['kanji.md', 'emoji.txt']) {
    const r = await open(file);
    assert.deepEqual(r, { open: false, selected: 'needle', start: r.expected, expected: r.expected }, file);
  }
  assert.equal(await read(s, 'notice'), 'emoji.txt の 2行を開きました。');

  // the host searches for the query trimmed; the page selects just the match
  await search('  needle ');
  const r = await open('kanji.md');
  assert.deepEqual(r, { open: false, selected: 'needle', start: r.expected, expected: r.expected });
});

test('save as: the bar and the notice show the name of the file saved, and later saves go there without a dialog', async () => {
  const s = await session(['--new']);
  await s.waitFor('return document.getElementById("fileName").textContent === "untitled.md"');
  await setFolder(s, dir);
  await focusMain(s);
  await s.waitFor('return document.activeElement.id === "editor"');
  await xdo('type', '--delay', '30', '# lesson');
  await s.waitFor('return document.getElementById("dirtyState").textContent === "未保存"');
  await xdo('key', '--clearmodifiers', 'ctrl+s');

  const dialog = await h.findWindow(x.display, { name: '^名前を付けて保存$', timeoutMs: 15000 });
  assert.ok(dialog, 'the save dialog is shown');
  await pause(500);
  await xdo('windowfocus', '--sync', String(dialog));
  await xdo('key', '--clearmodifiers', 'ctrl+a');
  await xdo('type', '--delay', '40', '新しい教材.md');
  await pause(300);
  await xdo('key', 'Return');
  await s.waitFor('return document.getElementById("dirtyState").textContent === "保存済み"', 20000);

  const target = path.join(dir, '新しい教材.md');
  assert.deepEqual(await readFile(target), Buffer.from('# lesson'));
  assert.equal(await read(s, 'notice'), '新しい教材.md を保存しました。');
  assert.equal(await read(s, 'fileName'), '新しい教材.md');
  assert.equal(await read(s, 'compactFileName'), '新しい教材.md');
  assert.equal(await s.execute('return document.title'), 'Velnor');

  await focusMain(s);
  await s.execute(() => document.getElementById('editor').focus());
  await xdo('type', '--delay', '30', '!');
  await s.waitFor('return document.getElementById("dirtyState").textContent === "未保存"');
  await xdo('key', '--clearmodifiers', 'ctrl+s');
  await s.waitFor('return document.getElementById("dirtyState").textContent === "保存済み"', 20000);
  assert.deepEqual(await readFile(target), Buffer.from('# lesson!'));
  assert.equal(await read(s, 'notice'), '新しい教材.md を保存しました。');
  assert.equal(await h.findWindow(x.display, { name: '^名前を付けて保存$', timeoutMs: 0 }), null);
});

test('Shift_JIS save: every character the decoder gives is written back as itself; only the user-defined area is asked about', async () => {
  const file = path.join(dir, 'all.txt');
  await writeFile(file, Buffer.from([0x82, 0xa0, 0x0d, 0x0a]));
  const s = await session([file]);
  await s.waitFor('return document.getElementById("fileName").textContent === "all.txt"');
  assert.equal(await read(s, 'encodingSelect'), 'Shift-JIS');
  // the typed forms first, then every character the web view's decoder
  // gives for a one- or two-byte sequence, 64 to a line
  const counts = await s.execute(() => {
    const decoder = new TextDecoder('shift_jis');
    const chars = [];
    let userDefined = 0;
    const take = (bytes) => {
      const ch = decoder.decode(Uint8Array.from(bytes));
      if (ch === '\ufffd' || [...ch].length !== 1) return;
      chars.push(ch);
      if (bytes.length === 2 && bytes[0] >= 0xf0 && bytes[0] <= 0xf9) userDefined += 1;
    };
    for (let b = 0; b < 256; b++) if (b !== 0x0a && b !== 0x0d) take([b]);
    for (let lead = 0x81; lead <= 0xfc; lead++) for (let trail = 0x40; trail <= 0xfc; trail++) take([lead, trail]);
    const lines = ['〜—¢£‖−¬'];
    for (let i = 0; i < chars.length; i += 64) lines.push(chars.slice(i, i + 64).join(''));
    window.__sweep = lines.join('\n');
    const editor = document.getElementById('editor');
    editor.value = window.__sweep;
    editor.dispatchEvent(new Event('input', { bubbles: true }));
    return { chars: chars.length, userDefined };
  });
  assert.equal(counts.userDefined, 1880);

  await focusMain(s);
  await xdo('key', '--clearmodifiers', 'ctrl+s');
  let question;
  for (let i = 0; i < 100 && !question; i++) {
    try { question = await s.command('GET', '/alert/text'); } catch { await h.sleep(100); }
  }
  assert.ok(question, 'the loss question is asked');
  assert.match(question, /^Shift-JIS で保存できない文字が 1880 文字あります。\n例: \ue000 \(U\+E000\)、\ue001 \(U\+E001\)、/);
  await s.command('POST', '/alert/accept', {});
  await s.waitFor('return document.getElementById("notice").textContent === "all.txt を保存しました。"');

  const bytes = await readFile(file);
  // 〜 — ¢ £ ‖ − ¬ as their JIS characters, then CR LF
  assert.deepEqual([...bytes.subarray(0, 16)],
    [0x81, 0x60, 0x81, 0x5c, 0x81, 0x91, 0x81, 0x92, 0x81, 0x61, 0x81, 0x7c, 0x81, 0xca, 0x0d, 0x0a]);
  const differences = await s.execute((written) => {
    const back = new TextDecoder('shift_jis').decode(Uint8Array.from(written)).split('\r\n');
    const sent = window.__sweep.split('\n');
    const wrong = [];
    const asked = [];
    for (let i = 1; i < sent.length; i++) {
      const a = [...sent[i]];
      const b = [...(back[i] ?? '')];
      a.forEach((ch, k) => {
        if (ch === b[k]) return;
        const code = ch.codePointAt(0);
        if (code >= 0xe000 && code <= 0xe757 && b[k] === '?') asked.push(ch);
        else wrong.push(`U+${code.toString(16)} → ${b[k]}`);
      });
      if (a.length !== b.length) wrong.push(`line ${i}: ${a.length} → ${b.length}`);
    }
    return { lines: [sent.length, back.length], wrong: wrong.slice(0, 20), asked: asked.length };
  }, [...bytes]);
  assert.deepEqual(differences, { lines: [differences.lines[0], differences.lines[0]], wrong: [], asked: 1880 });
});
