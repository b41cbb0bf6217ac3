// The editor as a user meets it in the real window: undo and redo, an input
// method's composition in the search fields, find in a long document, the
// keyboard while a dialog is open, the wheel over the preview, the smallest
// window sizes and the window's question boxes. Keys and wheel notches are X
// events (xdotool through XTEST), as a keyboard and a mouse send them.
//
// The compositions come from a small kana input method of the tests
// (tests/support/kana_im.c, a GTK input method module loaded through
// GTK_IM_MODULE_FILE and GTK_IM_MODULE): 変換 turns it on, 無変換 off, letters build
// a reading as marked text, Enter commits its conversion and Escape cancels
// it. Like an IBus engine it answers a moment after the key and passes the
// confirming Enter and the cancelling Escape on, so the page gets key "Enter" /
// "Escape" with isComposing while the composition is open (and keyCode 229
// for the letters).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import * as h from './lib/harness.mjs';
import { xdo as xdoOn } from './lib/xdo.mjs';
import { markUnread, waitUntilRead, focus } from './lib/own-window.mjs';

const Encoding = createRequire(import.meta.url)('encoding-japanese');

const shots = path.join(h.BUILD, 'screenshots');
const LINES = 499;
// line n (1-based) of the document; a few lines carry words to find
function line(n) {
  if (n === 100) return `第${n}行　かなの練習です。`;
  if (n === 60) return `第${n}行　ここに目印ALPHA60があります。`;
  if (n === 200 || n === 480) return `第${n}行　二度目の語NEXTWORDです。`;
  return `第${n}行　本文の行です。`;
}
const DOC = Array.from({ length: LINES }, (_, i) => line(i + 1)).join('\n');
const offsetOfLine = (n) => Array.from({ length: n - 1 }, (_, i) => line(i + 1).length + 1).reduce((a, b) => a + b, 0);

let x;
let profile;
let s;
let win;
let file;

before(async () => {
  x = await h.startXvfb();
  profile = await h.makeProfile();
  file = path.join(profile.root, '授業.md');
  writeFileSync(file, DOC);
  const cache = path.join(profile.root, 'immodules.cache');
  writeFileSync(cache, `"${path.join(h.BUILD, 'test-support', 'im-velnor-kana.so')}"\n"velnor-kana" "Velnor test kana" "velnor" "" "*"\n`);
  s = await h.openSession({ display: x.display, profile, args: [file], env: { GTK_IM_MODULE_FILE: cache, GTK_IM_MODULE: 'velnor-kana' } });
  await s.waitFor('return document.getElementById("fileName").textContent === "授業.md"', 30000);
  win = await h.findWindow(x.display, { pid: await s.programPid() });
  assert.ok(win, 'the window is found');
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await s?.stop();
  await x?.stop();
  await profile?.cleanup();
});

const xdo = (...args) => xdoOn(x.display, ...args);
// two painted frames, so what is read (or shot) is what shows
const frames = () => s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));');

// Until the page has handled every key sent before: Shift is pressed and its
// keyup awaited. Keys reach the page in order, and the test input method
// gives what it still owes before it looks at a later key, so the Shift's
// keyup comes after the effects of all earlier keys.
async function settle() {
  await s.execute(() => {
    window.velnorTestShiftUp = new Promise((resolve) => {
      addEventListener('keyup', function heard(e) {
        if (e.key !== 'Shift') return;
        removeEventListener('keyup', heard, true);
        resolve();
      }, true);
    });
  });
  await xdo('key', 'shift');
  await s.executeAsync(`const done = arguments[0];
    window.velnorTestShiftUp.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`);
}
// keys to the focused window, as a keyboard sends them (XTEST)
const press = async (...names) => { for (const name of names) await xdo('key', '--clearmodifiers', name); };
async function keys(...names) {
  await press(...names);
  await settle();
}
async function typeText(text) {
  await xdo('type', '--delay', '60', text);
  await settle();
}
// polls the page's state until `check` holds for it
async function lookUntil(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = await look();
    if (check(v)) return v;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}: ${JSON.stringify(v)}`);
    await h.sleep(100);
  }
}

async function screenshot(name) {
  await frames();
  const png = await s.command('GET', '/screenshot');
  writeFileSync(path.join(shots, name), Buffer.from(png, 'base64'));
}

// the page's state as the tests compare it
const look = () => s.execute(() => {
  const $ = (id) => document.getElementById(id);
  const shown = (id) => getComputedStyle($(id)).display !== 'none';
  const e = $('editor');
  return {
    value: e.value,
    selection: [e.selectionStart, e.selectionEnd],
    focused: document.activeElement?.id ?? '',
    notice: $('notice').textContent,
    dirty: $('dirtyState').textContent,
    searchRow: shown('searchRow'),
    mode: [...document.querySelectorAll('.mode-tabs .active')].map((b) => b.id).join(),
    grepOpen: $('grepDialog').open,
    printOpen: $('printModeDialog').open,
    grepStatus: $('grepStatus').textContent,
    grepQuery: $('grepQueryInput').value,
    find: $('findInput').value,
    replace: $('replaceInput').value,
  };
});

// A fresh start for each test: the document as loaded, search row closed,
// no dialog, "preview" mode, the focus in the window.
async function reset() {
  await s.execute((text) => {
    for (const d of document.querySelectorAll('dialog[open]')) d.close();
    document.getElementById('searchRow').classList.add('hidden');
    document.getElementById('editPreviewModeButton').click();
    const e = document.getElementById('editor');
    if (e.value !== text) {
      e.value = text;
      e.dispatchEvent(new Event('input'));
    }
    e.focus();
    e.setSelectionRange(0, 0);
    e.scrollTop = 0;
    document.getElementById('previewPane').scrollTop = 0;
  }, DOC);
  await focus(x.display, win);
  // the input method off (its own key, never seen by the page)
  await keys('Muhenkan');
}

const focusField = (id) => s.execute((i) => {
  const el = document.getElementById(i);
  el.focus();
  if (typeof el.setSelectionRange === 'function') el.setSelectionRange(el.value.length, el.value.length);
}, id);
const valueOf = (id) => s.execute((i) => document.getElementById(i).value, id);

test('Ctrl+Z undoes typing and Ctrl+Shift+Z / Ctrl+Y redo it, in the editor and in the text fields', async () => {
  await reset();
  const rows = [
    { id: 'editor', before: DOC, open: async () => focusField('editor') },
    { id: 'findInput', before: '', open: async () => { await keys('ctrl+f'); } },
    { id: 'replaceInput', before: '', open: async () => { await keys('ctrl+h'); } },
    { id: 'grepQueryInput', before: '', open: async () => { await keys('ctrl+shift+f'); } },
  ];
  for (const row of rows) {
    await reset();
    await row.open();
    await focusField(row.id);
    await typeText('abc');
    const typed = await valueOf(row.id);
    assert.notEqual(typed, row.before, `${row.id}: typing changed the field`);
    for (const redo of ['ctrl+shift+z', 'ctrl+y']) {
      await keys('ctrl+z');
      assert.equal(await valueOf(row.id), row.before, `${row.id}: Ctrl+Z takes the typing back`);
      await keys(redo);
      assert.equal(await valueOf(row.id), typed, `${row.id}: ${redo} puts it back again`);
    }
    if (row.id === 'editor') {
      // the document follows the editor both ways
      assert.equal((await look()).dirty, '未保存');
      await keys('ctrl+z');
      const v = await look();
      assert.deepEqual([v.value, v.dirty], [DOC, '保存済み']);
    }
  }
});

test('a replace and a replace-all are taken back by Ctrl+Z in the editor and put back by Ctrl+Shift+Z', async () => {
  const once = DOC.replace('ALPHA60', 'BETA');
  const every = DOC.replaceAll('NEXTWORD', 'X');
  for (const row of [
    // Tab, Tab from 置換: 次へ, then 置換; the first press finds, the second replaces
    { name: 'replace', after: once, query: 'ALPHA60', press: ['Tab', 'Tab', 'Return', 'Return'] },
    // Tab × 3: 次へ, 置換, すべて置換
    { name: 'replace-all', after: every, query: 'NEXTWORD', press: ['Tab', 'Tab', 'Tab', 'Return'] },
  ]) {
    await reset();
    await keys('ctrl+f', 'ctrl+a');
    await typeText(row.query);
    await keys('ctrl+h');
    await typeText(row.name === 'replace' ? 'BETA' : 'X');
    await keys(...row.press);
    assert.equal((await look()).value, row.after, `${row.name}: done`);
    await focusField('editor');
    await keys('ctrl+z');
    let v = await look();
    assert.deepEqual([v.value === DOC, v.dirty], [true, '保存済み'], `${row.name}: Ctrl+Z takes it back`);
    await keys('ctrl+shift+z');
    v = await look();
    assert.deepEqual([v.value === row.after, v.dirty], [true, '未保存'], `${row.name}: Ctrl+Shift+Z puts it back`);
  }
});

test('a composition confirmed or cancelled in either search field runs nothing and leaves the document alone', async () => {
  // "kana" reads かな, which the document holds (line 100): a find run by the
  // confirming Enter would select it in the editor, where the committed 仮名
  // would then land; a folder search would write its status (no folder is set)
  const ran = (a, b) => a.notice !== b.notice || a.selection.join() !== b.selection.join() || a.grepStatus !== b.grepStatus;
  for (const [field, open] of [['findInput', 'ctrl+f'], ['grepQueryInput', 'ctrl+shift+f']]) {
    await reset();
    await keys(open);
    let start = await look();
    assert.equal(start.focused, field);
    await keys('Henkan');
    await typeText('kana');
    assert.equal(await valueOf(field), 'かな', `${field}: the reading shows as marked text`);
    await keys('Return');
    let v = await look();
    assert.equal(await valueOf(field), '仮名', `${field}: the conversion is committed to the field`);
    assert.equal(v.focused, field);
    assert.equal(ran(v, start), false, `${field}: the confirming Enter ran nothing`);
    assert.deepEqual([v.value, v.dirty], [DOC, '保存済み']);
    // with the input method off, an Enter of its own does run it
    await keys('Muhenkan');
    await s.execute((id) => { document.getElementById(id).value = 'かな'; }, field);
    await keys('Return');
    await lookUntil((seen) => ran(seen, start), `${field}: a plain Enter to run it`);
    // the Escape that cancels a conversion keeps the search row and the dialog
    start = await look();
    await keys('Henkan');
    await typeText('ki');
    await keys('Escape');
    v = await look();
    assert.deepEqual([v.searchRow, v.grepOpen, v.focused], [field === 'findInput', field === 'grepQueryInput', field]);
    assert.equal(ran(v, start), false, `${field}: the cancelling Escape ran nothing`);
    assert.deepEqual([v.value, v.dirty], [DOC, '保存済み']);
  }
});

// Where the match's line sits in the editor. The line pitch is taken from the
// editor's own layout (WebKit lays 1.7 × 16 px out as 27 px lines, not 27.2):
// the document has no wrapped lines, so it is the content height per line.
const placement = () => s.execute(() => {
  const e = document.getElementById('editor');
  const st = getComputedStyle(e);
  const pad = parseFloat(st.paddingTop);
  const lines = e.value.split('\n').length;
  const pitch = (e.scrollHeight - pad - parseFloat(st.paddingBottom)) / lines;
  const before = e.value.slice(0, e.selectionStart).split('\n').length - 1;
  const lineTop = pad + before * pitch;
  const mark = document.querySelector('.editor-match:not([hidden]) .editor-match-box');
  const er = e.getBoundingClientRect();
  return {
    pitch,
    offCentre: lineTop + pitch / 2 - e.scrollTop - e.clientHeight / 2,
    atBottom: Math.abs(e.scrollTop - (e.scrollHeight - e.clientHeight)) <= 1,
    // the mark in the same content coordinates, and the line it should lie on
    mark: mark ? mark.getBoundingClientRect().top - er.top - e.clientTop + e.scrollTop : null,
    lineTop,
  };
});

test('find brings the match to the middle of the editor; Enter again finds the next; no key changes the document', async () => {
  await reset();
  await keys('ctrl+f');
  await typeText('ALPHA60');
  await keys('Return');
  let v = await look();
  const at60 = offsetOfLine(60) + line(60).indexOf('ALPHA60');
  assert.deepEqual(v.selection, [at60, at60 + 7]);
  assert.equal(v.focused, 'findInput', 'the focus stays in the find field');
  let p = await placement();
  assert.ok(p.pitch > 25, `a line is ${p.pitch} px high`);
  assert.ok(Math.abs(p.offCentre) <= p.pitch / 2, `line 60 in the middle: ${JSON.stringify(p)}`);
  assert.ok(p.mark !== null && p.mark >= p.lineTop - 1 && p.mark < p.lineTop + p.pitch, `the mark lies on the match: ${JSON.stringify(p)}`);
  await screenshot('window-find-line60.png');

  // Enter, Enter: line 200, then line 480, the field keeping the focus
  await s.execute(() => { document.getElementById('findInput').select(); });
  await typeText('NEXTWORD');
  await keys('Return');
  v = await look();
  const at200 = offsetOfLine(200) + line(200).indexOf('NEXTWORD');
  assert.deepEqual([v.selection, v.focused], [[at200, at200 + 8], 'findInput']);
  await keys('Return');
  v = await look();
  const at480 = offsetOfLine(480) + line(480).indexOf('NEXTWORD');
  assert.deepEqual([v.selection, v.focused, v.notice], [[at480, at480 + 8], 'findInput', '見つかりました: NEXTWORD']);
  p = await placement();
  assert.ok(Math.abs(p.offCentre) <= p.pitch / 2 || p.atBottom, `line 480 in the middle: ${JSON.stringify(p)}`);
  await screenshot('window-find-line480.png');
  // F3 and the 次へ button go on the same way; the third find wraps to line 200
  await keys('F3');
  assert.deepEqual((await look()).selection, [at200, at200 + 8]);
  assert.deepEqual([(await look()).value, (await look()).dirty], [DOC, '保存済み'], 'no key of the sequence changed the document');
});

test('replace and opening a folder-search hit place their range the same way', async () => {
  await reset();
  await keys('ctrl+f', 'ctrl+a');
  await typeText('ALPHA60');
  await keys('Return', 'ctrl+h');
  await typeText('BETA');
  // Tab, Tab: 次へ, then 置換, pressed with Enter
  await keys('Tab', 'Tab', 'Return');
  let v = await look();
  const at60 = offsetOfLine(60) + line(60).indexOf('ALPHA60');
  assert.deepEqual([v.selection, v.focused, v.notice, v.dirty], [[at60, at60 + 4], 'replaceButton', '1件置換しました。', '未保存']);
  assert.equal(v.value, DOC.replace('ALPHA60', 'BETA'));
  let p = await placement();
  assert.ok(Math.abs(p.offCentre) <= p.pitch / 2, `replaced line in the middle: ${JSON.stringify(p)}`);
  assert.ok(p.mark !== null && p.mark >= p.lineTop - 1 && p.mark < p.lineTop + p.pitch, JSON.stringify(p));

  await reset();
  await s.execute((folder) => {
    const input = document.getElementById('folderInput');
    input.value = folder;
    input.dispatchEvent(new Event('change'));
  }, profile.root);
  await keys('ctrl+shift+f');
  await typeText('NEXTWORD');
  await keys('Return');
  await s.waitFor('return document.getElementById("grepStatus").textContent === "2件見つかりました。"', 15000);
  const hit = await s.execute(() => {
    const r = document.querySelectorAll('#grepResults .grep-result')[1].getBoundingClientRect();
    return { x: Math.round(r.x + 40), y: Math.round(r.y + r.height / 2) };
  });
  await xdo('mousemove', hit.x, hit.y);
  await xdo('click', 1);
  await s.waitFor('return !document.getElementById("grepDialog").open && /480行を開きました/.test(document.getElementById("notice").textContent)', 15000);
  v = await look();
  const at480 = offsetOfLine(480) + line(480).indexOf('NEXTWORD');
  assert.deepEqual([v.selection, v.focused], [[at480, at480 + 8], 'editor']);
  p = await placement();
  assert.ok(Math.abs(p.offCentre) <= p.pitch / 2 || p.atBottom, `the hit's line in the middle: ${JSON.stringify(p)}`);
});

test('an open dialog owns the keyboard: shortcuts do nothing behind it and Escape closes it first', async () => {
  const rows = [
    { name: 'print dialog', open: 'ctrl+p', isOpen: (v) => v.printOpen },
    { name: 'folder-search dialog', open: 'ctrl+shift+f', isOpen: (v) => v.grepOpen, focused: 'grepQueryInput' },
  ];
  for (const row of rows) {
    await reset();
    await keys('ctrl+f');
    await typeText('q');
    await keys(row.open);
    let v = await look();
    assert.equal(row.isOpen(v), true, `${row.name} opens`);
    if (row.focused) assert.equal(v.focused, row.focused);
    const behind = { searchRow: v.searchRow, mode: v.mode, find: v.find };
    for (const key of ['ctrl+f', 'ctrl+h', 'ctrl+shift+h', 'ctrl+e']) {
      await keys(key);
      v = await look();
      assert.equal(row.isOpen(v), true, `${row.name}: ${key} leaves it open`);
      assert.deepEqual({ searchRow: v.searchRow, mode: v.mode, find: v.find }, behind, `${row.name}: ${key} changes nothing behind it`);
    }
    await keys('Escape');
    v = await look();
    assert.equal(row.isOpen(v), false, `${row.name}: the first Escape closes it`);
    assert.equal(v.searchRow, true, `${row.name}: the search row behind it stays`);
    await keys('Escape');
    assert.equal((await look()).searchRow, false, 'the next Escape closes the search row');
  }
});

test('wheel notches over the preview: the editor ends where the preview ends, in proportion', async () => {
  await reset();
  const pane = await s.execute(() => {
    const r = document.getElementById('previewPane').getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  });
  const ratios = () => s.execute(() => {
    const p = document.getElementById('previewPane');
    const e = document.getElementById('editor');
    const editorMax = e.scrollHeight - e.clientHeight;
    const inProportion = (p.scrollTop / (p.scrollHeight - p.clientHeight)) * editorMax;
    return { top: p.scrollTop, editor: e.scrollTop, inProportion };
  });
  await xdo('mousemove', pane.x, pane.y);
  for (const [button, notches] of [[5, 4], [4, 2]]) {
    const start = await ratios();
    // notches a hand's pace apart
    await xdo('click', '--repeat', notches, '--delay', 40, button);
    // until the preview has moved, and then come to rest: the same place on three reads in a row
    let r = start;
    for (const deadline = Date.now() + 15000; r.top === start.top && Date.now() < deadline;) {
      await frames();
      r = await ratios();
    }
    for (let still = 0, deadline = Date.now() + 15000; still < 3 && Date.now() < deadline;) {
      await frames();
      const next = await ratios();
      still = next.top === r.top && next.editor === r.editor ? still + 1 : 0;
      r = next;
    }
    assert.ok(r.top > 0, 'the preview scrolled');
    // a notch behind is tens of pixels here
    assert.ok(Math.abs(r.editor - r.inProportion) <= 2, `after ${notches} notches (button ${button}): ${JSON.stringify(r)}`);
  }
});

test('at 900 × 560 and 920 × 760 with the panel and the search row open the panes stay usable and the page never scrolls', async () => {
  for (const [width, height] of [[900, 560], [920, 760]]) {
    await reset();
    await s.setWindowRect({ width, height });
    await s.waitFor(`return innerWidth === ${width} && innerHeight === ${height}`, 10000);
    await s.execute(() => {
      if (document.getElementById('controlPanel').classList.contains('hidden')) document.getElementById('toggleControlsButton').click();
    });
    await keys('ctrl+f');
    await typeText('ALPHA60');
    await keys('Return');
    const m = await s.execute(() => {
      const box = (sel) => document.querySelector(sel).getBoundingClientRect();
      return {
        size: [innerWidth, innerHeight],
        pageScroll: [document.scrollingElement.scrollTop, document.scrollingElement.scrollHeight],
        barTop: box('.compactbar').top,
        editorPane: box('.editor-pane').height,
        editor: box('#editor').height,
        preview: box('#previewPane').height,
        previewBottom: box('#previewPane').bottom,
        searchRow: box('#searchRow').height,
      };
    });
    assert.deepEqual(m.size, [width, height]);
    assert.deepEqual([m.pageScroll, m.barTop], [[0, height], 0], `the page does not scroll: ${JSON.stringify(m)}`);
    assert.ok(m.editorPane >= 200 && m.preview >= 200, `usable panes: ${JSON.stringify(m)}`);
    assert.ok(m.previewBottom <= height + 0.5);
    await screenshot(`window-${width}x${height}-panel-search.png`);
    // 読む: the viewer ends at the window's bottom edge
    await keys('ctrl+e');
    const viewer = await s.execute(() => [document.getElementById('viewerMode').getBoundingClientRect().bottom,
      document.scrollingElement.scrollTop]);
    assert.deepEqual(viewer, [height, 0]);
    await s.execute(() => document.getElementById('toggleControlsButton').click());
  }
  await s.setWindowRect({ width: 1180, height: 760 });
});

// Without --automation: a WebDriver session answers the page's prompts itself,
// so the window's own question box shows only in a window a user runs. The
// program is driven by keys and clicks alone, its page read through the
// inspector, and the file on disk tells what the answer was.
test('the save question is a GTK box titled "Velnor" whose default answer is キャンセル', async () => {
  await s.stop();
  const own = await h.makeProfile();
  const sjis = (text) => Buffer.from(Encoding.convert(Encoding.stringToCode(text), { to: 'SJIS', from: 'UNICODE' }));
  const doc = path.join(own.root, 'プリント.txt');
  writeFileSync(doc, sjis('元の文\r\n'));
  markUnread(doc);
  const prog = await h.startProgram({ display: x.display, profile: own, args: [doc], probe: true });
  try {
    const main = await prog.windowId();
    assert.ok(main, 'the program window appears');
    // the page listens once it has asked for its start-up document
    await waitUntilRead(doc);
    await focus(x.display, main);
    // Ctrl+E shows the editor, Ctrl+Home focuses it (the page's key for the
    // document's top), Ctrl+End takes the caret to the end; ✅ has no Shift_JIS code
    const page = await prog.page();
    await press('ctrl+e', 'ctrl+Home', 'ctrl+End');
    await page.waitFor(`(() => { const e = document.getElementById('editor');
      return document.activeElement === e && e.selectionStart === e.value.length; })()`, 'the caret at the end of the editor');
    await xdo('type', '✅');
    await page.waitFor(`document.getElementById('editor').value.endsWith('✅')`, 'the typed letter in the editor');
    const question = async () => {
      await focus(x.display, main);
      await press('ctrl+s');
      const deadline = Date.now() + 10000;
      for (;;) {
        const r = await h.xtool(x.display, 'xdotool', ['search', '--onlyvisible', '--pid', String(prog.pid), '--name', '.*']);
        for (const id of r.stdout.split('\n').map(Number).filter((w) => w && w !== main)) {
          const name = (await h.xtool(x.display, 'xdotool', ['getwindowname', String(id)])).stdout.trim();
          if (name === 'Velnor') return id;
        }
        if (Date.now() > deadline) return null;
        await h.sleep(100);
      }
    };
    // There is no window manager here to focus a new window: the test does it.
    const answer = async (box, ...names) => {
      assert.ok(box, 'a window titled "Velnor" besides the main one');
      await focus(x.display, box);
      await press(...names);
      let gone = false;
      for (let i = 0; i < 50 && !gone; i += 1) {
        const visible = await h.xtool(x.display, 'xdotool', ['search', '--onlyvisible', '--name', '^Velnor$']);
        gone = !visible.stdout.split('\n').map(Number).includes(box);
        if (!gone) await h.sleep(100);
      }
      assert.ok(gone, 'the box closes on its answer');
    };
    const box = await question();
    await h.xtool(x.display, 'import', ['-window', 'root', path.join(shots, 'window-save-question.png')]);
    // a reflexive Enter answers キャンセル, and so does Escape: nothing is written
    await answer(box, 'Return');
    assert.deepEqual(readFileSync(doc), sjis('元の文\r\n'));
    await answer(await question(), 'Escape');
    assert.deepEqual(readFileSync(doc), sjis('元の文\r\n'));
    // Tab goes to OK: the save goes ahead with "?" for the lost character
    await answer(await question(), 'Tab', 'Return');
    const deadline = Date.now() + 30000;
    while (readFileSync(doc).length === sjis('元の文\r\n').length && Date.now() < deadline) await h.sleep(100);
    assert.deepEqual(readFileSync(doc), sjis('元の文\r\n?'));
  } finally {
    await prog.kill();
    await own.cleanup();
  }
});
