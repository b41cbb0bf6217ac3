// Fill-in blanks: "[brank]" and "[brank:option]" become empty boxes.
import { trim } from './text.js';

const SAFE_LENGTH = /^([0-9]+(?:\.[0-9]+)?)(em|rem|px|cm|mm)$/;

export function parseSafeLength(value, min, max) {
  const m = SAFE_LENGTH.exec(value);
  if (!m) return '';
  const n = Number(m[1]);
  // the bounds hold whatever the unit; the style sheet clamps in em
  if (!(n >= min && n <= max)) return '';
  return `${n}${m[2]}`;
}

export function brankElement(sizeClass, style = '', line = false) {
  const anchor = line ? 'md-brank-anchor md-brank-anchor-line' : 'md-brank-anchor';
  return `<span class="${anchor}" aria-label="空欄"><span class="md-brank ${sizeClass}"${style ? ` ${style}` : ''}></span></span>`;
}

const FIXED = new Map([['', 'md-brank-medium'], ['m', 'md-brank-medium'], ['s', 'md-brank-small'], ['l', 'md-brank-large']]);

export function renderBrank(option) {
  const o = trim(option).toLowerCase();
  if (FIXED.has(o)) return brankElement(FIXED.get(o));
  if (o === 'line') return brankElement('md-brank-line', '', true);
  const [w, h = ''] = o.split(',').map(trim); // a third part is ignored
  const width = parseSafeLength(w, 0.8, 40);
  const height = h === '' ? '' : parseSafeLength(h, 0.8, 8);
  if (!width || (h !== '' && !height)) return brankElement('md-brank-medium');
  const style = `--brank-width:${width};${height ? `--brank-height:${height};` : ''}`;
  return brankElement('md-brank-custom', `style="${style}"`);
}
