// Which characters of a text Shift_JIS cannot hold. The encoder writes "?"
// for each of them without a word, so the save asks before that happens.
// The answer comes from the save's own conversion (encodeShiftJis), so it
// matches what would be written.
import { encodeShiftJis } from './codecs.js';

export function findShiftJisUnmappable(text, exampleLimit = 5) {
  return encodeShiftJis(text, exampleLimit).lost;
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
