// renderMath hands auto-render exactly the page's options, and does nothing
// when the script did not load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { renderMath } from '../../web/app/render/math.js';

test('renderMath passes the element and exactly these options, size and expansion bounded', () => {
  const calls = [];
  globalThis.renderMathInElement = (...args) => calls.push(args);
  try {
    const element = { id: 'preview' };
    renderMath(element);
    renderMath(element);
    assert.equal(calls.length, 2);
    assert.equal(calls[0][0], element);
    assert.deepEqual(calls[0][1], {
      delimiters: [
        { left: '\\(', right: '\\)', display: false },
        { left: '\\[', right: '\\]', display: true },
      ],
      throwOnError: false,
      ignoredTags: ['script', 'noscript', 'style', 'textarea', 'pre', 'code', 'option'],
      maxSize: 50,
      maxExpand: 1000,
    });
    // a fresh object each time: auto-render may write into what it is given
    assert.notEqual(calls[0][1], calls[1][1]);
  } finally {
    delete globalThis.renderMathInElement;
  }
});

test('without auto-render nothing happens and nothing throws', () => {
  assert.equal(globalThis.renderMathInElement, undefined);
  assert.doesNotThrow(() => renderMath({}));
});
