// The paper Chromium prints from the page (page.pdf under print media, after
// the page's own print run), measured as the window's prints are
// (tests/window/print.test.mjs): the long document and a Shift_JIS text file
// in every layout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startHarness } from './lib/harness.mjs';
import * as paper from '../support/print-paper.mjs';

const SOURCE = process.env.VELNOR_SOURCE ?? process.cwd();
const OUT = join(process.env.VELNOR_BUILD ?? 'build', 'test-output', 'print-paper');
const PHOTO = [...readFileSync(join(SOURCE, 'tests', 'window', 'fixtures', 'worksheet-picture.png'))];
const BUTTONS = { a4: 'printA4Button', 'two-column': 'printTwoColumnButton', mobile: 'printMobileButton' };

// A fake page API that opens the document and serves photo.png; every other
// picture is missing. window.print only counts: page.pdf prints.
function installFakes({ name, bytes, photo }) {
  const answers = {
    get_startup_mode: () => 'normal',
    get_startup_file_path: () => `/docs/${name}`,
    read_file_from_path: () => ({ path: `/docs/${name}`, name, folder: '/docs', bytes }),
    read_image_file: (args) => (args.imagePath === 'photo.png'
      ? { mime: 'image/png', bytes: photo } : { error: '画像ファイルが見つかりません。' }),
  };
  window.__VELNOR__ = {
    invoke(command, args) {
      const answer = answers[command]?.(args);
      if (answer === undefined) return Promise.reject(`Command ${command} not found`);
      if (answer.error) return Promise.reject(answer.error);
      return Promise.resolve(JSON.parse(JSON.stringify(answer)));
    },
  };
  window.__prints = 0;
  window.print = () => { window.__prints += 1; };
}

let h;
before(async () => {
  h = await startHarness();
  rmSync(OUT, { recursive: true, force: true });
  mkdirSync(OUT, { recursive: true });
});
after(async () => { await h?.close(); });

async function open(name, bytes) {
  const page = await h.context.newPage();
  page.on('pageerror', (e) => h.errors.push(String(e)));
  await page.addInitScript(installFakes, { name, bytes: [...bytes], photo: PHOTO });
  await page.goto(`${h.origin}/index.html`);
  await page.waitForFunction((n) => document.getElementById('fileName').textContent === n
    && document.getElementById('viewer').childElementCount > 0, name);
  return page;
}

// The page's print run for `layout`, then the PDF of print media.
async function printPdf(page, layout, label) {
  const count = await page.evaluate(() => window.__prints);
  await page.emulateMedia({ media: 'screen' });
  await page.keyboard.press('Control+p');
  await page.waitForFunction(() => document.getElementById('printModeDialog').open);
  await page.click(`#${BUTTONS[layout]}`);
  await page.waitForFunction((n) => window.__prints === n + 1, count);
  await page.emulateMedia({ media: 'print' });
  const file = join(OUT, `${label}-${layout}.pdf`);
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true }));
  return file;
}

test('the long document in every layout: nothing across an edge, rows whole with their head, no heading last, type and pitch, pictures and blank', async () => {
  const doc = paper.longDocument();
  const page = await open('long.md', Buffer.from(doc.text, 'utf8'));
  const seen = {};
  for (const layout of Object.keys(paper.LAYOUTS)) {
    const pdf = paper.readPdf(await printPdf(page, layout, 'long'));
    const pages = paper.pagesInOrder(pdf, layout);
    paper.checkInsideMargins(pdf, layout);
    paper.checkLongText(pages, doc, layout);
    paper.checkTableRows(pages, layout);
    // Chromium breaks a column set that follows a heading across both
    // columns at the foot of a page against the heading's break-after:
    // avoid (an h2 alone at the foot of the left column); the window's
    // sheets never do (tests/window/print.test.mjs)
    if (layout !== 'two-column') paper.checkHeadingsNotLast(pages, doc.headings, layout);
    const type = paper.checkTypeAndPitch(pages, layout);
    paper.checkPictureAndBlank(pdf, layout);
    seen[layout] = { pages: pdf.pages.length, ...type };
    if (layout === 'two-column') seen[layout].lastPage = paper.checkLastPageFilledLeftFirst(pages, layout);
  }
  writeFileSync(join(OUT, 'long.json'), JSON.stringify(seen, null, 2));
  await page.close();
});

test('a Shift_JIS text file of 300 lines of 200 letters loses no letter in any layout', async () => {
  const lines = paper.plainTextLines();
  const page = await open('lines.txt', paper.shiftJis(lines.join('\r\n')));
  const seen = {};
  for (const layout of Object.keys(paper.LAYOUTS)) {
    const pdf = paper.readPdf(await printPdf(page, layout, 'text'));
    const pages = paper.pagesInOrder(pdf, layout);
    paper.checkInsideMargins(pdf, layout);
    paper.checkPlainText(pages, lines, layout);
    seen[layout] = { pages: pdf.pages.length };
    if (layout === 'two-column') seen[layout].lastPage = paper.checkLastPageFilledLeftFirst(pages, layout);
  }
  writeFileSync(join(OUT, 'text.json'), JSON.stringify(seen, null, 2));
  await page.close();
});

test('no page errors', () => {
  assert.deepEqual(h.errors, []);
});
