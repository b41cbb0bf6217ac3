// The renderer's one white-space set: what trimming and blank tests mean in
// every block and inline rule (ideographic space and BOM included).
export const WS = '\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff';

const leading = new RegExp(`^[${WS}]+`);
const trailing = new RegExp(`[${WS}]+$`);
const whiteChar = new RegExp(`^[${WS}]$`);

export function trim(value) {
  return value.replace(leading, '').replace(trailing, '');
}

export function isWhiteSpace(ch) {
  return ch !== '' && whiteChar.test(ch);
}
