// Where one undo step of the editor ends. The web view groups all typing into
// one step until the caret moves, so one Ctrl+Z took back a whole paragraph of
// conversions. Here a step also ends after a committed conversion, a line
// break and a paste: the next key closes the open group before anything of
// its own is inserted (setting the caret where it already is closes it).
import { editor } from './elements.js';

const ENDS_A_STEP = new Set(['insertLineBreak', 'insertParagraph', 'insertFromPaste', 'insertFromPasteAsQuotation',
  'insertFromDrop', 'insertFromYank', 'insertReplacementText']);

let stepEnded = false;

function closeUndoStep() {
  stepEnded = false;
  const { selectionStart, selectionEnd, selectionDirection } = editor;
  editor.setSelectionRange(selectionStart, selectionEnd, selectionDirection);
}

export function installUndoSteps() {
  editor.addEventListener('input', (event) => {
    // A commit comes as the marked text deleted (a first compositionend), a
    // keydown, the committed text inserted and a second compositionend: the
    // step ends after the committed text, not amid the commit, which would
    // leave an undo step that changes nothing.
    if (event.inputType === 'insertFromComposition') stepEnded = true;
    else if (!event.isComposing && ENDS_A_STEP.has(event.inputType)) stepEnded = true;
  });
  // Before the key's own insertion; never inside a composition, whose
  // marked text the caret must not be set over.
  editor.addEventListener('keydown', (event) => {
    if (stepEnded && !event.isComposing) closeUndoStep();
  }, { capture: true });
}
