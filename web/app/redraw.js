// Redrawing the two rendered panes by blocks. The renderer's fragment stays
// the one source of truth: its pieces are compared with those of the last
// redraw, the nodes of blocks whose markup did not change are kept (only
// their data-source-line is brought up to date when lines above them came or
// went), and only the changed blocks are parsed, typeset and given their
// pictures. A long document is drawn from its start: the blocks after the
// first ones wait, behind a spacer as tall as they are thought to be, until
// they come near the view or the page is idle, and an edit meanwhile redraws
// only what it changed among the blocks drawn so far. Once every block is
// in, the panes hold what putting the whole fragment into them and
// typesetting it would give.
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
// what was drawn last: the blocks (those before `drawn` with their nodes),
// and what they came from
let last = null;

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

// The new block has the markup of the old one, perhaps on other lines; an
// old block not drawn yet stays so.
function keep(old, block) {
  if (!old.el) return;
  block.el = old.el;
  block.twin = old.twin;
  block.partial = old.partial;
  if (block.line !== old.line && block.line !== null) setLine(block, block.line);
  if (block.kids) block.kids.forEach((kid, i) => keep(old.kids[i], kid));
}

// Parses and typesets new blocks in a detached box of the same kind as their
// parent, then makes their viewer twins.
function build(blocks, within, made) {
  if (blocks.length === 0) return;
  const html = blocks.map((b) => (within === null && giant(b) ? headOf(b) : b.html)).join('\n');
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
    if (within === null && giant(block)) partial(block);
    made.push(block);
  });
}

// A block of more than GIANT_MARKUP characters (one line of megabytes) is
// laid out whole by the web view, seconds every time it is drawn. It is
// drawn from its first HEAD_MARKUP characters at first, cut outside any tag
// or character reference (the parser closes what the cut leaves open); the
// whole block follows once the view comes near the end of that head, or when
// everything must be drawn.
const GIANT_MARKUP = 256 * 1024;
const HEAD_MARKUP = 64 * 1024;
const giant = (block) => !block.kids && block.html.length > GIANT_MARKUP;

function headOf(block) {
  const { html } = block;
  let at = HEAD_MARKUP;
  if ((html.charCodeAt(at - 1) & 0xfc00) === 0xd800) at -= 1;
  // outside a tag: after the last '>' unless no '<' follows it before the cut
  const open = html.lastIndexOf('<', at);
  if (open > html.lastIndexOf('>', at)) at = open;
  // outside a character reference
  const amp = html.lastIndexOf('&', at);
  if (amp > html.lastIndexOf(';', at) && at - amp < 12) at = amp;
  return html.slice(0, at);
}

// the marks at the end of heads, with the element each ends and its watcher
const heads = new Map();
const headWatchers = new Map();

function forgetHead(mark) {
  heads.get(mark)?.watcher?.unobserve(mark);
  heads.delete(mark);
}

// The block stands drawn from its head: a mark at the head's end in each pane
// asks for the rest when it comes within two heights of its pane's view.
function partial(block) {
  block.partial = true;
  for (const el of [block.el, block.twin]) {
    const mark = document.createElement('span');
    mark.className = 'drawing-rest-of-block';
    el.append(mark);
    heads.set(mark, { el, watcher: null });
  }
}

// Watched once they are in their panes, each in its pane's own scroll box;
// the marks of heads a later redraw replaced are let go.
function watchHeads() {
  if (typeof IntersectionObserver !== 'function') return;
  for (const [mark, head] of heads) {
    if (!mark.isConnected) {
      forgetHead(mark);
      continue;
    }
    if (head.watcher) continue;
    const root = mark.closest('.preview-pane, .viewer-pane');
    if (!root) continue;
    let watcher = headWatchers.get(root);
    if (!watcher) {
      watcher = new IntersectionObserver((entries) => {
        const near = entries.filter((e) => e.isIntersecting).map((e) => heads.get(e.target)?.el);
        if (near.length > 0) drawWholeBlocks((b) => near.includes(b.el) || near.includes(b.twin));
      }, { root, rootMargin: '200% 0px' });
      headWatchers.set(root, watcher);
    }
    head.watcher = watcher;
    watcher.observe(mark);
  }
}

// Draws in whole the blocks drawn from their heads that `which` picks.
function drawWholeBlocks(which = () => true) {
  const blocks = last?.blocks;
  if (!blocks) return;
  for (const block of blocks) {
    if (!block.partial || !block.el || !which(block)) continue;
    for (const el of [block.el, block.twin]) {
      const mark = el.querySelector(':scope > .drawing-rest-of-block');
      if (mark) forgetHead(mark);
    }
    const box = document.createElement('div');
    box.innerHTML = block.html;
    renderMath(box);
    const el = box.firstElementChild;
    if (!el || box.childElementCount !== 1) continue;
    const twin = el.cloneNode(true);
    block.el.replaceWith(el);
    block.twin.replaceWith(twin);
    block.el = el;
    block.twin = twin;
    block.partial = false;
    resolveImagesOf([block]);
  }
  drawLater();
}

const partlyDrawn = (job) => job.blocks?.some((b) => b.partial && b.el) ?? false;

// Replaces whatever stands between two kept elements (or a container's
// ends) with new elements, one line feed between neighbours as the joined
// fragment has it. Items and rows also have one before the first and after
// the last (inside: true). A container's end is its spacer while it has one.
function replaceBetween(parent, before, after, els, inside, spacer = null) {
  const stop = after ?? spacer;
  let node = before ? before.nextSibling : parent.firstChild;
  while (node && node !== stop) {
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
  parent.insertBefore(fragment, stop);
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
// Only the old blocks before `drawn` have nodes (the panes' spacers stand
// for the others); the answer is how many of the new ones have.
function patch(old, blocks, parent, twinParent, within, work, drawn = old.length, spacers = [null, null]) {
  let start = 0;
  let oldEnd = old.length;
  let end = blocks.length;
  while (start < oldEnd && start < end && old[start].key === blocks[start].key) keep(old[start], blocks[start++]);
  while (oldEnd > start && end > start && old[oldEnd - 1].key === blocks[end - 1].key) keep(old[--oldEnd], blocks[--end]);
  while (start < Math.min(oldEnd, drawn) && start < end && sameGroup(old[start], blocks[start])) {
    patchGroup(old[start], blocks[start++], work);
  }
  while (oldEnd > start && oldEnd <= drawn && end > start && sameGroup(old[oldEnd - 1], blocks[end - 1])) {
    patchGroup(old[--oldEnd], blocks[--end], work);
  }
  // the blocks after the last old one drawn keep that place
  const drawnAfter = (newEnd) => (oldEnd < drawn ? drawn - oldEnd + newEnd : newEnd);
  if (start === oldEnd && start === end) return drawn;
  // a change among blocks not drawn yet: nothing shown changes
  if (start >= drawn) return drawn;

  const gone = old.slice(start, Math.min(oldEnd, drawn));
  if (gone.some((b) => b.pictures)) work.picturesGone = true;
  // so many new blocks at once (a fence opened near the top) are drawn as a
  // fresh document's first blocks are, the rest later
  const limit = within === null && end - start > FIRST_BLOCKS ? start + FIRST_BLOCKS : end;
  const fresh = blocks.slice(start, limit);
  const made = [];
  build(fresh, within, made);
  work.made.push(...made);
  if (limit < end) {
    replaceBetween(parent, start > 0 ? blocks[start - 1].el : null, null, fresh.map((b) => b.el), false, spacers[0]);
    replaceBetween(twinParent, start > 0 ? blocks[start - 1].twin : null, null, fresh.map((b) => b.twin), false, spacers[1]);
    for (let i = limit; i < blocks.length; i++) forgetNodes(blocks[i]);
    return limit;
  }
  if (gone.length === fresh.length && oldEnd <= drawn) {
    // as many blocks as before: each new one takes the place of an old one
    gone.forEach((b, i) => {
      b.el.replaceWith(fresh[i].el);
      b.twin.replaceWith(fresh[i].twin);
    });
  } else {
    const inside = within !== null;
    const before = start > 0 ? blocks[start - 1] : null;
    const after = end < blocks.length && oldEnd < drawn ? blocks[end] : null;
    replaceBetween(parent, before?.el ?? null, after?.el ?? null, fresh.map((b) => b.el), inside, spacers[0]);
    replaceBetween(twinParent, before?.twin ?? null, after?.twin ?? null, fresh.map((b) => b.twin), inside, spacers[1]);
  }
  return drawnAfter(end);
}

function forgetNodes(block) {
  block.el = null;
  block.twin = null;
  if (block.kids) block.kids.forEach(forgetNodes);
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

function resolveImagesOf(made) {
  for (const b of made) {
    for (const image of b.el.querySelectorAll('img[data-md-image-src]')) resolveImageSource(image);
  }
  for (const b of made) {
    for (const image of b.twin.querySelectorAll('img[data-md-image-src]')) resolveImageSource(image);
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
  panes = [preview, viewer];
  if (!markdown) {
    dropSpacers();
    const plain = drawPlain(preview, viewer, text, previous?.plain);
    last = { text, markdown, context, blocks: null, drawn: 0, plain, generation: documentGeneration };
    drawLater();
    return;
  }
  const pieces = renderMarkdownPieces(text, inlineMemo.nextRound());
  const record = {
    text, markdown, context, blocks: blocksOf(pieces), drawn: 0, generation: documentGeneration,
    globalMacros: GLOBAL_MACRO.test(text),
  };
  if (!patchPanes(previous, record, preview, viewer)) drawAfresh(record, pieces, preview, viewer);
  last = record;
  drawLater();
}

// Patches the panes from the previous drawing; false when they must be drawn
// afresh.
function patchPanes(previous, record, preview, viewer) {
  // a definition just removed may still show in the blocks drawn with it
  const reuse = previous && previous.markdown && previous.blocks && previous.generation === documentGeneration
    && !record.globalMacros && !previous.globalMacros;
  if (!reuse) return false;
  if (previous.context !== record.context) forgetPictures(previous.blocks);
  const work = { made: [], picturesGone: false };
  try {
    record.drawn = patch(previous.blocks, record.blocks, preview, viewer, null, work, previous.drawn, spacers);
  } catch (error) {
    if (!(error instanceof Mismatch)) throw error;
    // the panes no longer match the blocks
    return false;
  }
  resolveImagesOf(work.made);
  if (work.picturesGone) {
    keepOnlyPictures(new Set(Array.from(preview.querySelectorAll('img[data-md-image-src]'), (i) => i.getAttribute('data-md-image-src'))));
  }
  return true;
}

function drawAfresh(record, pieces, preview, viewer) {
  dropSpacers();
  const { blocks } = record;
  if (!record.globalMacros && (blocks.length > FIRST_BLOCKS || blocks.some(giant))) {
    try {
      const made = [];
      const first = Math.min(FIRST_BLOCKS, blocks.length);
      build(blocks.slice(0, first), null, made);
      replaceBetween(preview, null, null, made.map((b) => b.el), false);
      replaceBetween(viewer, null, null, made.map((b) => b.twin), false);
      resolveImagesOf(made);
      record.drawn = first;
      return;
    } catch (error) {
      if (!(error instanceof Mismatch)) throw error;
      blocks.forEach(forgetNodes);
    }
  }
  drawWhole(preview, viewer, pieces.join('\n'));
  try {
    attachAll(blocks, preview, viewer);
    record.drawn = blocks.length;
  } catch (error) {
    if (!(error instanceof Mismatch)) throw error;
    // markup the blocks cannot follow: the next redraw draws whole again
    record.blocks = null;
  }
}

function attachAll(blocks, preview, viewer) {
  const els = preview.children;
  const twins = viewer.children;
  if (els.length !== blocks.length || twins.length !== blocks.length) throw new Mismatch();
  blocks.forEach((b, i) => attach(b, els[i], twins[i]));
}

// The blocks not drawn yet: a spacer at the end of each pane stands for
// them. They are drawn in slices of about SLICE_MS: at once while the spacer
// is near the view of its pane, else when the page is idle, and never while
// keys are coming (QUIET_MS after the last one).
const FIRST_BLOCKS = 200;
const SLICE_BLOCKS = 50;
const SLICE_MS = 12;
const QUIET_MS = 400;
let panes = [null, null];
let spacers = [null, null];
let near = false;
let observers = [];
let queued = false;
let lastInput = -Infinity;
let onDrawn = () => {};

function dropSpacers() {
  for (const spacer of spacers) spacer?.remove();
  spacers = [null, null];
  near = false;
  for (const o of observers) o.disconnect();
  observers = [];
}

// Each pane scrolls in its own box; "near" is within two of its heights.
function placeSpacers() {
  if (spacers[0]) return;
  const seen = [false, false];
  spacers = panes.map((pane, i) => {
    const spacer = document.createElement('div');
    spacer.className = 'drawing-rest';
    spacer.setAttribute('aria-hidden', 'true');
    pane.append(spacer);
    const root = pane.closest('.preview-pane, .viewer-pane');
    if (root && typeof IntersectionObserver === 'function') {
      const o = new IntersectionObserver((entries) => {
        seen[i] = entries[entries.length - 1].isIntersecting;
        near = seen[0] || seen[1];
        if (near) drawLater();
      }, { root, rootMargin: '200% 0px' });
      o.observe(spacer);
      observers.push(o);
    }
    return spacer;
  });
}

// the rest as tall as the blocks drawn so far suggest
function sizeSpacers(job) {
  const left = job.blocks.length - job.drawn;
  spacers.forEach((spacer, i) => {
    const pane = panes[i];
    const height = spacer.offsetTop - pane.firstElementChild.offsetTop;
    if (height > 0) spacer.style.height = `${Math.round((height / job.drawn) * left)}px`;
  });
}

function drawLater() {
  watchHeads();
  const job = last;
  if (!job || !stillBehind(job)) {
    dropSpacers();
    if (!job || !partlyDrawn(job)) onDrawn();
    return;
  }
  if (job.blocks) placeSpacers();
  if (queued) return;
  queued = true;
  const quiet = performance.now() - lastInput;
  const run = () => {
    queued = false;
    continueDrawing();
  };
  // after the next frame: what is drawn so far shows first
  const later = () => requestAnimationFrame(() => {
    if (near || typeof requestIdleCallback !== 'function') setTimeout(run, 0);
    else requestIdleCallback(run);
  });
  if (quiet < QUIET_MS) setTimeout(later, QUIET_MS - quiet);
  else later();
}

function continueDrawing() {
  const job = last;
  if (!job) return;
  if (performance.now() - lastInput < QUIET_MS) {
    drawLater();
    return;
  }
  const start = performance.now();
  // plain text: one node a task
  do drawSlice(job);
  while (job.blocks && stillBehind(job) && performance.now() - start < SLICE_MS);
  drawLater();
}

const stillBehind = (job) => (job.blocks ? job.drawn < job.blocks.length : (job.plain?.left.length ?? 0) > 0);

function drawSlice(job) {
  if (!job.blocks) {
    drawPlainSlice(job.plain);
    return;
  }
  const [preview, viewer] = panes;
  const end = Math.min(job.blocks.length, job.drawn + SLICE_BLOCKS);
  const made = [];
  try {
    build(job.blocks.slice(job.drawn, end), null, made);
  } catch (error) {
    if (!(error instanceof Mismatch)) throw error;
    // markup the blocks cannot follow: drawn whole
    dropSpacers();
    drawWhole(preview, viewer, job.blocks.map((b) => b.html).join('\n'));
    job.blocks = null;
    return;
  }
  const tail = job.blocks[job.drawn - 1];
  replaceBetween(preview, tail?.el ?? null, null, made.map((b) => b.el), false, spacers[0]);
  replaceBetween(viewer, tail?.twin ?? null, null, made.map((b) => b.twin), false, spacers[1]);
  resolveImagesOf(made);
  job.drawn = end;
  if (end < job.blocks.length) sizeSpacers(job);
}

// Draws what is left at once, for what needs every block (printing lays out
// all).
export function finishDrawing() {
  const job = last;
  if (!job) return;
  while (stillBehind(job)) drawSlice(job);
  drawWholeBlocks();
}

// True while a long document is still being drawn.
export function drawingPending() {
  return last !== null && (stillBehind(last) || partlyDrawn(last));
}

// Keys are coming: the drawing of far blocks waits for them to stop.
export function noteInput() {
  lastInput = performance.now();
}

// fn runs whenever the panes hold every block.
export function whenDrawn(fn) {
  onDrawn = fn;
}

// A plain-text document is one preformatted block. Its text goes in as text
// nodes of about PLAIN_CHUNK characters, cut after a line end where one is
// near: the first at once, so the first screen shows before the web view has
// laid out megabytes of text, the others later like far blocks; an edit
// rewrites only the nodes it touches. One <pre> with several text nodes is
// what the whole text in one gives.
const PLAIN_CHUNK = 64 * 1024;

function cutPlain(text) {
  const chunks = [];
  for (let at = 0; at < text.length;) {
    let end = Math.min(text.length, at + PLAIN_CHUNK);
    if (end < text.length) {
      const lf = text.indexOf('\n', end);
      end = lf >= 0 && lf - end < PLAIN_CHUNK ? lf + 1 : end;
      // never between the halves of a surrogate pair: each node would show
      // one broken half
      const code = text.charCodeAt(end - 1);
      if (code >= 0xd800 && code <= 0xdbff) end += 1;
    }
    chunks.push(text.slice(at, end));
    at = end;
  }
  return chunks;
}

function plainPres(preview, viewer) {
  return [preview, viewer].map((pane) => {
    const pre = pane.childNodes.length === 1 && pane.firstChild.nodeName === 'PRE' && pane.firstChild.attributes.length === 0
      ? pane.firstChild : null;
    if (pre) return pre;
    const el = document.createElement('pre');
    pane.replaceChildren(el);
    return el;
  });
}

function drawPlain(preview, viewer, text, previous) {
  // what parsing the escaped text inside <pre> gives: line ends as LF, NULs
  // dropped
  const shown = text.replace(/\r\n?/g, '\n').replace(/\0/g, '');
  const pres = plainPres(preview, viewer);
  if (previous && previous.pres.every((pre, i) => pre === pres[i] && pre.isConnected)) {
    return patchPlain(previous, shown);
  }
  const chunks = cutPlain(shown);
  const plain = { pres, shown: [], left: chunks };
  for (const pre of pres) pre.replaceChildren();
  drawPlainSlice(plain);
  return plain;
}

// One node a task: its layout in the frame after is the cost. (All the rest
// at once held the first screen back by the layout of all of it.)
function drawPlainSlice(plain) {
  const chunk = plain.left.shift();
  if (chunk === undefined) return;
  plain.shown.push(plain.pres.map((pre) => pre.appendChild(document.createTextNode(chunk))));
}

// Only the text nodes that hold the change are rewritten (as one); those not
// shown yet are cut afresh.
function patchPlain(previous, shown) {
  const nodes = previous.shown;
  const texts = nodes.map((pair) => pair[0].data);
  let head = 0;
  let at = 0;
  while (head < texts.length && shown.startsWith(texts[head], at)) at += texts[head++].length;
  if (head === texts.length && previous.left.length === 0 && at === shown.length) return previous;
  let tail = texts.length;
  let to = shown.length;
  if (previous.left.length === 0) {
    while (tail > head && to - texts[tail - 1].length >= at && shown.endsWith(texts[tail - 1], to)) to -= texts[--tail].length;
  }
  const middle = shown.slice(at, to);
  const removed = nodes.splice(head, tail - head);
  if (previous.left.length > 0) {
    // the rest of the text after the nodes shown waits to be drawn
    for (const pair of removed) pair.forEach((n) => n.remove());
    const plain = { pres: previous.pres, shown: nodes, left: cutPlain(middle) };
    if (nodes.length === 0) drawPlainSlice(plain);
    return plain;
  }
  if (removed.length > 0) {
    removed.forEach((pair, i) => pair.forEach((n) => {
      if (i === 0) n.data = middle;
      else n.remove();
    }));
    nodes.splice(head, 0, removed[0]);
  } else if (middle) {
    const next = nodes[head];
    nodes.splice(head, 0, previous.pres.map((pre, i) => pre.insertBefore(document.createTextNode(middle), next?.[i] ?? null)));
  }
  return { pres: previous.pres, shown: nodes, left: [] };
}
