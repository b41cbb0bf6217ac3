// Sheets for printing in the program's window, one sheet a page. WebKit's
// own pagination cuts table rows and lines at page edges, lets headings end
// a page and gives a multi-column box a single column, so the viewer's blocks
// are laid into A4 sheets here: one column, or for "two-column" level-1
// headings as rows across both columns and bands of two column boxes filled
// in order (balanced only where a row follows them on the sheet). Tables are
// cut between rows and repeat their head; paragraphs, list items and code
// blocks are cut between lines; formulas, pictures, blanks and headings are
// never cut, and a heading never ends a column.
//
// Sheets are laid out out of sight with the print rules of the style sheet
// (copied here for the sheets, since the screen never sees print media) and
// the zoom that prints them, and each sheet is a box of fixed size
// (contain: size), so what is measured here is what the paper shows.

const A4_MM = { width: 210, height: 297 };
// a sheet a little shorter than the printable height: rounding never pushes
// a sheet over its page and leaves a blank one after it
const SLACK_MM = 0.5;
const EPSILON = 0.5;

// Kept whole wherever they fall: one piece of a line each.
const ATOMIC = 'img, .katex, .md-brank-anchor, br';

const kindOf = (el, columns) => {
  const tag = el.tagName;
  if (tag === 'H1' && columns > 1) return 'row';
  if (tag === 'H1') return 'heading';
  if (/^H[2-6]$/.test(tag)) return 'heading';
  if (tag === 'P' || tag === 'LI' || tag === 'PRE') return 'lines';
  if (tag === 'TABLE' && el.tBodies.length === 1 && el.tBodies[0].rows.length > 0) return 'table';
  return 'whole';
};

// ---- positions inside a block: every character of its text and every atomic element counts one

function items(root) {
  const list = [];
  const walk = (node) => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === Node.TEXT_NODE) {
        if (child.length) list.push({ node: child, length: child.length, atomic: false });
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        if (child.matches(ATOMIC)) list.push({ node: child, length: 1, atomic: true });
        else walk(child);
      }
    }
  };
  walk(root);
  let at = 0;
  for (const item of list) {
    item.start = at;
    at += item.length;
  }
  return { list, total: at };
}

function itemAt(all, pos) {
  let lo = 0;
  let hi = all.list.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (all.list[mid].start <= pos) lo = mid;
    else hi = mid - 1;
  }
  return all.list[lo];
}

// The DOM boundary just before position `pos` (or the end of `root`).
function boundary(root, all, pos) {
  if (pos >= all.total) return [root, root.childNodes.length];
  const item = itemAt(all, pos);
  if (item.atomic) {
    const parent = item.node.parentNode;
    return [parent, Array.prototype.indexOf.call(parent.childNodes, item.node)];
  }
  return [item.node, pos - item.start];
}

// The part of block `source` from position `from` on, as a new element.
function sliceFrom(source, from) {
  const copy = source.cloneNode(false);
  if (from <= 0) {
    for (const child of source.childNodes) copy.append(child.cloneNode(true));
    return copy;
  }
  const all = items(source);
  const range = document.createRange();
  range.setStart(...boundary(source, all, from));
  range.setEnd(source, source.childNodes.length);
  copy.append(range.cloneContents());
  return copy;
}

// Cuts `placed` (a block in its column) so that what stays ends above
// `limit`: returns the position of the first piece that goes on, or 0 when
// not one line fits.
function linesThatFit(placed, limit) {
  const all = items(placed);
  const range = document.createRange();
  const rectOf = (pos) => {
    const item = itemAt(all, pos);
    if (item.atomic) return item.node.getBoundingClientRect();
    const offset = pos - item.start;
    const code = item.node.data.charCodeAt(offset);
    const end = Math.min(item.length, offset + (code >= 0xd800 && code <= 0xdbff ? 2 : 1));
    range.setStart(item.node, offset);
    range.setEnd(item.node, end);
    // a character that starts a wrapped line also gives an empty box at the
    // end of the line before; its own glyph is the last box with a width
    const rects = [...range.getClientRects()].filter((r) => r.width > 0);
    return rects.at(-1) ?? range.getBoundingClientRect();
  };
  // pieces that take room on a line: white space and line ends give no box to measure
  const probes = [];
  for (const item of all.list) {
    if (item.atomic) {
      probes.push(item.start);
      continue;
    }
    const text = item.node.data;
    for (let i = 0; i < text.length; i += 1) {
      const code = text.charCodeAt(i);
      if (code >= 0xdc00 && code <= 0xdfff) continue;
      if (!/\s/.test(text[i])) probes.push(item.start + i);
    }
  }
  if (!probes.length) return 0;
  // the first piece whose box reaches below the limit
  let lo = 0;
  let hi = probes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rectOf(probes[mid]).bottom > limit) hi = mid;
    else lo = mid + 1;
  }
  if (lo >= probes.length) return all.total;
  // back to the start of its line: pieces of one line overlap vertically
  let first = lo;
  let rect = rectOf(probes[first]);
  while (first > 0) {
    const before = rectOf(probes[first - 1]);
    if (before.bottom <= rect.top + 1) break;
    first -= 1;
    rect = before;
  }
  return first === 0 ? 0 : probes[first];
}

// ---- units: what the viewer's blocks are cut into while they are laid out

// Lists are laid out by their items, each inside a copy of its list.
function unitsOf(source, columns) {
  const units = [];
  for (const el of source.children) {
    if (el.tagName === 'UL' || el.tagName === 'OL') {
      for (const li of el.children) units.push({ source: li, list: el, kind: 'lines', start: 0 });
    } else {
      units.push({ source: el, kind: kindOf(el, columns), start: 0 });
    }
  }
  return units;
}

function tableFrom(source, firstRow, endRow) {
  const copy = source.cloneNode(false);
  for (const child of source.children) {
    if (child === source.tBodies[0]) {
      const body = child.cloneNode(false);
      const rows = [...child.rows].slice(firstRow, endRow);
      for (const row of rows) body.append(row.cloneNode(true));
      copy.append(body);
    } else {
      copy.append(child.cloneNode(true));
    }
  }
  return copy;
}

// The element for a unit from where it was cut, marked as a continuation.
function elementOf(unit) {
  let el;
  if (unit.kind === 'table') el = tableFrom(unit.source, unit.start, Infinity);
  else if (unit.kind === 'lines') el = sliceFrom(unit.source, unit.start);
  else el = unit.source.cloneNode(true);
  if (unit.start > 0) el.classList.add('print-cut-tail');
  return el;
}

// Puts the unit's element into the column (inside a copy of its list, when
// it is a list item) and returns it.
function append(column, unit, el) {
  if (!unit.list) {
    column.append(el);
    return el;
  }
  let wrapper = column.lastElementChild;
  if (!wrapper || wrapper.printSource !== unit.list) {
    wrapper = unit.list.cloneNode(false);
    wrapper.printSource = unit.list;
    column.append(wrapper);
  }
  wrapper.append(el);
  return el;
}

function removePlaced(el) {
  const parent = el.parentNode;
  el.remove();
  if (parent.printSource && !parent.firstChild) parent.remove();
}

const bottomOf = (el) => el.getBoundingClientRect().bottom;

// Places as much of `unit` into `column` as ends above `limit`. Returns
// { el } when all of it went in, { el, rest } when it was cut (rest: the unit
// from the cut on), or null when not even its first line fits.
function place(column, unit, limit) {
  const el = append(column, unit, elementOf(unit));
  if (bottomOf(column) <= limit + EPSILON) return { el };
  const cut = unit.kind === 'lines' ? cutLines(column, unit, el, limit)
    : unit.kind === 'table' ? cutTable(column, unit, el, limit) : null;
  if (cut) return cut;
  removePlaced(el);
  return null;
}

// A block of lines, placed as `el`, cut after the last line that still ends
// above limit: { el, rest } with the head in the column, or null (el stays).
function cutLines(column, unit, el, limit) {
  // the line's leading and the block's margin below its last glyph need
  // room too: aim higher by what is still over until the part that stays fits
  let aim = limit;
  for (let tries = 0; tries < 4; tries += 1) {
    const cut = linesThatFit(el, aim);
    if (cut <= 0) break;
    if (cut >= items(el).total) {
      aim -= bottomOf(column) - limit;
      continue;
    }
    const head = el.cloneNode(false);
    const range = document.createRange();
    range.setStart(el, 0);
    range.setEnd(...boundary(el, items(el), cut));
    head.append(range.cloneContents());
    head.classList.add('print-cut-head');
    el.replaceWith(head);
    const over = bottomOf(column) - limit;
    if (over <= EPSILON) return { el: head, rest: { ...unit, start: unit.start + cut } };
    head.replaceWith(el);
    aim -= over;
  }
  return null;
}

// A table, placed as `el`, cut after the last body row that still ends above
// limit, with its header repeated on the next part: { el, rest }, or null.
function cutTable(column, unit, el, limit) {
  const rows = [...el.tBodies[0].rows];
  const total = unit.source.tBodies[0].rows.length;
  let fit = 0;
  while (fit < rows.length && bottomOf(rows[fit]) <= limit + EPSILON) fit += 1;
  for (; fit > 0; fit -= 1) {
    if (unit.start + fit >= total) continue;
    const head = tableFrom(unit.source, unit.start, unit.start + fit);
    head.classList.add('print-cut-head');
    if (unit.start > 0) head.classList.add('print-cut-tail');
    el.replaceWith(head);
    if (bottomOf(column) <= limit + EPSILON) return { el: head, rest: { ...unit, start: unit.start + fit } };
    head.replaceWith(el);
  }
  return null;
}

// Fills the columns one after the other down to `limit`; returns the units
// left. With `force`, a unit taller than a whole column still goes into an
// empty one (clipped at the sheet's edge): there is nowhere better for it.
function fill(columns, queue, limit, force) {
  const left = queue.slice();
  for (const column of columns) {
    const placed = [];
    while (left.length) {
      const unit = left[0];
      const result = place(column, unit, limit);
      if (result && !result.rest) {
        placed.push({ unit, el: result.el });
        left.shift();
        continue;
      }
      if (result) {
        left[0] = result.rest;
        break;
      }
      if (!placed.length) {
        if (force) {
          append(column, unit, elementOf(unit));
          left.shift();
        }
        break;
      }
      // a heading goes on with what follows it, unless that would empty the column
      while (placed.length > 1 && placed.at(-1).unit.kind === 'heading') {
        const { unit: heading, el } = placed.pop();
        removePlaced(el);
        left.unshift(heading);
      }
      break;
    }
  }
  return left;
}

const clear = (columns) => columns.forEach((column) => column.replaceChildren());

class SheetBuilder {
  constructor(host, size, columns) {
    this.host = host;
    this.size = size;
    this.columns = columns;
    this.sheet = null;
  }

  // A sheet is a page box of the printed size; its body is laid out four
  // times as large and drawn scaled back (styles.css): WebKit rounds line
  // heights down to whole pixels, 0.8 pt each on paper, which put lines up
  // to 3 % closer than their type asks.
  newSheet() {
    const page = document.createElement('div');
    page.className = 'print-sheet';
    page.style.width = `${this.size.width}mm`;
    page.style.height = `${this.size.height}mm`;
    this.sheet = document.createElement('div');
    this.sheet.className = 'print-sheet-body';
    this.sheet.style.width = `${this.size.width}mm`;
    this.sheet.style.height = `${this.size.height}mm`;
    page.append(this.sheet);
    this.host.append(page);
  }

  get limit() {
    return this.sheet.getBoundingClientRect().bottom;
  }

  band() {
    const band = document.createElement('div');
    band.className = 'print-sheet-band';
    const columns = Array.from({ length: this.columns }, () => {
      const column = document.createElement('div');
      column.className = 'print-sheet-column print-sheet-box markdown-body';
      band.append(column);
      return column;
    });
    this.sheet.append(band);
    return { band, columns };
  }

  row(unit) {
    const row = document.createElement('div');
    row.className = 'print-sheet-row print-sheet-box markdown-body';
    row.append(elementOf(unit));
    this.sheet.append(row);
    return row;
  }

  // Whether the first line of `next` fits in a column below what the sheet holds.
  roomFor(next) {
    if (!next || next.kind === 'row') return true;
    const { band, columns } = this.band();
    const rest = fill(columns.slice(0, 1), [next], this.limit, false);
    band.remove();
    return !(rest.length === 1 && rest[0] === next);
  }

  // One section: the units between two level-1 headings across the columns.
  // Columns are filled one after the other; only a band that a row follows
  // on its sheet is balanced, as columns before a spanning heading are.
  section(queue, balance) {
    let left = queue;
    while (left.length) {
      const { band, columns } = this.band();
      // only at the top of a sheet is there no better place for a unit too tall for a column
      const force = !band.previousElementSibling
        || (band.previousElementSibling.classList.contains('print-sheet-row') && !band.previousElementSibling.previousElementSibling);
      const limit = this.limit;
      const rest = fill(columns, left, limit, force);
      if (rest.length === left.length && rest[0] === left[0]) {
        band.remove();
        this.newSheet();
        continue;
      }
      if (rest.length) {
        left = rest;
        this.newSheet();
        continue;
      }
      if (!balance || columns.length < 2) return;
      // It all fits: balance the columns at the lowest limit that still takes everything.
      let lo = band.getBoundingClientRect().top;
      let hi = limit;
      while (hi - lo > 1) {
        const mid = (lo + hi) / 2;
        clear(columns);
        if (fill(columns, left, mid, false).length) lo = mid;
        else hi = mid;
      }
      clear(columns);
      if (fill(columns, left, hi, false).length) {
        clear(columns);
        fill(columns, left, limit, force);
      }
      return;
    }
  }

  build(units) {
    this.newSheet();
    let i = 0;
    while (i < units.length) {
      if (units[i].kind !== 'row') {
        const start = i;
        while (i < units.length && units[i].kind !== 'row') i += 1;
        this.section(units.slice(start, i), i < units.length);
        continue;
      }
      const unit = units[i];
      i += 1;
      const row = this.row(unit);
      // a heading across the columns starts a new sheet when it, or the first line after it, would not fit
      if (row.previousElementSibling && (bottomOf(row) > this.limit + EPSILON || !this.roomFor(units[i]))) {
        row.remove();
        this.newSheet();
        this.row(unit);
      }
    }
    for (const page of [...this.host.querySelectorAll('.print-sheet')]) {
      if (!page.firstChild.firstChild) page.remove();
    }
    for (const band of this.host.querySelectorAll('.print-sheet-band')) {
      if (![...band.children].some((column) => column.firstChild)) band.remove();
    }
  }
}

// The style sheet's print rules for what the viewer shows, scoped to the
// sheets: they are measured on screen, where print media rules never apply.
const SCOPED = /\.markdown-body|^\.md-/;
function sheetRules() {
  const scope = (selector) => (selector.includes('.markdown-body')
    ? selector.replace('.markdown-body', '.print-sheets .markdown-body')
    : `.print-sheets ${selector}`);
  const out = [];
  for (const sheet of document.styleSheets) {
    let rules;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (const media of rules) {
      if (!(media instanceof CSSMediaRule) || media.media.mediaText.trim() !== 'print') continue;
      for (const rule of media.cssRules) {
        if (!(rule instanceof CSSStyleRule)) continue;
        // commas inside :is() or :not() do not part selectors
        const selectors = rule.selectorText.split(/,(?![^(]*\))/).map((part) => part.trim())
          .filter((part) => SCOPED.test(part));
        if (selectors.length) out.push(`${selectors.map(scope).join(', ')} { ${rule.style.cssText} }`);
      }
    }
  }
  return out.join('\n');
}

// A picture that cannot be shown prints as its alternative text, which a
// sized box of a picture without a source would hide.
function preparePictures(source, viewer) {
  const shown = viewer.querySelectorAll('img');
  source.querySelectorAll('img').forEach((img, i) => {
    const from = shown[i];
    const failed = !img.getAttribute('src') || (from && from.complete && from.naturalWidth === 0);
    if (failed) {
      const alt = document.createElement('span');
      alt.className = 'print-image-alt';
      alt.textContent = img.getAttribute('alt') || '';
      img.replaceWith(alt);
      return;
    }
    // copies take the room the picture loaded with before they decode again
    if (from?.naturalWidth && !img.hasAttribute('width')) {
      img.setAttribute('width', String(from.naturalWidth));
      img.setAttribute('height', String(from.naturalHeight));
    }
    img.decoding = 'sync';
  });
}

// Every picture of the sheets loaded and decoded: a picture whose decoding
// is still under way when the pages are drawn leaves its room empty.
async function decodePictures(host) {
  const decodeOne = async (img) => {
    if (!img.complete) {
      await new Promise((resolve) => {
        img.addEventListener('load', resolve, { once: true });
        img.addEventListener('error', resolve, { once: true });
      });
    }
    if (!img.naturalWidth || typeof img.decode !== 'function') return;
    // a decode cut short (the image busy with another request) is tried once more
    await img.decode().catch(() => img.decode()).catch(() => {});
  };
  await Promise.all([...host.querySelectorAll('img')].map(decodeOne));
}

// Builds the sheets for the viewer's content beside it and returns their
// container (remove it after printing). `margin` is the page margin in mm,
// `columns` 1 or 2.
export async function buildPrintSheets(viewer, { margin, columns = 1 }) {
  const host = document.createElement('div');
  host.className = 'print-sheets';
  host.setAttribute('aria-hidden', 'true');
  const style = document.createElement('style');
  style.textContent = sheetRules();
  host.append(style);
  // a private copy of the viewer to cut from
  const source = viewer.cloneNode(true);
  preparePictures(source, viewer);
  viewer.after(host);
  try {
    if (document.fonts?.ready) await document.fonts.ready;
    const size = { width: A4_MM.width - 2 * margin, height: A4_MM.height - 2 * margin - SLACK_MM };
    new SheetBuilder(host, size, columns).build(unitsOf(source, columns));
    await decodePictures(host);
  } catch (error) {
    host.remove();
    throw error;
  }
  return host;
}
