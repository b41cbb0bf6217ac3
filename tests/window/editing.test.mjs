// Editing as a teacher meets it in the real window, with real keys and clicks
// (xdotool): the steps that Ctrl+Z takes back, a double-click in the viewer
// landing on its line in long documents, folder-search hits in files whose
// lines end in CR, the caret after replace-all, and the question before
// unsaved work is lost when the window closes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import * as h from './lib/harness.mjs';
import { xdo as xdoOn } from './lib/xdo.mjs';
import { markUnread, waitUntilRead, findBox, answerBox, endWithin, focus } from './lib/own-window.mjs';

const Encoding = createRequire(import.meta.url)('encoding-japanese');

// 2,200 lines in paragraphs of four lines, a blank line after each; some
// lines long enough to wrap in the editor
const LINES = 2200;
const lineText = (i) => (i % 5 === 4 ? '' : `第${i}行　${i % 7 === 0 ? '長い行の本文です。'.repeat(12) : '本文です。'}`);
const LONG = Array.from({ length: LINES }, (_, i) => lineText(i));

let x;
let profile;
let s;
let win;
let lfFile;

before(async () => {
  x = await h.startXvfb();
  profile = await h.makeProfile();
  lfFile = path.join(profile.root, '長い文書.md');
  writeFileSync(lfFile, LONG.join('\n'));
  const cache = path.join(profile.root, 'immodules.cache');
  writeFileSync(cache, `"${path.join(h.BUILD, 'test-support', 'im-velnor-kana.so')}"\n"velnor-kana" "Velnor test kana" "velnor" "" "*"\n`);
  s = await h.openSession({ display: x.display, profile, args: [lfFile], env: { GTK_IM_MODULE_FILE: cache, GTK_IM_MODULE: 'velnor-kana' } });
  await s.waitFor('return document.getElementById("fileName").textContent === "長い文書.md"', 30000);
  win = await h.findWindow(x.display, { pid: await s.programPid() });
  assert.ok(win, 'the window is found');
});

after(async () => {
  await s?.stop();
  await x?.stop();
  await profile?.cleanup();
});

const xdo = (...args) => xdoOn(x.display, ...args);
const keys = async (...names) => {
  for (const name of names) await xdo('key', '--clearmodifiers', name);
};
const typeText = (text) => xdo('type', '--delay', '60', text);
const focusWindow = () => xdo('windowfocus', '--sync', win);

const editorState = () => s.execute(() => {
  const e = document.getElementById('editor');
  return { value: e.documentText, selection: e.documentSelection, notice: document.getElementById('notice').textContent };
});
// Keys reach the page after a trip through the window system: wait until the
// editor shows what is expected (or time out and show what it holds).
async function editorReaches(check, what, timeoutMs = 8000) {
  const deadline = Date.now() + timeoutMs;
  let v;
  for (;;) {
    v = await editorState();
    if (check(v)) return v;
    if (Date.now() > deadline) assert.fail(`${what}: ${JSON.stringify({ ...v, value: v.value.slice(0, 200) })}`);
    await h.sleep(50);
  }
}
const valueIs = (text, what) => editorReaches((v) => v.value === text, `${what}: expected ${JSON.stringify(text)}`);

// Opens a document as if dropped on the page (the page's own drop handling;
// the window refuses drops from other programs).
const dropDocument = (name, text) => s.execute((n, t) => {
  const data = new DataTransfer();
  data.items.add(new File([t], n));
  document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
}, name, text);

test('a double-click in the viewer puts the caret on its line and the paragraph before it at the top of the editor', async () => {
  for (const [ending, name] of [['\n', '長い文書.md'], ['\r\n', '長い文書CRLF.md']]) {
    if (ending === '\r\n') {
      await dropDocument(name, LONG.join(ending));
      await s.waitFor(`return document.getElementById("fileName").textContent === ${JSON.stringify(name)}`);
    }
    for (const line of [50, 500, 2000]) {
      // from the viewer, with the block in view
      await s.execute((n) => {
        document.getElementById('viewerModeButton').click();
        // the notice of the last double-click must not count for this one
        document.getElementById('notice').textContent = '';
        document.querySelector(`#viewer [data-source-line="${n}"]`).scrollIntoView({ block: 'center' });
      }, line);
      // blocks that come into view are laid out at their real heights in the
      // next frames: the block's place is read once they are
      let spot = null;
      for (let settled = 0, tries = 0; settled < 3 && tries < 100; tries += 1) {
        await s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
        const now = await s.execute((n) => {
          const r = document.querySelector(`#viewer [data-source-line="${n}"]`).getBoundingClientRect();
          return { x: Math.round(r.x + 30), y: Math.round(r.y + 8) };
        }, line);
        settled = spot && now.x === spot.x && now.y === spot.y ? settled + 1 : 0;
        spot = now;
      }
      // A double-click now and then reaches the page as two single clicks
      // (seen once in a fresh clone). XTEST clicks get their time when the X
      // server takes them, so on a busy machine the two can land further
      // apart than GTK's double-click time, which a hand's clicks, stamped by
      // the device, do not. As a user would, the test double-clicks again.
      const opened = 'return document.getElementById("notice").textContent === "ビューアで選んだ付近を編集画面で開きました。"';
      for (let attempt = 1; ; attempt += 1) {
        await focusWindow();
        await xdo('mousemove', spot.x, spot.y);
        await xdo('click', '--repeat', '2', '--delay', '80', 1);
        const ok = await s.waitFor(opened, 5000).then(() => true, () => false);
        if (ok) break;
        assert.ok(attempt < 3, `three double-clicks at line ${line} opened nothing`);
      }
      // the placing is done again a frame later and after a timer
      await s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(() => done()), 20));');
      const m = await s.execute((n) => {
        const e = document.getElementById('editor');
        const st = getComputedStyle(e);
        // the field's own padding: its top one also stands for the text
        // before the stretch of a long document that the field holds
        const pad = parseFloat(st.paddingLeft);
        const text = e.documentText;
        const [start, end] = e.documentSelection;
        const firstLine = text.slice(0, start - e.selectionStart).split('\n').length - 1;
        // and then the box around it scrolls, the field standing as far down
        // as the text before the stretch would reach
        const view = e.parentElement.classList.contains('windowed') ? e.parentElement : e;
        const below = view === e ? 0 : e.offsetTop;
        // the caret's and the paragraph's lines, where the editor shows them:
        // measured by putting the caret there and reading its box would move
        // the editor, so a copy of the editor's text lays them out
        const copy = document.createElement('div');
        for (const k of ['fontFamily', 'fontSize', 'lineHeight', 'whiteSpace', 'wordBreak', 'overflowWrap', 'paddingLeft', 'paddingRight', 'paddingTop', 'tabSize', 'letterSpacing']) copy.style[k] = st[k];
        Object.assign(copy.style, { position: 'absolute', visibility: 'hidden', width: `${e.clientWidth}px`, boxSizing: 'border-box', left: '0', top: '0' });
        document.body.appendChild(copy);
        const lines = e.value.split('\n');
        const topOf = (k) => {
          const mark = document.createElement('span');
          mark.textContent = '\u200b';
          const i = k - firstLine;
          copy.replaceChildren(lines.slice(0, i).join('\n') + (i > 0 ? '\n' : ''), mark);
          return below + mark.getBoundingClientRect().top - copy.getBoundingClientRect().top;
        };
        const caretLine = text.slice(0, start).split('\n').length - 1;
        const paragraph = n - 6;
        const result = {
          mode: document.querySelector('.mode-tabs .active')?.id,
          caretLine,
          collapsed: start === end,
          scrollTop: view.scrollTop,
          clientHeight: view.clientHeight,
          pitch: parseFloat(st.lineHeight),
          paragraphTop: topOf(paragraph) - pad,
          caretTop: topOf(n) - pad,
          caretBottom: topOf(n) + parseFloat(st.lineHeight),
        };
        copy.remove();
        return result;
      }, line);
      const what = `${JSON.stringify(ending)} line ${line}: ${JSON.stringify(m)}`;
      assert.deepEqual([m.mode, m.caretLine, m.collapsed], ['editPreviewModeButton', line, true], what);
      // the paragraph before (first line n - 6: four lines and a blank above) at the top, within a line
      assert.ok(Math.abs(m.paragraphTop - m.scrollTop) <= m.pitch, `paragraph at the top: ${what}`);
      assert.ok(m.caretTop >= m.scrollTop && m.caretBottom <= m.scrollTop + m.clientHeight, `caret line on screen: ${what}`);
    }
  }
});

// The editor of a long document holds a stretch of it around the view: the
// wheel carries the view past that stretch, and what is typed there, at the
// end and taken back lands in the whole text.
test('in a long document the wheel reaches far lines; typing there and at the end edits the whole text, and Ctrl+Z takes it back', async () => {
  const text = LONG.join('\n');
  await dropDocument('ホイール.md', text);
  await s.waitFor('return document.getElementById("fileName").textContent === "ホイール.md"');
  await s.execute(() => {
    document.getElementById('editPreviewModeButton').click();
    document.getElementById('editor').focus();
  });
  const view = `const e = document.getElementById('editor');
    const v = e.parentElement.classList.contains('windowed') ? e.parentElement : e;`;
  const box = await s.execute(`${view} const r = v.getBoundingClientRect();
    return { x: Math.round(r.x + 80), y: Math.round(r.y + r.height / 2), height: v.clientHeight, windowed: v !== e };`);
  assert.ok(box.windowed, 'a long document\'s field holds a stretch of it');
  await focusWindow();
  await xdo('mousemove', box.x, box.y);
  await xdo('click', '--repeat', '300', '--delay', '4', 5);
  // the wheel's scrolling is animated: the view has come to rest when its
  // place is the same over three looks a frame apart
  let top = -1;
  for (let still = 0; still < 3;) {
    await s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    const now = await s.execute(`${view} return v.scrollTop;`);
    still = now === top ? still + 1 : 0;
    top = now;
  }
  await xdo('click', 1);
  const at = await editorReaches((v) => v.selection[0] > 0, 'the click puts the caret');
  const line = text.slice(0, at.selection[0]).split('\n').length - 1;
  assert.ok(line > 700, `the wheel reached line ${line}, past the field's first stretch`);
  await typeText('XYZ');
  await valueIs(text.slice(0, at.selection[0]) + 'XYZ' + text.slice(at.selection[0]), 'typed at the clicked line');
  // line breaks past the bottom of the view: the box scrolls along with the caret
  const scrolled = await s.execute(`${view} return v.scrollTop;`);
  const pitch = await s.execute(() => parseFloat(getComputedStyle(document.getElementById('editor')).lineHeight));
  const breaks = Math.ceil(box.height / pitch) + 5;
  for (let i = 0; i < breaks; i += 1) await keys('Return');
  const typed = text.slice(0, at.selection[0]) + 'XYZ' + '\n'.repeat(breaks) + text.slice(at.selection[0]);
  await valueIs(typed, 'the line breaks');
  const followed = await s.execute(`${view} return v.scrollTop;`);
  assert.ok(followed - scrolled > (breaks - box.height / pitch / 2 - 2) * pitch,
    `the view followed the caret down ${breaks} lines: ${scrolled} → ${followed}`);
  await keys('ctrl+End');
  await typeText('END');
  await valueIs(`${typed}END`, 'typed at the end');
  await keys('ctrl+z');
  await valueIs(typed, 'the first Ctrl+Z takes back the end');
  // each line break ends a step: the first with the letters before it
  for (let i = 1; i < breaks; i += 1) await keys('ctrl+z');
  await valueIs(text.slice(0, at.selection[0]) + 'XYZ\n' + text.slice(at.selection[0]), 'all but the first break');
  await keys('ctrl+z');
  await valueIs(text, 'and the letters with the first');
});

test('a folder-search hit in a file with lone CR or mixed line ends selects exactly the match', async () => {
  const folder = path.join(profile.root, 'hits');
  mkdirSync(folder, { recursive: true });
  const files = {
    'cr.txt': 'first apple\rsecond needle\rthird apple\r',
    'mixed.txt': 'first apple\r\nsecond apple\rthird needle here\nfourth\r\n',
  };
  for (const [name, text] of Object.entries(files)) writeFileSync(path.join(folder, name), text);
  await s.execute((f) => {
    document.getElementById('editPreviewModeButton').click();
    const input = document.getElementById('folderInput');
    input.value = f;
    input.dispatchEvent(new Event('change'));
  }, realpathSync(folder));
  for (const name of Object.keys(files)) {
    await focusWindow();
    await keys('ctrl+shift+f');
    await s.waitFor('return document.getElementById("grepDialog").open && document.activeElement.id === "grepQueryInput"');
    await s.execute(() => { document.getElementById('grepQueryInput').value = 'needle'; });
    await keys('Return');
    await s.waitFor('return document.getElementById("grepStatus").textContent === "2件見つかりました。"', 15000);
    const spot = await s.execute((n) => {
      const button = [...document.querySelectorAll('#grepResults .grep-result')].find((b) => b.textContent.startsWith(n));
      const r = button.getBoundingClientRect();
      return { x: Math.round(r.x + 40), y: Math.round(r.y + r.height / 2) };
    }, name);
    await xdo('mousemove', spot.x, spot.y);
    await xdo('click', 1);
    const v = await editorReaches((e) => /行を開きました/.test(e.notice) && e.notice.startsWith(name), `${name} opens`);
    assert.equal(v.value.slice(...v.selection), 'needle', `${name}: ${JSON.stringify(v)}`);
  }
});

test('after replace-all the caret is at the end: the next find selects the first match, and Ctrl+Z takes it all back', async () => {
  const text = 'abc abc zzz abc-tail';
  await s.execute((t) => {
    document.getElementById('editPreviewModeButton').click();
    const e = document.getElementById('editor');
    e.value = t;
    e.dispatchEvent(new Event('input'));
    e.focus();
    e.setSelectionRange(0, 0);
  }, text);
  await focusWindow();
  await keys('ctrl+f', 'ctrl+a');
  await typeText('zzz');
  await keys('ctrl+h', 'ctrl+a');
  await typeText('yyy');
  // Tab × 3 from 置換: 次へ, 置換, すべて置換
  await keys('Tab', 'Tab', 'Tab', 'Return');
  let v = await valueIs('abc abc yyy abc-tail', 'replace-all');
  assert.deepEqual(v.selection, [text.length, text.length], 'the caret at the end of the text');
  // the query set by script: typing it would be the last step Ctrl+Z takes back
  await s.execute(() => {
    const f = document.getElementById('findInput');
    f.value = 'abc';
    f.focus();
  });
  await keys('Return');
  v = await editorReaches((e) => e.notice === '見つかりました: abc', 'find after replace-all');
  assert.deepEqual(v.selection, [0, 3]);
  await s.execute(() => document.getElementById('editor').focus());
  await keys('ctrl+z');
  await valueIs(text, 'one Ctrl+Z takes the replace-all back');
  await keys('ctrl+y');
  await valueIs('abc abc yyy abc-tail', 'Ctrl+Y puts it back');
});

test('Ctrl+Z and Ctrl+Y in the find field take back and redo its own typing, not the document\'s', async () => {
  const before = (await editorState()).value;
  await s.execute(() => {
    document.getElementById('searchRow').classList.remove('hidden');
    const f = document.getElementById('findInput');
    f.value = '';
    f.focus();
  });
  await focusWindow();
  await typeText('abc');
  const field = (text, what) => s.waitFor(`return document.getElementById('findInput').value === ${JSON.stringify(text)}`, 8000)
    .catch(async () => assert.fail(`${what}: the field reads ${JSON.stringify(await s.execute(() => document.getElementById('findInput').value))}`));
  await field('abc', 'typed');
  await keys('ctrl+z');
  await field('', 'Ctrl+Z');
  await keys('ctrl+y');
  await field('abc', 'Ctrl+Y');
  assert.equal((await editorState()).value, before, 'the document is untouched');
  await s.execute(() => document.getElementById('searchRow').classList.add('hidden'));
});

// Each row types into an emptied editor, then Ctrl+Z goes back one state at a
// time and the two redo keys come forward again.
test('Ctrl+Z takes back one conversion, one line or one paste at a time; Ctrl+Shift+Z and Ctrl+Y redo them', async () => {
  // each step: keys or text to type, then what the editor shows once it has
  // been handled (null: nothing to see); states: what each Ctrl+Z goes back to
  const rows = [
    {
      name: 'conversions and lines',
      // 変換 on: かな → 仮名 three times (the keypad Enter commits: the input
      // method keeps it, as IBus does its confirming key); 無変換 off: a line break, a typed
      // line with its break, and a word
      steps: [[['Henkan'], null], ['kana', 'かな'], [['KP_Enter'], '仮名'], ['kana', '仮名かな'], [['KP_Enter'], '仮名仮名'],
        ['kana', '仮名仮名かな'], [['KP_Enter'], '仮名仮名仮名'], [['Muhenkan'], null], [['Return'], '仮名仮名仮名\n'],
        ['abc', '仮名仮名仮名\nabc'], [['Return'], '仮名仮名仮名\nabc\n'], ['def', '仮名仮名仮名\nabc\ndef']],
      states: ['', '仮名', '仮名仮名', '仮名仮名仮名', '仮名仮名仮名\n', '仮名仮名仮名\nabc\n', '仮名仮名仮名\nabc\ndef'],
    },
    {
      name: 'a paste between typing',
      before: async () => {
        // "XYZ" on the clipboard, copied with the keys from the replace field
        await s.execute(() => {
          document.getElementById('searchRow').classList.remove('hidden');
          const f = document.getElementById('replaceInput');
          f.value = 'XYZ';
          f.focus();
          f.select();
        });
        await keys('ctrl+c');
      },
      steps: [['abc', 'abc'], [['ctrl+v'], 'abcXYZ'], ['def', 'abcXYZdef']],
      states: ['', 'abc', 'abcXYZ', 'abcXYZdef'],
    },
  ];
  for (const row of rows) {
    await focusWindow();
    await keys('Muhenkan');
    await row.before?.();
    // a value set by script starts the editor's undo history afresh
    await s.execute(() => {
      document.getElementById('editPreviewModeButton').click();
      document.getElementById('searchRow').classList.add('hidden');
      const e = document.getElementById('editor');
      e.value = '';
      e.dispatchEvent(new Event('input'));
      e.focus();
    });
    for (const [step, shows] of row.steps) {
      if (Array.isArray(step)) await keys(...step);
      else await typeText(step);
      // no key runs ahead of the input method's answer
      if (shows !== null) await valueIs(shows, `${row.name}: typing ${step}`);
    }
    const last = row.states.length - 1;
    await valueIs(row.states[last], `${row.name}: typed`);
    for (let i = last - 1; i >= 0; i -= 1) {
      await keys('ctrl+z');
      await valueIs(row.states[i], `${row.name}: Ctrl+Z number ${last - i}`);
    }
    for (let i = 1; i <= last; i += 1) {
      await keys(i % 2 ? 'ctrl+shift+z' : 'ctrl+y');
      await valueIs(row.states[i], `${row.name}: redo number ${i}`);
    }
  }
});

// Without --automation, so the program's own question box shows (a WebDriver
// session would answer it itself). Keys alone drive it; the file on disk and
// the program's end tell what happened.
test('closing the window with unsaved changes asks first: キャンセル keeps it, 保存しない closes, 保存 saves then closes', async () => {
  // the session's window and its input method are done with
  await s.stop();
  const sjis = (text) => Buffer.from(Encoding.convert(Encoding.stringToCode(text), { to: 'SJIS', from: 'UNICODE' }));
  const original = sjis('元の文\r\n');
  // ✅ has no Shift_JIS code: Ctrl+S asks about it, which shows that the
  // typing has reached the page; saved, it becomes "?"
  const edited = sjis('?元の文\r\n');
  const rows = [
    { name: 'clean', edit: false, file: original },
    { name: 'キャンセル', edit: true, answer: ['Escape'], closes: false, file: edited },
    { name: '保存しない', edit: true, answer: ['shift+Tab', 'Return'], closes: true, file: original },
    { name: '保存', edit: true, answer: ['shift+Tab', 'shift+Tab', 'Return'], closes: true, file: edited },
  ];
  for (const row of rows) {
    const own = await h.makeProfile();
    const doc = path.join(own.root, 'プリント.txt');
    writeFileSync(doc, original);
    markUnread(doc);
    const prog = await h.startProgram({ display: x.display, profile: own, args: [doc] });
    try {
      const main = await prog.windowId();
      assert.ok(main, `${row.name}: the window appears`);
      await waitUntilRead(doc);
      if (!row.edit) {
        await h.closeWindowLikeWM(x.display, main);
        const end = await endWithin(prog, 10000);
        assert.equal(end?.status, 0, `${row.name}: a clean document closes at once`);
        assert.deepEqual(readFileSync(doc), original);
        continue;
      }
      await focus(x.display, main);
      // Ctrl+E shows the editor, Ctrl+Home puts the caret at its start
      await keys('ctrl+e', 'ctrl+Home');
      await typeText('✅');
      await keys('ctrl+s');
      const loss = await findBox(x.display, prog.pid, main);
      assert.ok(loss, `${row.name}: the Shift_JIS question shows`);
      await answerBox(x.display, loss, 'Escape');

      await h.closeWindowLikeWM(x.display, main);
      const box = await findBox(x.display, prog.pid, main);
      assert.ok(box, `${row.name}: closing asks first`);
      if (row.name === 'キャンセル') await h.xtool(x.display, 'import', ['-window', 'root', path.join(h.BUILD, 'screenshots', 'window-close-question.png')]);
      await answerBox(x.display, box, ...row.answer);
      if (row.name === '保存') {
        // the save asks about ✅ as Ctrl+S does; OK (Tab, Enter) writes it
        const again = await findBox(x.display, prog.pid, main);
        assert.ok(again, 'the save asks about the lost character');
        await answerBox(x.display, again, 'Tab', 'Return');
      }
      const end = await endWithin(prog, row.closes ? 10000 : 1500);
      if (!row.closes) {
        assert.equal(end, null, 'キャンセル keeps the window');
        assert.ok(await h.findWindow(x.display, { pid: prog.pid, timeoutMs: 0 }), 'the window is still there');
        // the text is still there: saving it asks about ✅ again, and OK writes it
        await focus(x.display, main);
        await keys('ctrl+s');
        const again = await findBox(x.display, prog.pid, main);
        assert.ok(again, 'the edit is kept');
        await answerBox(x.display, again, 'Tab', 'Return');
        const deadline = Date.now() + 10000;
        while (!readFileSync(doc).equals(edited) && Date.now() < deadline) await h.sleep(100);
      } else {
        assert.equal(end?.status, 0, `${row.name}: the program ends`);
      }
      assert.deepEqual(readFileSync(doc), row.file, `${row.name}: the file`);
    } finally {
      await prog.kill();
      await own.cleanup();
    }
  }
});
