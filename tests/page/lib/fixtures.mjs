// Reads fixture files of cases: a title line, ".", the input lines, ".", the
// expected output lines, ".". Blank lines between cases are ignored; input and
// output keep their own blank lines. Each case becomes one node:test test.
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import assert from 'node:assert/strict';

export function readFixtures(path) {
  const lines = readFileSync(path, 'utf8').split('\n');
  const cases = [];
  let i = 0;
  const block = () => {
    const out = [];
    while (i < lines.length && lines[i] !== '.') out.push(lines[i++]);
    if (i >= lines.length) throw new Error(`${path}: unterminated case near line ${i}`);
    i++;
    return out.join('\n');
  };
  while (i < lines.length) {
    if (lines[i].trim() === '') { i++; continue; }
    const title = lines[i++];
    const at = i + 1;
    if (lines[i++] !== '.') throw new Error(`${path}:${at}: "." expected after the title "${title}"`);
    const input = block();
    const expected = block();
    cases.push({ title, input, expected, line: at - 1 });
  }
  return cases;
}

export function runFixtures(path, render) {
  for (const c of readFixtures(path)) {
    test(`${c.title} (${path.split('/').pop()}:${c.line})`, () => {
      assert.equal(render(c.input), c.expected);
    });
  }
}
