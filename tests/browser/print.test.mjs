// Printing in the three A4 layouts: the print run itself (window.print is
// replaced by a recorder), and the paper each layout gives (print media,
// page.pdf with the page's own page size, pdftoppm pages kept for a look).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startHarness } from './lib/harness.mjs';

const SOURCE = process.env.VELNOR_SOURCE ?? process.cwd();
const OUT = join(process.env.VELNOR_BUILD ?? 'build', 'test-output', 'print');
const LOGO = [...readFileSync(join(SOURCE, 'web', 'velnor-logo.png'))];
const FAILED = ' (画像を読み込めませんでした)';
const MM = 72 / 25.4;
const A4 = { width: 210 * MM, height: 297 * MM };

const LONG_WORD = 'W'.repeat(400);
const PARAGRAPHS = Array.from({ length: 70 }, (_, i) =>
  `段落${i + 1}：印刷のときに本文の流れと余白を確かめるための文です。行の右端まで届くように少し長めに書いています。`);
const PRINT_DOC = [
  '# 印刷の確認',
  '## 数式',
  '\\[x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}\\]',
  '文中の数式 $x^2+1$ の行です。',
  '## 空欄と画像',
  '答えは [brank] です。長い空欄 [brank:line]',
  '![ロゴ](logo.png:120)',
  '![ない画像](missing.png)',
  '## 表',
  '| 列A | 列B |',
  '|---|---|',
  '| 1 | 2 |',
  '```',
  'const answer = 42; // コードブロック',
  '```',
  ...PARAGRAPHS,
].join('\n');

const LAYOUTS = [
  { value: 'a4', button: 'printA4Button', className: 'print-layout-a4', margin: 18,
    notice: 'A4縦普通の印刷画面を開きました。' },
  { value: 'two-column', button: 'printTwoColumnButton', className: 'print-layout-two-column', margin: 12,
    notice: 'A4縦2段組の印刷画面を開きました。' },
  { value: 'mobile', button: 'printMobileButton', className: 'print-layout-mobile', margin: 12,
    notice: 'スマホ閲覧用の印刷画面を開きました。PDFにする場合は Microsoft Print to PDF を選んでください。' },
];

// A fake page API that answers by argument: the logo is served, every other
// picture fails. Every call is recorded. window.print is replaced by a
// recorder of what the page looks like at the moment it is called.
function installPrintFakes({ name, text, logo, withoutShowModal }) {
  const calls = [];
  const bytes = [...new TextEncoder().encode(text)];
  const answers = {
    get_startup_mode: () => 'normal',
    get_startup_file_path: () => `/docs/${name}`,
    read_file_from_path: () => ({ path: `/docs/${name}`, name, folder: '/docs', bytes }),
    read_image_file: (args) => (args.imagePath === 'logo.png'
      ? { mime: 'image/png', bytes: logo }
      : { error: '画像ファイルが見つかりません。' }),
  };
  window.__printFake = { calls };
  window.__VELNOR__ = {
    invoke(command, args) {
      calls.push({ name: command, args });
      const answer = answers[command]?.(args);
      if (answer === undefined) return Promise.reject(`Command ${command} not found`);
      if (answer && answer.error) return Promise.reject(answer.error);
      return Promise.resolve(JSON.parse(JSON.stringify(answer)));
    },
  };
  window.__prints = [];
  window.print = () => {
    const viewerImages = [...document.querySelectorAll('#viewer img')];
    window.__prints.push({
      bodyClasses: [...document.body.classList],
      rule: document.getElementById('printLayoutStyle').textContent,
      title: document.title,
      notice: document.getElementById('notice').textContent,
      dialogOpen: document.getElementById('printModeDialog').open,
      viewerShown: !document.getElementById('viewerMode').classList.contains('hidden'),
      editShown: !document.getElementById('editMode').classList.contains('hidden'),
      images: viewerImages.map((img) => ({ alt: img.alt, complete: img.complete, width: img.naturalWidth })),
    });
  };
  if (withoutShowModal) delete HTMLDialogElement.prototype.showModal;
}

let h;
before(async () => {
  h = await startHarness();
  rmSync(OUT, { recursive: true, force: true });
  mkdirSync(OUT, { recursive: true });
});
after(async () => {
  await h?.close();
});

async function openDocument({ name = 'print.md', text = PRINT_DOC, withoutShowModal = false } = {}) {
  const page = await h.context.newPage();
  page.on('pageerror', (e) => h.errors.push(String(e)));
  await page.addInitScript(installPrintFakes, { name, text, logo: LOGO, withoutShowModal });
  await page.goto(`${h.origin}/index.html`);
  await page.waitForFunction((n) => document.getElementById('fileName').textContent === n
    && document.getElementById('viewer').childElementCount > 0, name);
  return page;
}

const imageRequests = (page) => page.evaluate(
  () => window.__printFake.calls.filter((c) => c.name === 'read_image_file').length);

async function printThroughDialog(page, layout) {
  const count = await page.evaluate(() => window.__prints.length);
  await page.keyboard.press('Control+p');
  await page.waitForFunction(() => document.getElementById('printModeDialog').open);
  // under emulated print media the dialog is hidden, so click it from script
  await page.evaluate((id) => document.getElementById(id).click(), layout.button);
  await page.waitForFunction((n) => window.__prints.length === n + 1, count);
  return page.evaluate(() => window.__prints.at(-1));
}

test('each layout prints the viewer with its class, page rule, notice and the document title', async () => {
  const page = await openDocument();
  // start away from the viewer: printing switches to it and stays there
  await page.keyboard.press('Control+Shift+E');
  assert.equal(await page.evaluate(() => document.getElementById('viewerMode').classList.contains('hidden')), true);

  // no after-print in between: each layout must wipe the one before
  for (const layout of [LAYOUTS[2], LAYOUTS[1], LAYOUTS[0], LAYOUTS[2]]) {
    const before = await imageRequests(page);
    const shot = await printThroughDialog(page, layout);
    assert.deepEqual(shot.bodyClasses.filter((c) => c.startsWith('print-layout-')), [layout.className], layout.value);
    assert.match(shot.rule, /^@media print\s*\{\s*@page\s*\{/);
    assert.match(shot.rule, /size:\s*A4 portrait/);
    assert.match(shot.rule, new RegExp(`margin:\\s*${layout.margin}mm;`));
    assert.equal(shot.title, 'print.md');
    assert.equal(shot.notice, layout.notice);
    assert.equal(shot.dialogOpen, false);
    assert.equal(shot.viewerShown, true);
    assert.equal(shot.editShown, false);
    // every picture has settled before the print, read afresh: the logo
    // loaded, the missing one tried again and marked once
    assert.deepEqual(shot.images.map((i) => i.alt), ['ロゴ', `ない画像${FAILED}`]);
    assert.ok(shot.images[0].complete && shot.images[0].width === 256, 'logo loaded before printing');
    // one per picture, the answer serving both panes
    assert.equal(await imageRequests(page) - before, 2);
    assert.equal(await page.title(), 'Velnor', 'title restored after the print call');
  }

  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  const idle = await page.evaluate(() => ({
    classes: [...document.body.classList].filter((c) => c.startsWith('print-layout-')),
    rule: document.getElementById('printLayoutStyle').textContent,
    mode: document.getElementById('viewerMode').classList.contains('hidden'),
    notice: document.getElementById('notice').textContent,
  }));
  assert.deepEqual(idle, { classes: [], rule: '', mode: false, notice: LAYOUTS[2].notice });
  await page.close();
});

test('the dialog cancels by button and by Escape without printing', async () => {
  const page = await openDocument();
  for (const close of [() => page.click('#cancelPrintButton'), () => page.keyboard.press('Escape')]) {
    await page.keyboard.press('Control+p');
    await page.waitForFunction(() => document.getElementById('printModeDialog').open);
    await close();
    await page.waitForFunction(() => !document.getElementById('printModeDialog').open);
  }
  assert.equal(await page.evaluate(() => window.__prints.length), 0);
  assert.equal(await page.evaluate(() => document.body.className), '');
  await page.close();
});

test('without modal dialogs Ctrl+P and the print button print A4 at once', async () => {
  const page = await openDocument({ withoutShowModal: true });
  await page.keyboard.press('Control+p');
  await page.waitForFunction(() => window.__prints.length === 1);
  await page.evaluate(() => document.getElementById('printButton').click());
  await page.waitForFunction(() => window.__prints.length === 2);
  for (const shot of await page.evaluate(() => window.__prints)) {
    assert.deepEqual(shot.bodyClasses, ['print-layout-a4']);
    assert.equal(shot.notice, LAYOUTS[0].notice);
  }
  assert.equal(await page.evaluate(() => document.getElementById('printModeDialog').open), false);
  await page.close();
});

// ---- paper ----

function pdfInfo(file) {
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const [, w, hgt] = info.match(/Page size:\s+([\d.]+) x ([\d.]+) pts/);
  return { pages: Number(info.match(/Pages:\s+(\d+)/)[1]), width: Number(w), height: Number(hgt) };
}

// every word of the PDF with its page and box, in points
function pdfWords(file) {
  const html = execFileSync('pdftotext', ['-bbox', file, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const words = [];
  let pageNo = 0;
  for (const m of html.matchAll(/<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)) {
    if (m[0] === '<page ') { pageNo += 1; continue; }
    words.push({ page: pageNo, xMin: +m[1], yMin: +m[2], xMax: +m[3], yMax: +m[4], text: m[5] });
  }
  return words;
}

// The box around everything printed on each page, in points: pages rendered
// grey at 72 dpi (one pixel a point), ink is any pixel darker than light grey.
function inkBoxes(file) {
  const pgm = join(OUT, 'ink');
  rmSync(pgm, { recursive: true, force: true });
  mkdirSync(pgm);
  execFileSync('pdftoppm', ['-gray', '-r', '72', file, join(pgm, 'p')]);
  return readdirSync(pgm).sort().map((f) => {
    const data = readFileSync(join(pgm, f));
    const header = data.toString('latin1', 0, 64).match(/^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/);
    const [width, height] = [Number(header[1]), Number(header[2])];
    const pixels = data.subarray(header[0].length);
    const box = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        if (pixels[y * width + x] >= 200) continue;
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x + 1);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y + 1);
      }
    }
    return box;
  });
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function makePdf(page, label) {
  const file = join(OUT, `${label}.pdf`);
  await page.pdf({ path: file, preferCSSPageSize: true });
  const prefix = join(OUT, label);
  execFileSync('pdftoppm', ['-r', '60', '-png', file, prefix]);
  const pngs = readdirSync(OUT).filter((f) => f.startsWith(`${label}-`) && f.endsWith('.png'));
  return { file, info: pdfInfo(file), words: pdfWords(file), pngs, ink: inkBoxes(file) };
}

// What the page looks like under print media: what is shown, and the
// computed styles the paper depends on.
const printView = (page) => page.evaluate(() => {
  const shown = (el) => !!el && getComputedStyle(el).display !== 'none';
  const viewer = document.getElementById('viewer');
  const brank = viewer.querySelector('.md-brank');
  const display = viewer.querySelector('.katex-display');
  const para = viewer.querySelector('p');
  return {
    shown: Object.fromEntries(['.compactbar', '#controlPanel', '#searchRow', '#notice', '#editMode',
      '#viewerMode .pane-heading', '#printModeDialog', '#grepDialog', '#viewerMode']
      .map((s) => [s, shown(document.querySelector(s))])),
    bodyOverflow: getComputedStyle(document.body).overflow,
    brankBorder: brank && getComputedStyle(brank).borderTopColor,
    displayMath: display && { overflow: getComputedStyle(display).overflowX, width: display.scrollWidth <= display.clientWidth + 1 },
    katexCount: viewer.querySelectorAll('.katex').length,
    paraSize: para && getComputedStyle(para).fontSize,
    columns: getComputedStyle(viewer).columnCount,
  };
});

// texts of the page around the viewer that must never reach paper
const SHELL_TEXTS = ['Shift_JIS対応', '保存済み', '操作を表示', 'ビューア', '印刷形式を選ぶ', '印刷画面を開きました',
  'サンプル文書を表示', 'マニュアルを開きました', 'おすすめに戻す'];

test('each layout gives A4 portrait paper with its margins, type size and columns', async () => {
  const page = await openDocument();
  await page.emulateMedia({ media: 'print' });
  const sizes = {};
  for (const layout of LAYOUTS) {
    await printThroughDialog(page, layout);
    const view = await printView(page);
    assert.deepEqual(Object.values(view.shown), [false, false, false, false, false, false, false, false, true],
      `only the viewer pane is shown in print (${layout.value})`);
    assert.equal(view.brankBorder, 'rgb(0, 0, 0)', 'blank boxes print with black borders');
    assert.ok(view.displayMath, 'display formula rendered');
    assert.equal(view.displayMath.overflow, 'visible');
    assert.ok(view.displayMath.width, 'display formula not clipped');
    assert.ok(view.katexCount >= 2, 'inline and display formulas typeset');

    const pdf = await makePdf(page, layout.value);
    assert.ok(Math.abs(pdf.info.width - A4.width) < 0.5 && Math.abs(pdf.info.height - A4.height) < 0.5,
      `A4 portrait (${layout.value}): ${pdf.info.width} x ${pdf.info.height}`);
    assert.equal(pdf.pngs.length, pdf.info.pages, 'one PNG per page');
    const text = pdf.words.map((w) => w.text).join(' ');
    for (const shell of SHELL_TEXTS) assert.ok(!text.includes(shell), `"${shell}" must not reach paper (${layout.value})`);
    assert.ok(text.includes('4ac'), 'the formula reaches paper');

    const margin = layout.margin * MM;
    const body = pdf.words.filter((w) => w.text.startsWith('段落'));
    assert.ok(body.length >= 70, 'every paragraph printed');
    for (const ink of pdf.ink) {
      assert.ok(Math.abs(ink.left - margin) < 1.5, `left margin ${ink.left} ≈ ${margin} (${layout.value})`);
      assert.ok(ink.right <= A4.width - margin + 1, `right edge ${ink.right} (${layout.value})`);
      assert.ok(ink.top >= margin - 1, `top ${ink.top} (${layout.value})`);
      assert.ok(ink.bottom <= A4.height - margin + 1, `bottom ${ink.bottom} (${layout.value})`);
    }
    assert.ok(pdf.ink[0].top < margin + 30, `first line right below the top margin (${layout.value})`);
    assert.ok(pdf.ink.some((ink) => ink.right > A4.width - margin - 30), `lines reach the right margin (${layout.value})`);
    assert.ok(pdf.ink.slice(0, -1).some((ink) => ink.bottom > A4.height - margin - 110), `pages are filled (${layout.value})`);

    // starts of the paragraph lines: one column at the left margin, or two
    const starts = new Set(body.map((w) => Math.round(w.xMin)));
    const gap = 10 * MM;
    const rightColumn = margin + (A4.width - 2 * margin - gap) / 2 + gap;
    if (layout.value === 'two-column') {
      assert.equal(view.columns, '2');
      assert.ok([...starts].some((x) => Math.abs(x - rightColumn) < 2), `a right column at ${rightColumn}: ${[...starts]}`);
      const middle = A4.width / 2;
      assert.ok(!body.some((w) => w.xMin < middle - gap / 2 && w.xMax > middle + gap / 2), 'no line crosses the column gap');
      // filled one column after the other: the first page's left column is full before the right one starts
      // measured on every word, not on paragraph starts: where a paragraph
      // happens to begin depends on what stands above it
      const firstPage = pdf.words.filter((w) => w.page === 1);
      const leftBottom = Math.max(...firstPage.filter((w) => w.xMin < middle).map((w) => w.yMax));
      assert.ok(leftBottom > A4.height - margin - 40, 'left column runs to the bottom of the page');
    } else {
      assert.ok([...starts].every((x) => Math.abs(x - margin) < 2), `single column (${layout.value}): ${[...starts]}`);
    }
    sizes[layout.value] = { word: median(body.map((w) => w.yMax - w.yMin)), css: view.paraSize, pages: pdf.info.pages };
  }
  // 11pt, 10pt and 14pt body type
  assert.deepEqual([sizes.a4.css, sizes['two-column'].css, sizes.mobile.css], ['14.6667px', '13.3333px', '18.6667px']);
  const ratio = (a, b) => sizes[a].word / sizes[b].word;
  assert.ok(Math.abs(ratio('mobile', 'a4') - 14 / 11) < 0.08, `mobile type larger: ${ratio('mobile', 'a4')}`);
  assert.ok(Math.abs(ratio('two-column', 'a4') - 10 / 11) < 0.08, `two-column type smaller: ${ratio('two-column', 'a4')}`);
  assert.ok(sizes['two-column'].pages < sizes.a4.pages && sizes.a4.pages < sizes.mobile.pages,
    `page counts ${JSON.stringify(sizes)}`);
  writeFileSync(join(OUT, 'sizes.json'), JSON.stringify(sizes, null, 2));
  await page.close();
});

test('a print outside the dialog uses the base rules: 18mm margins on the default paper', async () => {
  const page = await openDocument();
  await page.emulateMedia({ media: 'print' });
  const pdf = await makePdf(page, 'base');
  assert.ok(Math.abs(pdf.info.width - A4.width) > 5, `default paper, not A4: ${pdf.info.width}`);
  for (const ink of pdf.ink) assert.ok(Math.abs(ink.left - 18 * MM) < 1.5, `left margin ${ink.left}`);
  assert.ok(pdf.ink[0].top >= 18 * MM - 1 && pdf.ink[0].top < 18 * MM + 30, `top margin ${pdf.ink[0].top}`);
  assert.deepEqual(await page.evaluate(() => [...document.body.classList]), []);
  await page.close();
});

// Each layout breaks long words of plain text (print-paper.test.mjs counts
// every letter); two-column and mobile also take their code size.
test('a plain-text document prints as one block; two-column and mobile break its long words', async () => {
  const text = ['一行目のテキストです。', LONG_WORD, ...PARAGRAPHS.slice(0, 5)].join('\r\n');
  const page = await openDocument({ name: 'notes.txt', text });
  await page.emulateMedia({ media: 'print' });
  const expected = { 'two-column': '11.3333px', mobile: '14px' };
  for (const layout of LAYOUTS.slice(1)) {
    await printThroughDialog(page, layout);
    const pre = await page.evaluate(() => {
      const el = document.querySelector('#viewer > pre');
      return { count: document.getElementById('viewer').children.length, size: getComputedStyle(el).fontSize };
    });
    assert.equal(pre.count, 1);
    assert.equal(pre.size, expected[layout.value], layout.value);
    const pdf = await makePdf(page, `text-${layout.value}`);
    const right = Math.max(...pdf.ink.map((ink) => ink.right));
    assert.ok(right <= A4.width - layout.margin * MM + 1, `nothing runs off the paper (${layout.value}): ${right}`);
    assert.ok(pdf.words.some((w) => /^W{10,}$/.test(w.text)), 'the long word is printed');
  }
  await page.close();
});

test('no page errors', () => {
  assert.deepEqual(h.errors, []);
});
