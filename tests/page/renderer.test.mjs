// The renderer through fixture files of input and expected HTML, plus the
// cases a fixture cannot hold (line-end forms, NUL) and hostile inputs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runFixtures } from './lib/fixtures.mjs';
import { renderMarkdown, renderMarkdownPieces, escapeHtml, cells } from '../../web/app/render/markdown.js';
import { inline } from '../../web/app/render/inline.js';
import { memoByRounds } from '../../web/app/line-memo.js';
import { HOSTILE } from '../support/hostile-markdown.mjs';

const here = dirname(fileURLToPath(import.meta.url));
for (const f of ['blocks.txt', 'inline.txt', 'images.txt', 'blanks.txt']) {
  runFixtures(join(here, 'fixtures', f), renderMarkdown);
}

test('escapeHtml replaces ampersands first, then the four others', () => {
  assert.equal(escapeHtml(`&lt; <a href="x">'`), '&amp;lt; &lt;a href=&quot;x&quot;&gt;&#039;');
  assert.equal(escapeHtml('平文'), '平文');
});

test('cells trims each piece and takes the tag', () => {
  assert.equal(cells('| a |  **b** |', 'td'), '<td>a</td><td><strong>b</strong></td>');
  assert.equal(cells('|x|', 'th'), '<th>x</th>');
});

test('lone CR, CRLF and LF documents give the same elements and source lines', () => {
  const lines = ['# 見出し', '- 一', '- 二', '', '|a|b|', '|-|-|', '|1|2|', '$$', 'x', '$$', '本文'];
  const lf = renderMarkdown(lines.join('\n'));
  assert.equal(renderMarkdown(lines.join('\r')), lf);
  assert.equal(renderMarkdown(lines.join('\r\n')), lf);
  // a mixture, with CR CR LF counting as two line ends
  assert.equal(renderMarkdown('一\r\r\n二'), '<p data-source-line="0">一</p>\n<p data-source-line="2">二</p>');
});

test('an unclosed fence on line 5 of 100 lines takes lines 6 to 99', () => {
  const lines = Array.from({ length: 100 }, (_, i) => `行${i}`);
  lines[5] = '```';
  const html = renderMarkdown(lines.join('\n'));
  const body = lines.slice(6).join('\n');
  assert.ok(html.endsWith(`<pre data-source-line="5"><code>${body}</code></pre>`));
  assert.equal((html.match(/<p /g) || []).length, 5);
});

test('a document cannot forge the placeholders that set code spans and images aside', () => {
  // NUL is dropped, so this text stays text and nothing lands in an attribute
  const html = inline('![\0IMAGE0\0](a.png) \0CODE0\0 `c`');
  assert.equal(html, '<img class="md-image" alt="IMAGE0" data-md-image-src="a.png"> CODE0 <code>c</code>');
});

// How long they take is measured in bench/renderer, beside their halves.
test('hostile inputs render to markup without throwing', () => {
  for (const [name, make] of Object.entries(HOSTILE)) {
    const html = renderMarkdown(make());
    assert.equal(typeof html, 'string', name);
    assert.ok(html.length > 0, `${name} gives markup`);
  }
});

test('the redraw\'s memo of inline: the same pieces, each line rendered once, forgotten a round after it goes', () => {
  const asked = [];
  const memo = memoByRounds((line) => {
    asked.push(line);
    return inline(line);
  });
  const rounds = [
    ['# **a**\n- b\n|c|d|\n|-|-|\n|e|**a**|\n**a**', ['**a**', 'b', 'c', 'd', 'e']],
    // an edit of one line: only that line is rendered again
    ['# **a**\n- b2\n|c|d|\n|-|-|\n|e|**a**|\n**a**', ['b2']],
    ['x', ['x']],
    // "b2" was not asked in the round before: rendered afresh
    ['- b2', ['b2']],
  ];
  for (const [text, rendered] of rounds) {
    asked.length = 0;
    assert.deepEqual(renderMarkdownPieces(text, memo.nextRound()), renderMarkdownPieces(text), text);
    assert.deepEqual(asked, rendered, text);
  }
});
