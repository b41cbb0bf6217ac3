// Printing where the page runs in the program's window, with the window's
// print channel faked: the page setup is told and answered before
// window.print(), the viewer is laid into sheets of the layout, and once print() has
// returned (a cancelled GTK dialog sends no after-print event) the page is
// as it was. The real window prints in tests/window/print.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, startupFileHost } from './lib/harness.mjs';

const PARAGRAPH = (n) => `段落${n}：印刷のときに本文の流れと段組みを確かめるための文です。行の右端まで届くように少し多めに書いています。`;

// Sheets must hold exactly the viewer's text, in order: paragraphs, a table
// longer than a column, a code block longer than a column, a heading across.
function longDocument() {
  const lines = ['# 印刷確認の文書', ''];
  let n = 0;
  for (let section = 1; section <= 4; section += 1) {
    if (section === 3) lines.push('# 後半の章', '');
    lines.push(`## 第${section}節`, '');
    for (let i = 0; i < 30; i += 1) lines.push(PARAGRAPH(++n), '');
    if (section === 1) {
      lines.push('| 列A | 列B |', '|---|---|');
      for (let r = 1; r <= 70; r += 1) lines.push(`| 表${r}行 | 値${r} |`);
      lines.push('');
    }
    if (section === 2) lines.push('```', ...Array.from({ length: 80 }, (_, c) => `コード行${c + 1}`), '```', '');
    if (section === 4) lines.push('答えは [brank] です。', '\\[x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}\\]', '- 項目の一つ目', '- 項目の二つ目');
  }
  return lines.join('\n');
}

// The fake page API opens the document; the fake channel records each
// message and answers it after a delay (or refuses it); window.print records
// the page as it is at that moment.
function installWindowFakes({ host, refuse }) {
  window.__VELNOR__ = {
    invoke(name) {
      const answer = host[name];
      if (answer === undefined) return Promise.reject(`Command ${name} not found`);
      return Promise.resolve(JSON.parse(JSON.stringify(answer)));
    },
  };
  const channel = { messages: [], answered: 0, prints: [] };
  window.__channel = channel;
  window.webkit = {
    messageHandlers: {
      velnorPrint: {
        postMessage(text) {
          channel.messages.push(text);
          return new Promise((resolve, reject) => setTimeout(() => {
            channel.answered += 1;
            if (refuse) reject(new Error('invalid page setup'));
            else resolve('ok');
          }, 100));
        },
      },
    },
  };
  window.print = () => {
    const sheets = document.querySelector('.print-sheets');
    const pages = sheets ? [...sheets.querySelectorAll('.print-sheet')] : [];
    const limitOk = sheets ? pages.every((sheet) => {
      const bottom = sheet.getBoundingClientRect().bottom;
      return [...sheet.querySelectorAll('.print-sheet-column, .print-sheet-row')]
        .every((box) => box.getBoundingClientRect().bottom <= bottom + 0.5);
    }) : null;
    // the text in reading order: each sheet's rows and bands, left column before right
    const text = sheets ? [...sheets.querySelectorAll('.print-sheet-row, .print-sheet-column')].map((box) => {
      const copy = box.cloneNode(true);
      // a table cut in two repeats its head: count it once
      copy.querySelectorAll('table.print-cut-tail thead').forEach((head) => head.remove());
      return copy.textContent;
    }).join('') : null;
    channel.prints.push({
      answeredBefore: channel.answered,
      classes: [...document.body.classList],
      rule: document.getElementById('printLayoutStyle').textContent,
      sheets: pages.length,
      rows: sheets ? [...sheets.querySelectorAll('.print-sheet-row')].map((r) => r.textContent) : [],
      columnsPerBand: sheets ? [...sheets.querySelectorAll('.print-sheet-band')].map((b) => b.children.length) : [],
      limitOk,
      text,
      viewerText: document.getElementById('viewer').textContent,
      cutTables: sheets ? sheets.querySelectorAll('table.print-cut-tail').length : 0,
      cutCode: sheets ? sheets.querySelectorAll('pre.print-cut-tail').length : 0,
      wholeFormulas: sheets ? sheets.querySelectorAll('.katex-display').length : 0,
      blanks: sheets ? sheets.querySelectorAll('.md-brank').length : 0,
    });
  };
}

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

async function openInWindow({ refuse = false } = {}) {
  const page = await h.context.newPage();
  page.on('pageerror', (e) => h.errors.push(String(e)));
  await page.addInitScript(installWindowFakes, { host: startupFileHost('long.md', longDocument()), refuse });
  await page.goto(`${h.origin}/index.html`);
  await page.waitForFunction(() => document.getElementById('fileName').textContent === 'long.md'
    && document.getElementById('viewer').childElementCount > 0);
  return page;
}

async function print(page, button) {
  const count = await page.evaluate(() => window.__channel.prints.length);
  await page.keyboard.press('Control+p');
  await page.waitForFunction(() => document.getElementById('printModeDialog').open);
  await page.click(`#${button}`);
  await page.waitForFunction((n) => window.__channel.prints.length === n + 1, count);
  // print() has returned: the page after it, with no after-print event
  await page.waitForFunction(() => document.title === 'Velnor');
  return page.evaluate(() => ({
    shot: window.__channel.prints.at(-1),
    messages: window.__channel.messages.slice(),
    after: {
      classes: [...document.body.classList],
      rule: document.getElementById('printLayoutStyle').textContent,
      sheets: document.querySelectorAll('.print-sheets').length,
      viewerShown: !document.getElementById('viewerMode').classList.contains('hidden'),
    },
  }));
}

const squash = (s) => s.replace(/\s+/g, '');

test('in the window the page setup is answered before print(); every layout prints the viewer text on sheets; the page is clean after', async () => {
  const page = await openInWindow();
  const layouts = [
    ['printA4Button', 'print-layout-a4', 'A4 portrait 18 18 18 18'],
    ['printTwoColumnButton', 'print-layout-two-column', 'A4 portrait 12 12 12 12'],
    ['printMobileButton', 'print-layout-mobile', 'A4 portrait 12 12 12 12'],
  ];
  for (const [i, [button, className, message]] of layouts.entries()) {
    const { shot, messages, after } = await print(page, button);
    assert.deepEqual(messages.slice(i), [message], button);
    assert.equal(shot.answeredBefore, i + 1, 'the answer came before print()');
    assert.deepEqual(shot.classes.filter((c) => c.startsWith('print-')).sort(), [className, 'print-in-window'].sort());
    assert.match(shot.rule, /@page/);
    assert.deepEqual(after, { classes: [], rule: '', sheets: 0, viewerShown: true }, `clean after print() (${button})`);
    const twoColumns = className === 'print-layout-two-column';
    assert.ok(shot.sheets >= 3, `sheets: ${shot.sheets}`);
    // level-1 headings are rows across the columns; one column has none
    assert.deepEqual(shot.rows, twoColumns ? ['印刷確認の文書', '後半の章'] : [], button);
    assert.ok(shot.columnsPerBand.every((n) => n === (twoColumns ? 2 : 1)), `${shot.columnsPerBand} (${button})`);
    assert.equal(shot.limitOk, true, 'every column ends inside its sheet');
    assert.equal(squash(shot.text), squash(shot.viewerText), 'the sheets hold the viewer text once, in order');
    assert.ok(shot.cutTables >= 1 && shot.cutCode >= 1, `a long table and code block are cut: ${shot.cutTables}, ${shot.cutCode}`);
    assert.equal(shot.wholeFormulas, 1);
    assert.equal(shot.blanks, 1);
  }
  await page.close();
});

test('a refused page setup still prints, without sheets, and leaves the page clean', async () => {
  const page = await openInWindow({ refuse: true });
  const { shot, after } = await print(page, 'printTwoColumnButton');
  assert.equal(shot.answeredBefore, 1);
  assert.deepEqual(shot.classes, ['print-layout-two-column']);
  assert.equal(shot.sheets, 0);
  assert.deepEqual(after, { classes: [], rule: '', sheets: 0, viewerShown: true });
  await page.close();
});

test('no page errors', () => {
  assert.deepEqual(h.errors, []);
});
