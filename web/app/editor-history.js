// The editor's undo steps, kept by the page: the field holds only a part of a
// long document and is refilled as the view moves, which empties the web
// view's own undo history every time. A change is where it happened in the
// whole text, what it took out and what it put in; a step is a run of them.
//
// Typing goes on in one step until the caret moves elsewhere. A committed
// conversion, a paste (or drop, or a replacement) and a change made by the
// program (replace, replace-all) are steps of their own; a line break ends
// the step it closes, so a typed line is taken back with its break.
const OWN_STEP = new Set(['insertFromComposition', 'insertFromPaste', 'insertFromPasteAsQuotation', 'insertFromDrop',
  'insertFromYank', 'insertReplacementText', 'program']);
const ENDS_A_STEP = new Set(['insertLineBreak', 'insertParagraph']);

// The change between two texts: the part of `before` from `at` that became
// `inserted`. Null when they are equal. A hint (where the caret was) picks
// the place among equal letters, as typing "a" after "a" is either.
export function changeBetween(before, after, hint = -1) {
  if (before === after) return null;
  const shorter = Math.min(before.length, after.length);
  const limit = hint >= 0 ? Math.min(shorter, hint) : shorter;
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let end = 0;
  while (end < shorter - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) end++;
  return { at: start, removed: before.slice(start, before.length - end), inserted: after.slice(start, after.length - end) };
}

export function applyChange(text, { at, removed, inserted }) {
  return text.slice(0, at) + inserted + text.slice(at + removed.length);
}

const invert = ({ at, removed, inserted }) => ({ at, removed: inserted, inserted: removed });

export class EditorHistory {
  constructor() {
    this.clear();
  }

  clear() {
    this.done = [];
    this.undone = [];
    this.open = false;
  }

  // change: { at, removed, inserted }; kind: the input's type ('program' for
  // the program's own edits); before and after: the selections, [start, end].
  record(change, kind, before, after) {
    const last = this.done[this.done.length - 1];
    const own = OWN_STEP.has(kind);
    const joins = this.open && !own && last && last.after[0] === before[0] && last.after[1] === before[1];
    if (joins) {
      last.changes.push(change);
      last.after = after;
    } else {
      this.done.push({ changes: [change], before, after });
    }
    this.undone = [];
    this.open = !own && !ENDS_A_STEP.has(kind);
  }

  // the caret was moved by hand: the next change starts a step
  close() {
    this.open = false;
  }

  // The step to take back: its changes to apply in order and the selection
  // to restore; null when there is none.
  undo() {
    const step = this.done.pop();
    if (!step) return null;
    this.undone.push(step);
    this.open = false;
    return { changes: step.changes.map(invert).reverse(), selection: step.before };
  }

  redo() {
    const step = this.undone.pop();
    if (!step) return null;
    this.done.push(step);
    this.open = false;
    return { changes: step.changes, selection: step.after };
  }
}
