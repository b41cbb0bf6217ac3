// Which characters of a text Shift_JIS cannot hold. The encoder writes "?"
// for each of them without a word, so the save asks before that happens.
// Uses the same encoder as the save (the global `Encoding` of
// encoding-japanese), so the answer matches what would be written.

const options = { from: 'UNICODE', to: 'SJIS', type: 'arraybuffer' };

export function findShiftJisUnmappable(text, exampleLimit = 5) {
  const encoding = globalThis.Encoding;
  const known = new Map();
  const examples = [];
  let count = 0;
  for (const ch of text) {
    // every ASCII character maps to itself
    if (ch.charCodeAt(0) < 0x80) continue;
    let lost = known.get(ch);
    if (lost === undefined) {
      const out = encoding.convert(ch, options);
      lost = out.length === 1 && out[0] === 0x3f;
      known.set(ch, lost);
    }
    if (!lost) continue;
    count += 1;
    if (examples.length < exampleLimit && !examples.includes(ch)) examples.push(ch);
  }
  return { count, examples };
}

function describe(ch) {
  const code = ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
  return `${ch} (U+${code})`;
}

export function shiftJisLossMessage({ count, examples }) {
  return [
    `Shift-JIS で保存できない文字が ${count} 文字あります。`,
    `例: ${examples.map(describe).join('、')}`,
    '',
    'このまま保存すると、これらの文字は「?」に置き換わります。',
    '文字を残したい場合は、キャンセルして文字コードを UTF-8 にしてから保存してください。',
    'このまま Shift-JIS で保存しますか？',
  ].join('\n');
}
