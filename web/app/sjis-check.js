// The question asked before a Shift_JIS save would write "?" for characters
// Shift_JIS cannot hold. Which characters those are comes from the save's own
// conversion (encodeShiftJis), so it matches what would be written.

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
