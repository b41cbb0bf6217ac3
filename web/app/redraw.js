// Redrawing the two rendered panes by blocks. The renderer's fragment stays
// the one source of truth: its pieces are compared with those of the last
// redraw, the nodes of blocks whose markup did not change are kept (only
// their data-source-line is brought up to date when lines above them came or
// went), and only the changed blocks are parsed, typeset and given their
// pictures. What the panes then hold is what putting the whole fragment into
// them and typesetting it would give.
import { renderMarkdownPieces } from './render/markdown.js';
import { inline } from './render/inline.js';
import { renderMath } from './render/math.js';
import { renderImages, resolveImageSource, pictureContext, keepOnlyPictures } from './image-loading.js';
import { documentGeneration } from './state.js';
import { memoByRounds } from './line-memo.js';

const LINE = / data-source-line="(\d+)"/;
const LINES = / data-source-line="\d+"/g;
// KaTeX shares \gdef definitions between the formulas of one typesetting
// pass, so a document that makes one is always typeset whole.
const GLOBAL_MACRO = /\\(?:gdef|xdef|global)(?![A-Za-z])/;

// the lines of the last redraw are answered from what they gave then
const inlineMemo = memoByRounds(inline);
// what was drawn last: the blocks with their nodes, and what they came from
let last = null;
// a whole drawing still going on in slices (drawInSlices), or null
let pending = null;

class Mismatch extends Error {}

function leaf(html) {
  const m = LINE.exec(html);
  return { html, key: html.replace(LINES, ''), line: m ? m[1] : null, pictures: html.includes('<img') };
}

// Lists and tables are blocks whose items or rows are compared one by one,
// so an edit in one row of a long table redraws that row only.
function group(kind, head, kids) {
  const top = leaf(head);
  const html = [head, ...kids.map((k) => k.html), kind === 'ul' ? '</ul>' : '</tbody></table>'].join('\n');
  return {
    kind,
    html,
    headKey: top.key,
    key: [top.key, ...kids.map((k) => k.key)].join('\n'),
    line: top.line,
    pictures: top.pictures || kids.some((k) => k.pictures),
    headPictures: top.pictures,
    kids,
  };
}

export function blocksOf(pieces) {
  const blocks = [];
  for (let i = 0; i < pieces.length; i++) {
    const piece = pieces[i];
    const kind = piece === '<ul>' ? 'ul' : piece.startsWith('<table') ? 'table' : null;
    if (!kind) {
      blocks.push(leaf(piece));
      continue;
    }
    const tail = kind === 'ul' ? '</ul>' : '</tbody></table>';
    const kids = [];
    while (++i < pieces.length && pieces[i] !== tail) kids.push(leaf(pieces[i]));
    blocks.push(group(kind, piece, kids));
  }
  return blocks;
}

const kidsParent = (kind, el) => (kind === 'ul' ? el : el.tBodies[0]);

// Ties a block to its element in the preview and its twin in the viewer.
function attach(block, el, twin) {
  block.el = el;
  block.twin = twin;
  if (!block.kids) return;
  const els = kidsParent(block.kind, el)?.children;
  const twins = kidsParent(block.kind, twin)?.children;
  if (!els || els.length !== block.kids.length || twins.length !== block.kids.length) throw new Mismatch();
  block.kids.forEach((kid, i) => attach(kid, els[i], twins[i]));
}

function setLine(block, line) {
  const set = (el) => {
    el.setAttribute('data-source-line', line);
    // a table carries its header line on the header row too
    if (block.kind === 'table') el.tHead?.rows[0]?.setAttribute('data-source-line', line);
  };
  set(block.el);
  set(block.twin);
}

// The new block has the markup of the old one, perhaps on other lines.
function keep(old, block) {
  block.el = old.el;
  block.twin = old.twin;
  if (block.line !== old.line && block.line !== null) setLine(block, block.line);
  if (block.kids) block.kids.forEach((kid, i) => keep(old.kids[i], kid));
}

// Parses and typesets new blocks in a detached box of the same kind as their
// parent, then makes their viewer twins.
function build(blocks, within, made) {
  if (blocks.length === 0) return;
  const html = blocks.map((b) => b.html).join('\n');
  const box = document.createElement('div');
  if (within === 'ul') box.innerHTML = `<ul>\n${html}\n</ul>`;
  else if (within === 'table') box.innerHTML = `<table><tbody>\n${html}\n</tbody></table>`;
  else box.innerHTML = html;
  renderMath(box);
  const parent = within ? kidsParent(within, box.firstElementChild) : box;
  const els = Array.from(parent?.children ?? []);
  if (els.length !== blocks.length) throw new Mismatch();
  blocks.forEach((block, i) => {
    const twin = els[i].cloneNode(true);
    attach(block, els[i], twin);
    made.push(block);
  });
}

// Replaces whatever stands between two kept elements (or a container's
// ends) with new elements, one line feed between neighbours as the joined
// fragment has it. Items and rows also have one before the first and after
// the last (inside: true).
function replaceBetween(parent, before, after, els, inside) {
  let node = before ? before.nextSibling : parent.firstChild;
  while (node && node !== after) {
    const next = node.nextSibling;
    node.remove();
    node = next;
  }
  const fragment = document.createDocumentFragment();
  const hasBefore = before !== null || inside;
  els.forEach((el, i) => {
    if (i > 0 || hasBefore) fragment.append('\n');
    fragment.append(el);
  });
  if ((after !== null || inside) && (els.length > 0 || hasBefore)) fragment.append('\n');
  parent.insertBefore(fragment, after);
}

const sameGroup = (a, b) => a.kids && b.kids && a.kind === b.kind && a.headKey === b.headKey;

function patchGroup(old, block, work) {
  block.el = old.el;
  block.twin = old.twin;
  if (block.line !== old.line && block.line !== null) setLine(block, block.line);
  patch(old.kids, block.kids, kidsParent(block.kind, block.el), kidsParent(block.kind, block.twin), block.kind, work);
}

// Brings the children of one preview parent and its viewer twin from the old
// blocks to the new ones: equal blocks at both ends are kept, lists and
// tables with the same opening are patched inside, the rest is rebuilt.
function patch(old, blocks, parent, twinParent, within, work) {
  let start = 0;
  let oldEnd = old.length;
  let end = blocks.length;
  while (start < oldEnd && start < end && old[start].key === blocks[start].key) keep(old[start], blocks[start++]);
  while (oldEnd > start && end > start && old[oldEnd - 1].key === blocks[end - 1].key) keep(old[--oldEnd], blocks[--end]);
  while (start < oldEnd && start < end && sameGroup(old[start], blocks[start])) patchGroup(old[start], blocks[start++], work);
  while (oldEnd > start && end > start && sameGroup(old[oldEnd - 1], blocks[end - 1])) patchGroup(old[--oldEnd], blocks[--end], work);
  if (start === oldEnd && start === end) return;

  const gone = old.slice(start, oldEnd);
  const fresh = blocks.slice(start, end);
  if (gone.some((b) => b.pictures)) work.picturesGone = true;
  const made = [];
  build(fresh, within, made);
  if (gone.length === fresh.length) {
    // as many blocks as before: each new one takes the place of an old one
    gone.forEach((b, i) => {
      b.el.replaceWith(fresh[i].el);
      b.twin.replaceWith(fresh[i].twin);
    });
  } else {
    const inside = within !== null;
    const before = start > 0 ? blocks[start - 1] : null;
    const after = end < blocks.length ? blocks[end] : null;
    replaceBetween(parent, before?.el ?? null, after?.el ?? null, fresh.map((b) => b.el), inside);
    replaceBetween(twinParent, before?.twin ?? null, after?.twin ?? null, fresh.map((b) => b.twin), inside);
  }
  work.made.push(...made);
}

// After a change of document path, current folder or a fresh start of the
// pictures, no block holding an image counts as unchanged.
function forgetPictures(blocks) {
  for (const b of blocks) {
    if (!b.pictures) continue;
    b.key = null;
    if (b.headPictures) b.headKey = null;
    if (b.kids) forgetPictures(b.kids);
  }
}

function drawWhole(preview, viewer, markup) {
  preview.innerHTML = markup;
  renderMath(preview);
  // Typesetting is deterministic, so the viewer gets a copy of the typeset
  // preview: the same nodes a second typesetting pass would build.
  viewer.replaceChildren(...preview.cloneNode(true).childNodes);
  // not awaited: answers for images of markup replaced by a later redraw
  // land on detached elements only
  renderImages(preview);
  renderImages(viewer);
}

function drawPlain(preview, viewer, text) {
  // what parsing the escaped text inside <pre> gives: line ends as LF, NULs
  // dropped
  const shown = text.replace(/\r\n?/g, '\n').replace(/\0/g, '');
  for (const pane of [preview, viewer]) {
    const pre = pane.childNodes.length === 1 && pane.firstChild.nodeName === 'PRE' && pane.firstChild.attributes.length === 0
      ? pane.firstChild : null;
    if (pre) pre.textContent = shown;
    else {
      const el = document.createElement('pre');
      el.textContent = shown;
      pane.replaceChildren(el);
    }
  }
}

// Draws text into both panes as Markdown or, for any other extension, as
// plain text. A redraw with the same text, extension and picture context
// does nothing.
export function redrawPanes(preview, viewer, text, markdown) {
  const context = pictureContext();
  if (last && last.text === text && last.markdown === markdown && last.context === context) return;
  const previous = last;
  last = null;
  pending = null;
  if (!markdown) {
    drawPlain(preview, viewer, text);
    last = { text, markdown, context, blocks: null, generation: documentGeneration };
    return;
  }
  const pieces = renderMarkdownPieces(text, inlineMemo.nextRound());
  const blocks = blocksOf(pieces);
  const globalMacros = GLOBAL_MACRO.test(text);
  // a definition just removed may still show in the blocks drawn with it
  const reuse = previous && previous.markdown && previous.blocks && previous.generation === documentGeneration
    && !globalMacros && !previous.globalMacros;
  if (reuse) {
    if (previous.context !== context) forgetPictures(previous.blocks);
    const work = { made: [], picturesGone: false };
    try {
      patch(previous.blocks, blocks, preview, viewer, null, work);
      for (const b of work.made) {
        for (const image of b.el.querySelectorAll('img[data-md-image-src]')) resolveImageSource(image);
      }
      for (const b of work.made) {
        for (const image of b.twin.querySelectorAll('img[data-md-image-src]')) resolveImageSource(image);
      }
      if (work.picturesGone) {
        keepOnlyPictures(new Set(Array.from(preview.querySelectorAll('img[data-md-image-src]'), (i) => i.getAttribute('data-md-image-src'))));
      }
      last = { text, markdown, context, blocks, generation: documentGeneration, globalMacros };
      return;
    } catch (error) {
      if (!(error instanceof Mismatch)) throw error;
      // the panes no longer match the blocks: draw them whole below
    }
  }
  if (!globalMacros && blocks.length > FIRST_BLOCKS) {
    drawInSlices(preview, viewer, blocks, { text, markdown, context, blocks: null, generation: documentGeneration, globalMacros });
    return;
  }
  drawWhole(preview, viewer, pieces.join('\n'));
  try {
    attachAll(blocks, preview, viewer);
  } catch (error) {
    if (!(error instanceof Mismatch)) throw error;
    // markup the blocks cannot follow: the next redraw draws whole again
    last = { text, markdown, context, blocks: null, generation: documentGeneration, globalMacros };
    return;
  }
  last = { text, markdown, context, blocks, generation: documentGeneration, globalMacros };
}

function attachAll(blocks, preview, viewer) {
  const els = preview.children;
  const twins = viewer.children;
  if (els.length !== blocks.length || twins.length !== blocks.length) throw new Mismatch();
  blocks.forEach((b, i) => attach(b, els[i], twins[i]));
}

// A big document is drawn whole in slices: its first blocks at once, so the
// first screen shows without waiting for the rest, and the others appended in
// later tasks of about SLICE_MS each, so input runs between them. Until the
// last slice `last` has no blocks: a redraw of the same text leaves the
// drawing going on, any other one starts afresh. Once every block is in, the
// panes hold what drawing the whole fragment gives, and the blocks are tied
// to their nodes as after a whole drawing.
const FIRST_BLOCKS = 200;
const SLICE_BLOCKS = 50;
const SLICE_MS = 12;

function drawInSlices(preview, viewer, blocks, record) {
  drawWhole(preview, viewer, blocks.slice(0, FIRST_BLOCKS).map((b) => b.html).join('\n'));
  last = record;
  pending = { record, blocks, at: FIRST_BLOCKS, preview, viewer };
  setTimeout(continueDrawing, 0);
}

function drawSlice(job) {
  const end = Math.min(job.blocks.length, job.at + SLICE_BLOCKS);
  const box = document.createElement('div');
  box.innerHTML = job.blocks.slice(job.at, end).map((b) => b.html).join('\n');
  renderMath(box);
  const twin = box.cloneNode(true);
  for (const image of box.querySelectorAll('img[data-md-image-src]')) resolveImageSource(image);
  for (const image of twin.querySelectorAll('img[data-md-image-src]')) resolveImageSource(image);
  job.preview.append('\n', ...box.childNodes);
  job.viewer.append('\n', ...twin.childNodes);
  job.at = end;
}

function continueDrawing() {
  const job = pending;
  if (!job || job.record !== last) return;
  const start = performance.now();
  do drawSlice(job);
  while (job.at < job.blocks.length && performance.now() - start < SLICE_MS);
  if (job.at < job.blocks.length) setTimeout(continueDrawing, 0);
  else completeDrawing(job);
}

function completeDrawing(job) {
  pending = null;
  try {
    attachAll(job.blocks, job.preview, job.viewer);
  } catch (error) {
    if (!(error instanceof Mismatch)) throw error;
    // markup the blocks cannot follow: the next redraw draws whole again
    return;
  }
  job.record.blocks = job.blocks;
}

// Draws what is left of a drawing in slices at once (printing lays out all).
export function finishDrawing() {
  const job = pending;
  if (!job || job.record !== last) return;
  while (job.at < job.blocks.length) drawSlice(job);
  completeDrawing(job);
}

// True while a big document is still being drawn in slices.
export function drawingPending() {
  return pending !== null && pending.record === last;
}
