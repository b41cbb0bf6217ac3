// What printed paper must show, for the window's prints and Chromium's:
// the documents printed, and checks measured in the PDFs (text spans, drawn
// paths and pictures with their boxes, read by pdf_layout.py).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const MM = 72 / 25.4;
export const A4 = { width: 210 * MM, height: 297 * MM };
export const FAILED = ' (画像を読み込めませんでした)';

// margins in mm, body type in pt and its line height
export const LAYOUTS = {
  a4: { margin: 18, size: 11, lineHeight: 1.65, columns: 1 },
  'two-column': { margin: 12, size: 10, lineHeight: 1.55, columns: 2 },
  mobile: { margin: 12, size: 14, lineHeight: 1.7, columns: 1 },
};

const squash = (s) => s.normalize('NFKC').replace(/\s+/g, '');

// ---- the documents

const JAPANESE = 'この段落は印刷したときに行の送りと改ページを確かめるための文章です。'
  + '教室で配る資料には説明が何行も続くことがよくあり、途中でページが変わっても一文字も欠けずに読めなければなりません。'
  + 'ひらがなとカタカナ、漢字、それにABCや123のような英数字も混ぜて、幅の違う文字が並ぶ行を作っています。';

// A long document: many headings, long Japanese paragraphs, three tables of
// 40 rows, code, nested lists, display formulas, a photo of 8 cm, two
// missing pictures (one with a size) and a blank of 40em.
export function longDocument() {
  const lines = ['# 印刷の長い文書', ''];
  const headings = ['印刷の長い文書'];
  let paragraph = 0;
  let table = 0;
  let code = 0;
  const para = () => `段落${++paragraph}：${JAPANESE}`;
  for (let s = 1; s <= 9; s += 1) {
    if (s === 6) {
      lines.push('# 後半の章', '');
      headings.push('後半の章');
    }
    lines.push(`## 第${s}節 見出しの確認`, '');
    headings.push(`第${s}節見出しの確認`);
    for (let i = 0; i < 3; i += 1) lines.push(para(), '');
    lines.push(`### ${s}の1 小見出し`, '');
    headings.push(`${s}の1小見出し`);
    lines.push(`- 項目${s}の一つ目`, `  - 入れ子${s}の一つ目`, `  - 入れ子${s}の二つ目`, `- 項目${s}の二つ目`, '');
    lines.push(para(), '');
    if (s % 3 === 1) {
      table += 1;
      lines.push(`| 表${table}の列A | 表${table}の列B |`, '|---|---|');
      for (let r = 1; r <= 40; r += 1) lines.push(`| 表${table}-${r}行 | 値は${r * 7}です |`);
      lines.push('');
    }
    if (s % 3 === 2) {
      code += 1;
      lines.push('```');
      for (let c = 1; c <= 45; c += 1) lines.push(`コード${code}-${c}: const value${c} = ${c} * 2;`);
      lines.push(`コード${code}-長い行:${'x'.repeat(180)}`);
      lines.push('```', '');
    }
    if (s === 3) {
      lines.push('\\[x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}\\]', '', '![写真](photo.png:8cm)', '',
        '![ない写真](gone.png:6cm)', '', '![ない図](nothing.png)', '',
        '答えを書く欄 [brank:40em,5em] ここまで', '');
    }
    if (s === 7) lines.push('\\[\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}\\]', '');
    lines.push(`### ${s}の2 まとめ`, '');
    headings.push(`${s}の2まとめ`);
    for (let i = 0; i < 2; i += 1) lines.push(para(), '');
  }
  return { text: lines.join('\n'), headings, paragraphs: paragraph, tables: table, codeBlocks: code };
}

// A plain-text file: 300 lines of 200 letters without a space, in Shift_JIS with CRLF.
const LETTERS = 'あいうえおかきくけこさしすせそABCDEFGHIJたちつてとなにぬねの0123456789';
export function plainTextLines() {
  return Array.from({ length: 300 }, (_, i) => {
    const head = `行${String(i + 1).padStart(3, '0')}:`;
    let line = head;
    for (let k = 0; line.length < 200; k += 1) line += LETTERS[(i + k) % LETTERS.length];
    return line;
  });
}

// Shift_JIS of ASCII, hiragana and the one kanji of the lines above.
export function shiftJis(text) {
  const out = [];
  for (const ch of text) {
    const cp = ch.codePointAt(0);
    if (cp < 0x80) out.push(cp);
    else if (cp >= 0x3041 && cp <= 0x3093) out.push(0x82, 0x9f + cp - 0x3041);
    else if (ch === '行') out.push(0x8d, 0x73);
    else throw new Error(`no Shift_JIS here for ${ch}`);
  }
  return Buffer.from(out);
}

// ---- reading a PDF

export function readPdf(file) {
  const json = execFileSync('/usr/bin/python3', [path.join(HERE, 'pdf_layout.py'), file],
    { encoding: 'utf8', maxBuffer: 256 << 20 });
  return JSON.parse(json);
}

// The page's text lines: spans on one baseline in one column, left to right.
// In two columns a line that crosses the middle, or a level-1 heading (16 pt
// type), spans both.
function linesOf(page, layout) {
  const middle = page.width / 2;
  const lines = [];
  for (const span of page.spans) {
    const [x0, y0, x1, y1] = span.box;
    let column = 0;
    if (LAYOUTS[layout].columns === 2) column = span.size > 15 ? 'all' : x1 <= middle ? 0 : x0 >= middle ? 1 : 'all';
    const line = lines.find((l) => l.column === column && Math.abs(l.baseline - span.baseline) < 1.5);
    if (line) {
      line.spans.push(span);
      line.top = Math.min(line.top, y0);
      line.bottom = Math.max(line.bottom, y1);
      line.size = Math.max(line.size, span.size);
    } else {
      lines.push({ column, baseline: span.baseline, top: y0, bottom: y1, size: span.size, spans: [span] });
    }
  }
  for (const l of lines) l.text = squash(l.spans.sort((a, b) => a.box[0] - b.box[0]).map((s) => s.text).join(''));
  return lines.sort((a, b) => a.baseline - b.baseline);
}

// Per page, its lines in reading order: bands between lines across both
// columns, each band's left column before its right one.
export function pagesInOrder(pdf, layout) {
  return pdf.pages.map((page) => {
    const lines = linesOf(page, layout);
    if (LAYOUTS[layout].columns === 1) return { page, lines, columns: [lines] };
    const out = [];
    const columns = [[], []];
    let band = [[], []];
    const flush = () => {
      out.push(...band[0], ...band[1]);
      columns[0].push(...band[0]);
      columns[1].push(...band[1]);
      band = [[], []];
    };
    for (const line of lines) {
      if (line.column === 'all') {
        flush();
        out.push(line);
      } else {
        band[line.column].push(line);
      }
    }
    flush();
    return { page, lines: out, columns };
  });
}

export const allText = (pages) => pages.flatMap((p) => p.lines.map((l) => l.text)).join('');

const numbers = (text, pattern) => [...text.matchAll(pattern)].map((m) => m.slice(1).map(Number));

function assertSequence(found, expected, what) {
  assert.deepEqual(found.map((n) => n.join('-')), expected.map((n) => n.join('-')), `${what} once each, in order`);
}

// ---- checks

// Everything drawn lies inside the page's margins: no line, row, formula,
// picture or blank crosses an edge, and the paper is A4.
export function checkInsideMargins(pdf, layout) {
  const margin = LAYOUTS[layout].margin * MM;
  const slack = 0.5 * MM;
  pdf.pages.forEach((page, i) => {
    assert.ok(Math.abs(page.width - A4.width) < 1 && Math.abs(page.height - A4.height) < 1, `A4 (${layout}): ${page.width} x ${page.height}`);
    const inside = ([x0, y0, x1, y1]) => x0 >= margin - slack && y0 >= margin - slack
      && x1 <= page.width - margin + slack && y1 <= page.height - margin + slack;
    // text boxes are not cut by a clip, so a line sliced at an edge shows
    // here; drawings are (formulas draw wide and clip), so their ink counts
    // (a span's box is its font's, above and below its glyphs: a quarter of
    // it each way is room a whole line never needs, and a sliced one does)
    const glyphs = ([x0, y0, x1, y1]) => [x0, y0 + (y1 - y0) / 4, x1, y1 - (y1 - y0) / 4];
    const out = [
      ...page.spans.filter((s) => !inside(glyphs(s.box))).map((s) => `text "${s.text}" ${s.box}`),
      ...(page.ink && !inside(page.ink) ? [`ink ${page.ink}`] : []),
      ...page.images.filter((b) => !inside(b)).map((b) => `picture ${b}`),
    ];
    assert.deepEqual(out, [], `inside the margins (${layout}, page ${i + 1})`);
  });
}

// Paragraphs, table rows and code lines of the long document: each once, in order.
export function checkLongText(pages, doc, layout) {
  const text = allText(pages);
  assertSequence(numbers(text, /段落(\d+):/g), Array.from({ length: doc.paragraphs }, (_, i) => [i + 1]), `paragraphs (${layout})`);
  const rows = [];
  for (let t = 1; t <= doc.tables; t += 1) for (let r = 1; r <= 40; r += 1) rows.push([t, r]);
  assertSequence(numbers(text, /表(\d+)-(\d+)行/g), rows, `table rows (${layout})`);
  const code = [];
  for (let c = 1; c <= doc.codeBlocks; c += 1) for (let l = 1; l <= 45; l += 1) code.push([c, l]);
  assertSequence(numbers(text, /コード(\d+)-(\d+):/g), code, `code lines (${layout})`);
  assert.ok(text.includes(squash(`x${'x'.repeat(179)}`)), `a long code line whole (${layout})`);
  assert.ok(text.includes(squash(JAPANESE)), `a paragraph whole (${layout})`);
  for (const alt of ['ない写真', 'ない図']) assert.ok(text.includes(squash(alt + FAILED)), `"${alt}" named with the note (${layout})`);
}

// Every table row stands whole on its page: a rule above and below its text,
// and a table that goes on on a page shows its head there first.
export function checkTableRows(pages, layout) {
  for (const [i, { page, columns }] of pages.entries()) {
    const rules = page.drawings.map((d) => d.box).filter(([x0, y0, x1, y1]) => y1 - y0 <= 2 && x1 - x0 >= 10);
    for (const column of columns) {
      const seen = new Set();
      for (const line of column) {
        const head = line.text.match(/^表(\d+)の列A/);
        if (head) seen.add(head[1]);
        const row = line.text.match(/^表(\d+)-(\d+)行/);
        if (!row) continue;
        const [x0] = line.spans[0].box;
        const near = (y, from, to) => rules.some(([rx0, ry0, rx1, ry1]) => rx0 <= x0 && rx1 >= x0 && (ry0 + ry1) / 2 >= y + from && (ry0 + ry1) / 2 <= y + to);
        const where = `${layout}, page ${i + 1}, row ${row[1]}-${row[2]}`;
        assert.ok(near(line.top, -14, 0.5), `a rule above the row (${where})`);
        assert.ok(near(line.bottom, -0.5, 14), `a rule below the row (${where})`);
        assert.ok(seen.has(row[1]), `the table's head above its rows on the page (${where})`);
      }
    }
  }
}

// No heading is the last line of a column or page (but at the very end).
export function checkHeadingsNotLast(pages, headings, layout) {
  const names = new Set(headings.map(squash));
  const ends = [];
  pages.forEach(({ columns }, i) => columns.forEach((column, c) => {
    if (column.length) ends.push({ line: column.at(-1), where: `page ${i + 1}, column ${c + 1}` });
  }));
  const last = ends.pop();
  const bad = ends.filter((e) => names.has(e.line.text)).map((e) => `${e.line.text} (${e.where})`);
  assert.deepEqual(bad, [], `no heading last in a column or on a page (${layout})`);
  return last;
}

// Body type at the layout's size, and the line pitch within 1 % of size ×
// line height: the mean distance of baselines over runs of body lines
// (whole pixels may alternate between lines; the mean is the pitch).
export function checkTypeAndPitch(pages, layout, { bodyLine = (l) => /^段落\d+:/.test(l.text) } = {}) {
  const { size, lineHeight } = LAYOUTS[layout];
  const expected = size * lineHeight;
  const sizes = [];
  const pitches = [];
  for (const { columns } of pages) {
    for (const column of columns) {
      let run = [];
      const close = () => {
        if (run.length >= 4) pitches.push((run.at(-1).baseline - run[0].baseline) / (run.length - 1));
        run = [];
      };
      for (const line of column) {
        const body = Math.abs(line.size - (run[0]?.size ?? line.size)) < 0.3;
        const gap = run.length ? line.baseline - run.at(-1).baseline : 0;
        if (run.length && (!body || gap > expected * 1.15 || gap < expected * 0.85)) close();
        if (bodyLine(line) || run.length) run.push(line);
        if (bodyLine(line)) sizes.push(line.size);
      }
      close();
    }
  }
  const median = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];
  assert.ok(sizes.length > 5 && pitches.length > 3, `body lines found (${layout}): ${sizes.length}, ${pitches.length}`);
  assert.ok(Math.abs(median(sizes) / size - 1) < 0.02, `body type ${median(sizes)} pt, ${size} pt asked (${layout})`);
  const pitch = pitches.reduce((a, b) => a + b, 0) / pitches.length;
  assert.ok(Math.abs(pitch / expected - 1) < 0.01, `line pitch ${pitch.toFixed(2)} pt, ${expected.toFixed(2)} asked (${layout})`);
  return { size: median(sizes), pitch };
}

// The photo once, 8 cm wide, and the 40em blank no wider than the text.
export function checkPictureAndBlank(pdf, layout) {
  const margin = LAYOUTS[layout].margin * MM;
  // (Chromium draws a small broken-picture sign beside a missing picture's text)
  const images = pdf.pages.flatMap((p) => p.images).filter(([x0, , x1]) => x1 - x0 > 10 * MM);
  assert.equal(images.length, 1, `one picture (${layout})`);
  const [x0, , x1] = images[0];
  assert.ok(Math.abs((x1 - x0) / (80 * MM) - 1) < 0.02, `the photo 8 cm wide (${layout}): ${((x1 - x0) / MM).toFixed(1)} mm`);
  const size = LAYOUTS[layout].size;
  // the blank: a black box 5em high, drawn as one rectangle (Chromium) or
  // as its four sides (WebKit): the two sides 5em high give its width
  const black = (c) => c && c.every((v) => v < 0.1);
  const boxes = [];
  for (const page of pdf.pages) {
    const tall = page.drawings.filter((d) => (black(d.color) || black(d.fill)) && d.box[3] - d.box[1] > 3.5 * size);
    if (!tall.length) continue;
    boxes.push([Math.min(...tall.map((d) => d.box[0])), Math.min(...tall.map((d) => d.box[1])),
      Math.max(...tall.map((d) => d.box[2])), Math.max(...tall.map((d) => d.box[3]))]);
  }
  assert.equal(boxes.length, 1, `the blank drawn once (${layout})`);
  const [bx0, , bx1] = boxes[0];
  assert.ok(bx1 - bx0 > 10 * size, `the blank wide (${layout}): ${boxes[0]}`);
  assert.ok(bx0 >= margin - 1 && bx1 <= A4.width - margin + 1, `the blank inside the margins (${layout}): ${boxes[0]}`);
}

// "two-column": the last page's columns are filled one after the other, so
// a right column with text has a left one that runs to the foot of the page.
export function checkLastPageFilledLeftFirst(pages, layout) {
  const { page, columns } = pages.at(-1);
  const margin = LAYOUTS[layout].margin * MM;
  const pitch = LAYOUTS[layout].size * LAYOUTS[layout].lineHeight;
  if (!columns[1].length) return 'right column empty';
  const leftBottom = Math.max(...columns[0].map((l) => l.bottom));
  assert.ok(leftBottom > page.height - margin - 3 * pitch,
    `left column full before the right one starts (last page): ${leftBottom} of ${page.height - margin}`);
  return 'both columns';
}

// A plain-text print: every letter of the lines, in order.
export function checkPlainText(pages, lines, layout) {
  const text = allText(pages);
  const expected = squash(lines.join(''));
  if (text !== expected) {
    let at = 0;
    while (at < text.length && text[at] === expected[at]) at += 1;
    assert.fail(`every letter printed (${layout}): ${text.length} of ${expected.length}, differs at ${at}: `
      + `"${text.slice(at, at + 30)}" for "${expected.slice(at, at + 30)}"`);
  }
}
