// The two pure rules of editor navigation: where the context above a line
// starts, and where a line starts in the editor's LF text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findPreviousParagraphLine, getLineStartOffset } from '../../web/app/navigation.js';

test('findPreviousParagraphLine: first line of the run holding the nearest non-blank line above', () => {
  const lines = ['title', '', 'a1', 'a2', ' \t', '', 'b1', 'b2', 'b3', '', 'c1'];
  const cases = [
    [0, 0], [1, 0], // targets 0 and 1 give 0
    [2, 0], // the line above is blank; the search runs into line 0
    [3, 2], [4, 2], // inside and just after block a
    [6, 2], // blank and white-space-only lines are skipped upwards
    [8, 6], [10, 6],
    [11, 10], // past the end: the last line is its own run
  ];
  for (const [target, expected] of cases) assert.equal(findPreviousParagraphLine(lines, target), expected, `target ${target}`);
  // line 0 stops both loops, blank or not
  assert.equal(findPreviousParagraphLine(['', '', '', 'x'], 3), 0);
  assert.equal(findPreviousParagraphLine(['', 'a', 'b', '', 'x'], 4), 1);
});

test('getLineStartOffset counts LF only and stops at the text end', () => {
  const text = 'ab\n\ncd\nef';
  const cases = [[0, 0], [1, 3], [2, 4], [3, 7], [4, 9], [50, 9], [-1, 0]];
  for (const [line, expected] of cases) assert.equal(getLineStartOffset(text, line), expected, `line ${line}`);
  assert.equal(getLineStartOffset('', 3), 0);
  assert.equal(getLineStartOffset('x\n', 1), 2);
  assert.equal(getLineStartOffset('x\n', 2), 2);
});
