// Printing in the real window: Ctrl+P opens the layout dialog, a layout
// button opens the GTK print dialog, and "Print to File" writes the PDF.
// The program runs without --automation here: WebKit ignores window.print()
// in a page controlled by WebDriver, so the window is driven by X key events,
// and its page is read through the remote inspector to know when to go on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import * as h from './lib/harness.mjs';
import { focus as focusUntil } from './lib/own-window.mjs';
import * as paper from '../support/print-paper.mjs';

const OUT = path.join(h.BUILD, 'test-output', 'window-print');
// texts of the page around the viewer that must never reach paper
const SHELL_TEXTS = ['Shift_JIS対応', '保存済み', '操作を表示', 'ビューア', '印刷形式を選ぶ', '印刷画面を開きました',
  'サンプル文書を表示', 'マニュアルを開きました', 'おすすめに戻す'];
const A4 = { width: 595, height: 842 };

let x;
before(async () => {
  x = await h.startXvfb();
  rmSync(OUT, { recursive: true, force: true });
  mkdirSync(OUT, { recursive: true });
});
after(async () => { await x?.stop(); });

// Keys as a keyboard sends them, to the window that has the focus (there is
// no window manager: the test gives it and waits until it is taken).
async function key(win, keys) {
  await focusUntil(x.display, win);
  const r = await h.xtool(x.display, 'xdotool', ['key', '--clearmodifiers', ...keys]);
  assert.equal(r.code, 0, r.stderr);
}

async function waitGone(win, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const r = await h.xtool(x.display, 'xdotool', ['getwindowname', String(win)]);
    if (r.code !== 0) return true;
    const visible = await h.xtool(x.display, 'xdotool', ['search', '--onlyvisible', '--name', '^Print$']);
    if (!visible.stdout.split('\n').map(Number).includes(win)) return true;
    await h.sleep(100);
  }
  return false;
}

// A file that has stopped growing.
async function waitFile(file, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let last = -1;
  while (Date.now() < deadline) {
    const size = existsSync(file) ? statSync(file).size : -1;
    if (size > 0 && size === last) return true;
    last = size;
    await h.sleep(300);
  }
  return false;
}

// The page has read its document (`name` in the file name field), drawn it,
// and is not behind the text.
const drawn = (name) => `document.readyState === 'complete'
  && ${name ? `document.getElementById('fileName').textContent === ${JSON.stringify(name)}` : 'true'}
  && document.getElementById('viewer').childElementCount > 0
  && !document.querySelector('[aria-busy="true"]')`;
// Back from a print, done or cancelled: window.print() has returned and the
// page has put its print layout away.
const BACK_FROM_PRINT = `!document.body.classList.contains('print-in-window')
  && !document.getElementById('printModeDialog').open`;

async function startWindow(args, name, profile) {
  profile ??= await h.makeProfile();
  const prog = await h.startProgram({ display: x.display, profile, args, probe: true });
  const win = await prog.windowId();
  assert.ok(win, 'the program window appears');
  const page = await prog.page();
  await page.waitFor(drawn(name), 'the page to draw its document', 60000);
  return { profile, prog, win, page, output: path.join(profile.root, 'output.pdf') };
}

// the layout buttons in the dialog's order
const LAYOUT_BUTTONS = ['printA4Button', 'printTwoColumnButton', 'printMobileButton'];

// Ctrl+P, then the layout button `tabs` steps after the first one, then Enter.
async function openGtkPrintDialog(app, tabs, shot) {
  await key(app.win, ['ctrl+p']);
  const focused = (id) => `document.getElementById('printModeDialog').open && document.activeElement?.id === '${id}'`;
  await app.page.waitFor(focused(LAYOUT_BUTTONS[0]), 'the layout dialog');
  for (let i = 0; i < tabs; i += 1) {
    await key(app.win, ['Tab']);
    await app.page.waitFor(focused(LAYOUT_BUTTONS[i + 1]), `the focus on ${LAYOUT_BUTTONS[i + 1]}`);
  }
  // the layout dialog with the chosen button focused, kept for a look
  if (shot) await h.xtool(x.display, 'import', ['-window', 'root', path.join(OUT, shot)]);
  await key(app.win, ['Return']);
  const dialog = await h.findWindow(x.display, { name: '^Print$', timeoutMs: 60000 });
  if (!dialog) {
    const seen = await app.page.evaluate(`[document.getElementById('printModeDialog').open,
      document.body.className, document.getElementById('notice').textContent, document.activeElement?.id]`,
    { timeoutMs: 3000 }).catch((error) => error.message);
    assert.fail(`the GTK print dialog opens (the page: ${JSON.stringify(seen)})`);
  }
  return dialog;
}

// Picks "Print to File" (the only printer here) and activates it, which
// prints to output.pdf in the working folder; the file is kept as `name`.
// The dialog lists its printers a moment after it shows: while the print
// button has nothing to print to, the keys are pressed again.
async function printToFile(app, tabs, name) {
  const dialog = await openGtkPrintDialog(app, tabs, name.replace(/\.pdf$/, '-dialog.png'));
  let gone = false;
  for (let attempt = 0; attempt < 6 && !gone; attempt += 1) {
    await key(dialog, ['Down']);
    await key(dialog, ['Return']);
    gone = await waitGone(dialog, 5000);
  }
  assert.ok(gone, 'the print dialog closes');
  await app.page.waitFor(BACK_FROM_PRINT, 'the page back from printing', 120000);
  assert.ok(await waitFile(app.output), 'the PDF is written');
  const kept = path.join(OUT, name);
  renameSync(app.output, kept);
  return kept;
}

function pdfInfo(file) {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const [, w, hgt] = info.match(/Page size:\s+([\d.]+) x ([\d.]+) pts/);
  return {
    pages: Number(info.match(/Pages:\s+(\d+)/)[1]), width: Number(w), height: Number(hgt),
    title: info.match(/^Title:\s+(.*)$/m)?.[1],
  };
}

// Every word with its page and box in points; NFKC folds the Kangxi radical
// forms that pdftotext gives for some kanji back (and full-width signs to ASCII).
function pdfWords(file) {
  const html = execFileSync('pdftotext', ['-bbox', file, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const words = [];
  let page = 0;
  for (const m of html.matchAll(/<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)) {
    if (m[0] === '<page ') { page += 1; continue; }
    words.push({ page, xMin: +m[1], yMin: +m[2], xMax: +m[3], yMax: +m[4], text: m[5].normalize('NFKC') });
  }
  return words;
}

// Pages rendered grey at `dpi`: { width, height, dark(x, y) } per page, in pixels.
function pagePixels(file, dpi = 72) {
  const dir = path.join(OUT, 'pixels');
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir);
  execFileSync('pdftoppm', ['-gray', '-r', String(dpi), file, path.join(dir, 'p')]);
  return readdirSync(dir).sort().map((f) => {
    const data = readFileSync(path.join(dir, f));
    const header = data.toString('latin1', 0, 64).match(/^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/);
    const [width, height] = [Number(header[1]), Number(header[2])];
    const pixels = data.subarray(header[0].length);
    // ink: anything darker than the table rules (#c8d0da); the backgrounds of
    // code, headings and table heads are lighter
    return { width, height, dark: (xx, y) => pixels[y * width + xx] < 235 };
  });
}

// The box around each page's ink, in points.
function inkBoxes(file) {
  return pagePixels(file).map(({ width, height, dark }) => {
    const box = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
    for (let y = 0; y < height; y += 1) {
      for (let xx = 0; xx < width; xx += 1) {
        if (!dark(xx, y)) continue;
        box.left = Math.min(box.left, xx);
        box.right = Math.max(box.right, xx + 1);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y + 1);
      }
    }
    return box;
  });
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const MM = 72 / 25.4;
const MARGINS = { a4: 18, 'two-column': 12, mobile: 12 };
// the order of the layout buttons in the dialog: Tab steps from the first
const TABS = { a4: 0, 'two-column': 1, mobile: 2 };

// Paper, margins and what reaches paper for one printed layout. Every page's
// ink lies inside the layout's margins and starts within 1 mm of the left one
// where a line of text starts there; `fullWidthPages` (a rule or table across
// the text) reach the right one.
function checkLayout(file, layout, { title, mustHave, shellTexts = SHELL_TEXTS, fullWidthPages = [1] }) {
  const info = pdfInfo(file);
  // the page title during the print is the document name; the job takes it
  assert.equal(info.title, title);
  assert.ok(Math.abs(info.width - A4.width) < 1 && Math.abs(info.height - A4.height) < 1, `A4 paper: ${JSON.stringify(info)}`);
  const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 })
    .normalize('NFKC').replace(/\s+/g, '');
  for (const t of mustHave) assert.ok(text.includes(t), `"${t}" printed (${layout})`);
  for (const t of shellTexts) assert.ok(!text.includes(t), `"${t}" must not reach paper (${layout})`);
  const margin = MARGINS[layout] * MM;
  const ink = inkBoxes(file);
  const words = pdfWords(file);
  assert.equal(ink.length, info.pages);
  ink.forEach((box, i) => {
    const where = `${layout}, page ${i + 1}: ${JSON.stringify(box)}`;
    // a page of table cells or code alone starts inside their padding
    const textAtMargin = words.some((w) => w.page === i + 1 && Math.abs(w.xMin - margin) < 2 * MM);
    assert.ok(box.left >= margin - MM && (!textAtMargin || box.left <= margin + MM), `left margin ${where}`);
    assert.ok(box.top >= margin - MM && box.top < margin + 10 * MM, `top margin ${where}`);
    assert.ok(box.right <= A4.width - margin + MM, `right margin ${where}`);
    assert.ok(box.bottom <= A4.height - margin + MM, `bottom margin ${where}`);
  });
  for (const n of fullWidthPages) {
    assert.ok(Math.abs(ink[n - 1].right - (A4.width - margin)) <= MM, `right margin reached (${layout}, page ${n})`);
  }
  execFileSync('pdftoppm', ['-r', '50', '-png', file, file.replace(/\.pdf$/, '')]);
  return { info, words, ink };
}

// Body type: the median height of words in kana.
const typeSize = (words) => median(words.filter((w) => /^[ぁ-ん]/.test(w.text)).map((w) => w.yMax - w.yMin));

// Two columns on a page: the words left of the gap and right of it, and no
// word across the gap.
function columnsOf(words, layout) {
  const margin = MARGINS[layout] * MM;
  const gap = 10 * MM;
  const middle = A4.width / 2;
  const rightStart = margin + (A4.width - 2 * margin - gap) / 2 + gap;
  return {
    left: words.filter((w) => w.xMax <= middle - gap / 2 + 1),
    right: words.filter((w) => w.xMin >= rightStart - 1),
    across: words.filter((w) => w.xMin < middle - gap / 2 && w.xMax > middle + gap / 2),
    rightStart,
  };
}

// Words gathered into lines (pdftotext gives digits a box of their own,
// lower than the kanji beside them), each line's text in order of x.
function linesOf(words) {
  const lines = [];
  for (const w of words.slice().sort((a, b) => a.yMin - b.yMin)) {
    const centre = (w.yMin + w.yMax) / 2;
    const line = lines.find((l) => centre >= l.yMin && centre <= l.yMax);
    if (line) line.words.push(w);
    else lines.push({ yMin: w.yMin, yMax: w.yMax, words: [w] });
  }
  return lines.sort((a, b) => a.yMin - b.yMin)
    .map((l) => l.words.sort((a, b) => a.xMin - b.xMin).map((w) => w.text).join(''));
}

// The text's lines in reading order: top to bottom, in "two-column" the left
// column and then the right one, band by band between the rows across both
// columns (`spanning` words: level-1 headings).
function readingOrder(words, layout, { spanning = () => false } = {}) {
  const out = [];
  for (const page of [...new Set(words.map((w) => w.page))].sort((a, b) => a - b)) {
    const on = words.filter((w) => w.page === page);
    if (layout !== 'two-column') {
      out.push(...linesOf(on));
      continue;
    }
    // word boxes overlap the lines next to them: compare centres
    const centre = (w) => (w.yMin + w.yMax) / 2;
    const rows = on.filter(spanning).sort((a, b) => a.yMin - b.yMin);
    const cuts = [-Infinity, ...rows.map(centre), Infinity];
    for (let i = 0; i + 1 < cuts.length; i += 1) {
      if (i > 0) out.push(rows[i - 1].text);
      const band = on.filter((w) => !spanning(w) && centre(w) >= cuts[i] && centre(w) < cuts[i + 1]);
      const { left, right } = columnsOf(band, layout);
      out.push(...linesOf(left), ...linesOf(right));
    }
  }
  return out;
}

// Dark columns of pixels at least `height` points tall between x0 and x1
// around a line: the sides of a bordered blank.
function boxSides(page, x0, x1, yTop, yBottom, height) {
  const sides = [];
  for (let xx = Math.floor(x0); xx <= Math.ceil(x1); xx += 1) {
    let run = 0;
    let best = 0;
    for (let y = Math.floor(yTop) - 6; y <= Math.ceil(yBottom) + 6; y += 1) {
      run = page.dark(xx, y) ? run + 1 : 0;
      best = Math.max(best, run);
    }
    if (best >= height) sides.push(xx);
  }
  return sides;
}

const FIXTURES = path.join(h.SOURCE, 'tests', 'window', 'fixtures');

// A document in the profile's folder (with the files it shows), opened from the command line.
async function startWithDocument(name, text, extra = []) {
  const profile = await h.makeProfile();
  const file = path.join(profile.root, name);
  writeFileSync(file, text);
  for (const f of extra) writeFileSync(path.join(profile.root, path.basename(f)), readFileSync(f));
  return startWindow([file], name, profile);
}

async function printLayouts(app, prefix, layouts = ['a4', 'two-column', 'mobile']) {
  const files = {};
  for (const layout of layouts) files[layout] = await printToFile(app, TABS[layout], `${prefix}-${layout}.pdf`);
  return files;
}

// The numbers that `pattern` (global, one group) finds in lines of text, in order.
const numbered = (lines, pattern) => lines.flatMap((line) => [...line.matchAll(pattern)].map((m) => Number(m[1])));

test('a cancelled print leaves the page as before: the next print has nothing of it', async () => {
  const app = await startWindow([]);
  try {
    // Escape in the GTK dialog cancels: nothing is written, no after-print event comes
    const dialog = await openGtkPrintDialog(app, TABS['two-column']);
    await key(dialog, ['Escape']);
    assert.ok(await waitGone(dialog), 'the print dialog closes on Escape');
    await app.page.waitFor(BACK_FROM_PRINT, 'the page back from the cancelled print');
    assert.equal(existsSync(app.output), false);
    await h.xtool(x.display, 'import', ['-window', String(app.win), path.join(OUT, 'sample-after-cancel.png')]);

    const file = await printToFile(app, TABS.mobile, 'sample-mobile.pdf');
    const { words } = checkLayout(file, 'mobile', { title: 'sample.md', mustHave: ['はじめてのMarkdown', 'よく使う書き方', '4ac'] });
    // one column at mobile size: nothing of the cancelled two-column sheets
    const { rightStart } = columnsOf(words, 'two-column');
    assert.deepEqual(words.filter((w) => Math.abs(w.xMin - rightStart) < 1).map((w) => w.text), []);
    assert.ok(typeSize(words) > 13, `mobile type: ${typeSize(words)}`);
  } finally {
    await app.prog.kill();
    await app.profile.cleanup();
  }
});

test('the worksheet prints in each layout: margins, columns, type sizes, formulas, pictures and blanks whole', async () => {
  const text = readFileSync(path.join(FIXTURES, 'print-worksheet.md'));
  const app = await startWithDocument('worksheet.md', text, [path.join(FIXTURES, 'worksheet-picture.png')]);
  try {
    const files = await printLayouts(app, 'worksheet');
    const sizes = {};
    for (const [layout, file] of Object.entries(files)) {
      const { words, info } = checkLayout(file, layout, {
        title: 'worksheet.md', mustHave: ['数学プリント', '解の公式', '4ac', '判別式', '練習問題', 'メモ:答えは分数'],
      });
      sizes[layout] = typeSize(words);
      const order = readingOrder(words, layout, { spanning: (w) => w.text.startsWith('数学プリント') });
      assert.deepEqual(numbered(order, /^(\d)\./g), [1, 2, 3, 4, 5], `sections in order (${layout})`);
      if (layout === 'two-column') {
        for (let page = 1; page <= info.pages; page += 1) {
          const on = columnsOf(words.filter((w) => w.page === page), layout);
          assert.ok(on.left.length && on.right.length, `text in both columns (page ${page})`);
          assert.deepEqual(on.across.filter((w) => !w.text.startsWith('数学プリント')).map((w) => w.text), [],
            'nothing across the gap but the title');
        }
      }
      // the picture is drawn once, whole
      // (its alpha channel is listed as a mask of its own)
      const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' }).trim().split('\n').slice(2)
        .filter((row) => row.split(/\s+/)[3] === 'image');
      assert.equal(images.length, 1, `one picture (${layout}): ${images}`);
      // the display formula on one page
      const parts = words.filter((w) => /4ac/.test(w.text) || /^2a$/.test(w.text));
      assert.ok(parts.length >= 2 && new Set(parts.map((w) => w.page)).size === 1, `formula on one page (${layout})`);
      // a blank between two words of one line, drawn with both its sides
      const before = words.find((w) => w.text.endsWith('解を'));
      const after = words.find((w) => w.text.startsWith('といいます'));
      assert.ok(before && after && before.page === after.page && Math.abs(before.yMin - after.yMin) < 3,
        `blank inside one line (${layout})`);
      const page = pagePixels(file)[before.page - 1];
      // a word's box is about 2.6 em high here; the blank is 1.5 em, a glyph under 1 em
      const sides = boxSides(page, before.xMax + 1, after.xMin - 1, before.yMin, before.yMax, (before.yMax - before.yMin) * 0.45);
      assert.ok(sides.length >= 2 && sides.at(-1) - sides[0] > 20, `blank box with both sides (${layout}): ${sides}`);
    }
    assert.ok(Math.abs(sizes.mobile / sizes.a4 - 14 / 11) < 0.1, `mobile type 14pt against 11pt: ${JSON.stringify(sizes)}`);
    assert.ok(Math.abs(sizes['two-column'] / sizes.a4 - 10 / 11) < 0.08, `two-column type 10pt: ${JSON.stringify(sizes)}`);
    writeFileSync(path.join(OUT, 'worksheet-sizes.json'), JSON.stringify(sizes));
  } finally {
    await app.prog.kill();
    await app.profile.cleanup();
  }
});

// The long document of tests/support/print-paper.mjs in every layout,
// measured in its PDFs: nothing across a page edge, rows whole with their
// head, no heading last in a column or on a page, type and line pitch, the
// photo at full size, both missing pictures named, the blank inside the
// margins, and the last two-column page filled left first.
test('the long document in every layout: nothing cut or lost at page edges, pages as the layouts say', async () => {
  const doc = paper.longDocument();
  const photo = path.join(OUT, 'photo.png');
  writeFileSync(photo, readFileSync(path.join(FIXTURES, 'worksheet-picture.png')));
  const app = await startWithDocument('long.md', doc.text, [photo]);
  try {
    const files = await printLayouts(app, 'long');
    const seen = {};
    for (const [layout, file] of Object.entries(files)) {
      const pdf = paper.readPdf(file);
      assert.equal(pdf.title, 'long.md');
      const pages = paper.pagesInOrder(pdf, layout);
      paper.checkInsideMargins(pdf, layout);
      paper.checkLongText(pages, doc, layout);
      paper.checkTableRows(pages, layout);
      paper.checkHeadingsNotLast(pages, doc.headings, layout);
      const type = paper.checkTypeAndPitch(pages, layout);
      paper.checkPictureAndBlank(pdf, layout);
      seen[layout] = { pages: pdf.pages.length, ...type };
      if (layout === 'two-column') seen[layout].lastPage = paper.checkLastPageFilledLeftFirst(pages, layout);
      execFileSync('pdftoppm', ['-r', '50', '-png', file, file.replace(/\.pdf$/, '')]);
    }
    assert.ok(seen['two-column'].pages < seen.a4.pages, `page counts ${JSON.stringify(seen)}`);
    writeFileSync(path.join(OUT, 'long.json'), JSON.stringify(seen, null, 2));
  } finally {
    await app.prog.kill();
    await app.profile.cleanup();
  }
});

test('a Shift_JIS text file of 300 lines of 200 letters loses no letter in any layout', async () => {
  const lines = paper.plainTextLines();
  const app = await startWithDocument('lines.txt', paper.shiftJis(lines.join('\r\n')));
  try {
    const files = await printLayouts(app, 'text');
    const seen = {};
    for (const [layout, file] of Object.entries(files)) {
      const pdf = paper.readPdf(file);
      const pages = paper.pagesInOrder(pdf, layout);
      paper.checkInsideMargins(pdf, layout);
      paper.checkPlainText(pages, lines, layout);
      seen[layout] = { pages: pdf.pages.length };
      if (layout === 'two-column') seen[layout].lastPage = paper.checkLastPageFilledLeftFirst(pages, layout);
    }
    writeFileSync(path.join(OUT, 'text.json'), JSON.stringify(seen, null, 2));
  } finally {
    await app.prog.kill();
    await app.profile.cleanup();
  }
});

test('the manual prints in each layout: two columns in "two-column", larger type in "mobile"', async () => {
  const app = await startWindow(['--manual']);
  try {
    const files = await printLayouts(app, 'manual');
    const sizes = {};
    const pages = {};
    for (const [layout, file] of Object.entries(files)) {
      const { words, info } = checkLayout(file, layout, {
        title: 'manual.md', mustHave: ['Velnor操作マニュアル', 'このマニュアルはv2.4の説明です', '2次方程式'],
        shellTexts: SHELL_TEXTS.filter((t) => !['保存済み', '操作を表示', 'ビューア', 'おすすめに戻す'].includes(t)),
      });
      sizes[layout] = typeSize(words);
      pages[layout] = info.pages;
      if (layout === 'two-column') {
        for (let page = 1; page <= info.pages; page += 1) {
          const on = columnsOf(words.filter((w) => w.page === page), layout);
          assert.ok(on.left.length && (on.right.length || page === info.pages), `text in both columns (page ${page})`);
        }
      }
    }
    assert.ok(Math.abs(sizes.mobile / sizes.a4 - 14 / 11) < 0.1, `mobile type 14pt against 11pt: ${JSON.stringify(sizes)}`);
    assert.ok(Math.abs(sizes['two-column'] / sizes.a4 - 10 / 11) < 0.08, `two-column type 10pt: ${JSON.stringify(sizes)}`);
    assert.ok(pages['two-column'] < pages.a4 && pages.a4 < pages.mobile, `page counts ${JSON.stringify(pages)}`);
    writeFileSync(path.join(OUT, 'manual-pages.json'), JSON.stringify({ pages, sizes }));
  } finally {
    await app.prog.kill();
    await app.profile.cleanup();
  }
});

// Outside printing the page can be read through WebDriver.
test('the manual in the real window: its notice, UTF-8 and LF, and its logo from the page\'s own files', async () => {
  const profile = await h.makeProfile();
  const s = await h.openSession({ display: x.display, profile, args: ['--manual'] });
  try {
    await s.waitFor('return document.getElementById("notice").textContent === "マニュアルを開きました。"');
    const logo = await s.waitFor(`
      const img = document.querySelector('#viewer img');
      return img && img.complete && img.naturalWidth > 0 && [img.alt, img.naturalWidth];`);
    assert.deepEqual(logo, ['Velnorロゴ', 256]);
    assert.deepEqual(await s.execute(() => [document.getElementById('encodingSelect').value,
      document.getElementById('newlineSelect').value, document.getElementById('fileName').textContent,
      document.querySelector('#viewer h1').textContent]), ['UTF-8', 'LF', 'manual.md', 'Velnor 操作マニュアル']);

    // The print channel is the framework's own: it answers a page setup and
    // refuses anything else; the host's commands know nothing of printing.
    const answers = await s.executeAsync(`
      const done = arguments[0];
      const post = (text) => window.webkit.messageHandlers.velnorPrint.postMessage(text)
        .then((v) => 'ok: ' + v, (e) => 'refused: ' + (e && e.message));
      Promise.all(['A4 portrait 12 12 12 12', 'A4 portrait 12', 'Letter portrait 12 12 12 12', 42].map(post)).then(done);`);
    assert.deepEqual(answers, ['ok: ok', 'refused: invalid page setup', 'refused: invalid page setup', 'refused: invalid page setup']);
    assert.deepEqual(await s.invoke('velnorPrint', {}), { ok: false, error: 'Command velnorPrint not found', type: 'string', isError: false });
  } finally {
    await s.stop();
    await profile.cleanup();
  }
});
