// The editor's undo steps: the change between two field texts, and which
// inputs make one step.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { changeBetween, applyChange, EditorHistory } from '../../web/app/editor-history.js';

test('the change between two texts makes the one from the other, at the caret among equal letters', () => {
  const rows = [
    // before, after, caret before the edit, the change
    ['abc', 'abXc', 2, { at: 2, removed: '', inserted: 'X' }],
    ['aaa', 'aaaa', 1, { at: 1, removed: '', inserted: 'a' }],
    ['aaa', 'aaaa', -1, { at: 3, removed: '', inserted: 'a' }],
    ['abcdef', 'abef', 4, { at: 2, removed: 'cd', inserted: '' }],
    ['仮名かな', '仮名仮名', 2, { at: 2, removed: 'かな', inserted: '仮名' }],
    ['x\n\ny', 'x\ny', 2, { at: 2, removed: '\n', inserted: '' }],
    ['', 'abc', 0, { at: 0, removed: '', inserted: 'abc' }],
    ['same', 'same', 2, null],
  ];
  for (const [before, after, caret, change] of rows) {
    const got = changeBetween(before, after, caret);
    assert.deepEqual(got, change, `${JSON.stringify(before)} → ${JSON.stringify(after)}`);
    if (got) assert.equal(applyChange(before, got), after);
  }
});

// Types each input of a row through a history, then undoes every step: the
// texts each undo gives back, and redo brings them forward again.
function replay(inputs) {
  const history = new EditorHistory();
  let text = '';
  let caret = 0;
  const states = [''];
  for (const [kind, typed, moveTo] of inputs) {
    if (moveTo !== undefined) caret = moveTo;
    const change = { at: caret, removed: '', inserted: typed };
    const before = [caret, caret];
    text = applyChange(text, change);
    caret += typed.length;
    history.record(change, kind, before, [caret, caret]);
    states.push(text);
  }
  const undone = [];
  for (let step = history.undo(); step; step = history.undo()) {
    for (const c of step.changes) text = applyChange(text, c);
    undone.push(text);
  }
  const redone = [];
  for (let step = history.redo(); step; step = history.redo()) {
    for (const c of step.changes) text = applyChange(text, c);
    redone.push(text);
  }
  return { undone, redone, final: states[states.length - 1] };
}

test('a step is typing until the caret moves; conversions, pastes and the program\'s edits are steps of their own; a line break ends its step', () => {
  const rows = [
    {
      name: 'letters, a break, letters',
      inputs: [['insertText', 'a'], ['insertText', 'b'], ['insertLineBreak', '\n'], ['insertText', 'c']],
      undone: ['ab\n', ''],
    },
    {
      name: 'two conversions and a word',
      inputs: [['insertFromComposition', '日本語'], ['insertFromComposition', '今日'], ['insertText', 'x'], ['insertText', 'y']],
      undone: ['日本語今日', '日本語', ''],
    },
    {
      name: 'a paste between typing',
      inputs: [['insertText', 'abc'], ['insertFromPaste', 'XYZ'], ['insertText', 'def']],
      undone: ['abcXYZ', 'abc', ''],
    },
    {
      name: 'the caret moved between two words',
      inputs: [['insertText', 'ab'], ['insertText', 'cd', 0]],
      undone: ['ab', ''],
    },
    {
      name: 'a replace after typing',
      inputs: [['insertText', 'ab'], ['program', 'Z']],
      undone: ['ab', ''],
    },
  ];
  for (const row of rows) {
    const { undone, redone, final } = replay(row.inputs);
    assert.deepEqual(undone, row.undone, row.name);
    assert.deepEqual(redone, [...row.undone.slice(0, -1).reverse(), final], `${row.name}: redo`);
  }
});

test('a new change after an undo drops what could be redone', () => {
  const history = new EditorHistory();
  history.record({ at: 0, removed: '', inserted: 'a' }, 'insertText', [0, 0], [1, 1]);
  assert.deepEqual(history.undo().selection, [0, 0]);
  history.record({ at: 0, removed: '', inserted: 'b' }, 'insertText', [0, 0], [1, 1]);
  assert.equal(history.redo(), null);
  assert.deepEqual(history.undo().changes, [{ at: 0, removed: 'b', inserted: '' }]);
  assert.equal(history.undo(), null);
});
