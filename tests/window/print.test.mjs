// Printing in the real window: Ctrl+P opens the layout dialog, a layout
// button opens the GTK print dialog, and "Print to File" writes the PDF.
// The program runs without --automation here: WebKit ignores window.print()
// in a page controlled by WebDriver, so the window is driven by X key events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import * as h from './lib/harness.mjs';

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

const key = (win, keys) => h.xtool(x.display, 'xdotool', ['key', '--window', String(win), ...keys]);
const focus = (win) => h.xtool(x.display, 'xdotool', ['windowfocus', '--sync', String(win)]);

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

async function startWindow(args) {
  const profile = await h.makeProfile();
  const prog = await h.startProgram({ display: x.display, profile, args });
  const win = await prog.windowId();
  assert.ok(win, 'the program window appears');
  // the page has loaded and rendered once the window has been up a moment
  await h.sleep(2500);
  return { profile, prog, win, output: path.join(profile.root, 'output.pdf') };
}

// Ctrl+P, then the layout button `tabs` steps after the first one, then Enter.
async function openGtkPrintDialog(app, tabs, shot) {
  await focus(app.win);
  await key(app.win, ['ctrl+p']);
  await h.sleep(1200);
  for (let i = 0; i < tabs; i += 1) {
    await key(app.win, ['Tab']);
    await h.sleep(200);
  }
  // the layout dialog with the chosen button focused, kept for a look
  if (shot) await h.xtool(x.display, 'import', ['-window', 'root', path.join(OUT, shot)]);
  await key(app.win, ['Return']);
  const dialog = await h.findWindow(x.display, { name: '^Print$', timeoutMs: 15000 });
  assert.ok(dialog, 'the GTK print dialog opens');
  await h.sleep(500);
  await focus(dialog);
  return dialog;
}

// Picks "Print to File" (the only printer here) and activates it, which
// prints to output.pdf in the working folder; the file is kept as `name`.
async function printToFile(app, tabs, name) {
  const dialog = await openGtkPrintDialog(app, tabs, name.replace(/\.pdf$/, '-dialog.png'));
  await key(dialog, ['Down']);
  await h.sleep(300);
  await key(dialog, ['Return']);
  assert.ok(await waitGone(dialog), 'the print dialog closes');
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

function pdfWords(file) {
  const html = execFileSync('pdftotext', ['-bbox', file, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  return [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
    .map((m) => ({ xMin: +m[1], yMin: +m[2], xMax: +m[3], yMax: +m[4], text: m[5] }));
}

// One page rendered grey at 72 dpi (a pixel a point): the box around its ink.
function pageInk(file, pageNo) {
  const prefix = path.join(OUT, 'ink');
  execFileSync('pdftoppm', ['-gray', '-r', '72', '-f', String(pageNo), '-l', String(pageNo), '-singlefile', file, prefix]);
  const data = readFileSync(`${prefix}.pgm`);
  const header = data.toString('latin1', 0, 64).match(/^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = data.subarray(header[0].length);
  const box = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
  for (let y = 0; y < height; y += 1) {
    for (let xx = 0; xx < width; xx += 1) {
      if (pixels[y * width + xx] >= 200) continue;
      box.left = Math.min(box.left, xx);
      box.right = Math.max(box.right, xx + 1);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y + 1);
    }
  }
  return box;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

function checkPaper(file, title, mustHave, shellTexts = SHELL_TEXTS) {
  const info = pdfInfo(file);
  // the page title during the print is the document name; the job takes it
  assert.equal(info.title, title);
  assert.ok(Math.abs(info.width - A4.width) < 1 && Math.abs(info.height - A4.height) < 1, `A4 paper: ${JSON.stringify(info)}`);
  const words = pdfWords(file);
  // pdftotext gives some kanji as their Kangxi radical forms; NFKC folds them back
  const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 })
    .normalize('NFKC').replace(/\s+/g, '');
  for (const t of mustHave) assert.ok(text.includes(t), `"${t}" printed`);
  for (const t of shellTexts) assert.ok(!text.includes(t), `"${t}" must not reach paper`);
  execFileSync('pdftoppm', ['-r', '50', '-png', file, file.replace(/\.pdf$/, '')]);
  return { info, words };
}

test('the sample prints to a PDF file through the layout dialog and the GTK print dialog', async () => {
  const app = await startWindow([]);
  try {
    // Escape in the GTK dialog cancels: nothing is written, and printing still works after it
    const dialog = await openGtkPrintDialog(app, 0);
    await key(dialog, ['Escape']);
    assert.ok(await waitGone(dialog), 'the print dialog closes on Escape');
    await h.sleep(500);
    assert.equal(existsSync(app.output), false);

    const file = await printToFile(app, 0, 'sample-a4.pdf');
    const { info } = checkPaper(file, 'sample.md', ['はじめてのMarkdown', 'よく使う書き方', '4ac']);
    assert.ok(info.pages >= 1);
    const ink = pageInk(file, 1);
    writeFileSync(path.join(OUT, 'sample-a4-margins.json'), JSON.stringify(ink));
  } finally {
    await app.prog.kill();
    await app.profile.cleanup();
  }
});

test('the manual prints in each layout: two columns in "two-column", larger type in "mobile"', async () => {
  const app = await startWindow(['--manual']);
  try {
    const files = {};
    for (const [tabs, layout] of [[0, 'a4'], [1, 'two-column'], [2, 'mobile']]) {
      files[layout] = await printToFile(app, tabs, `manual-${layout}.pdf`);
    }
    const papers = Object.fromEntries(Object.entries(files).map(([layout, file]) =>
      [layout, checkPaper(file, 'manual.md', ['Velnor操作マニュアル', 'v2.4での注意', '2次方程式'],
        SHELL_TEXTS.filter((t) => !['保存済み', '操作を表示', 'ビューア', 'おすすめに戻す'].includes(t)))]));
    // WebKit prints a multi-column box as one column (it does not fragment
    // multicol across pages), so here "two-column" shows only as its 10pt type;
    // the columns themselves are checked in Chromium (tests/browser/print.test.mjs).
    const size = (layout) => median(papers[layout].words.filter((w) => /[ぁ-ん]/.test(w.text)).map((w) => w.yMax - w.yMin));
    const ratios = { mobile: size('mobile') / size('a4'), twoColumn: size('two-column') / size('a4') };
    assert.ok(Math.abs(ratios.mobile - 14 / 11) < 0.1, `mobile type 14pt against 11pt: ${ratios.mobile}`);
    assert.ok(Math.abs(ratios.twoColumn - 10 / 11) < 0.08, `two-column type 10pt against 11pt: ${ratios.twoColumn}`);
    const margins = Object.fromEntries(Object.entries(files).map(([layout, file]) => [layout, pageInk(file, 2)]));
    const pages = Object.fromEntries(Object.entries(papers).map(([l, p]) => [l, p.info.pages]));
    assert.ok(pages['two-column'] < pages.a4 && pages.a4 < pages.mobile, `page counts ${JSON.stringify(pages)}`);
    writeFileSync(path.join(OUT, 'manual-pages.json'), JSON.stringify({ pages, ratios, margins }));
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
    assert.deepEqual(await s.execute(() => [encodingSelect.value, newlineSelect.value, fileName.textContent,
      document.querySelector('#viewer h1').textContent]), ['UTF-8', 'LF', 'manual.md', 'Velnor 操作マニュアル']);
  } finally {
    await s.stop();
    await profile.cleanup();
  }
});
