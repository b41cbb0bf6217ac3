// Random documents built from the syntax's own pieces: whatever they hold, the
// fragment is made only of the renderer's own elements and attributes, and no
// quote or angle bracket of the document escapes into markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { renderMarkdown } from '../../web/app/render/markdown.js';

const PIECES = ['**', '[brank', '[brank:', ']', '![', '](', ')', '`', '$', '$$', '\\(', '\\)', '\\[', '\\]', '"', "'",
  '<', '>', '&', '&quot;', ' onerror=alert(1) ', 'x', 'あ', ':200', ',3em', 'line', '6em', '|', '|-|', '\n', '# ', '- ',
  '```', '```math', '\0', '\0CODE0\0', '\0IMAGE0\0', 'javascript:', ' ', '\u3000', '\r', '\\', 'data:image/png;base64,AA'];

const ALLOWED = [
  /<\/?(?:p|h1|h2|h3|ul|li|table|thead|tbody|tr|th|td|pre|code|strong)(?: data-source-line="\d+")?>/g,
  /<div class="math-block" data-source-line="\d+">|<\/div>/g,
  /<img class="md-image(?: md-image-custom)?" alt="[^"<>]*" data-md-image-src="[^"<>]+"(?: style="(?:--md-image-(?:width|height):[0-9.e-]+(?:px|em|rem|cm|mm|%);)+")?>/g,
  /<span class="md-brank-anchor(?: md-brank-anchor-line)?" aria-label="空欄"><span class="md-brank md-brank-(?:small|medium|large|line|custom)"(?: style="(?:--brank-(?:width|height):[0-9.]+(?:em|rem|px|cm|mm);)+")?><\/span><\/span>/g,
];

// small deterministic generator, so a failure can be replayed
function* documents(count, seed) {
  let s = seed >>> 0;
  const next = () => (s = (Math.imul(s ^ (s >>> 15), 0x2c1b3c6d) + 0x6d2b79f5) >>> 0) / 2 ** 32;
  for (let n = 0; n < count; n++) {
    const len = 1 + Math.floor(next() * 40);
    let doc = '';
    for (let i = 0; i < len; i++) doc += PIECES[Math.floor(next() * PIECES.length)];
    yield doc;
  }
}

test('random documents give only the renderer\'s own markup', () => {
  for (const doc of documents(20000, 20261215)) {
    let html = renderMarkdown(doc);
    for (const re of ALLOWED) html = html.replace(re, '');
    assert.ok(!/[<>"]/.test(html), `${JSON.stringify(doc)} left ${JSON.stringify(html)}`);
  }
});
