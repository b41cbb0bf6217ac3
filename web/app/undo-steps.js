// Where one undo step of the editor ends. The web view groups all typing into
// one step until the caret moves, so one Ctrl+Z took back a whole paragraph of
// conversions. Here a step also ends after a committed conversion, a line
// break and a paste: the next key closes the open group before anything of
// its own is inserted (setting the caret where it already is closes it).
import { editor } from './elements.js';

const ENDS_A_STEP = new Set(['insertLineBreak', 'insertParagraph', 'insertFromPaste', 'insertFromPasteAsQuotation',
  'insertFromDrop', 'insertFromYank', 'insertReplacementText']);

let stepEnded = false;

export function closeUndoStep() {
  stepEnded = false;
  const { selectionStart, selectionEnd, selectionDirection } = editor;
  editor.setSelectionRange(selectionStart, selectionEnd, selectionDirection);
}

export function installUndoSteps() {
  // the committed text arrives with the input event after this one
  editor.addEventListener('compositionend', () => {
    stepEnded = true;
  });
  editor.addEventListener('input', (event) => {
    if (!event.isComposing && ENDS_A_STEP.has(event.inputType)) stepEnded = true;
  });
  // Before the key's own insertion; never inside a composition, whose
  // marked text the caret must not be set over.
  editor.addEventListener('keydown', (event) => {
    if (stepEnded && !event.isComposing) closeUndoStep();
  }, { capture: true });
}
