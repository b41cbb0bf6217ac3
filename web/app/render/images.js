// Images: the markup written while the fragment is built. The source waits in
// data-md-image-src until the page resolves it after the fragment is placed.
import { trim, WS } from './text.js';

export const maxByUnit = { px: 3000, em: 200, rem: 200, cm: 50, mm: 500, '%': 100 };

const LENGTH = /^([0-9]+(?:\.[0-9]+)?)(px|em|rem|cm|mm|%)?$/;
const SIZE_CHARS = new RegExp(`^[0-9.,%A-Za-z${WS}]+$`);

export function parseImageLength(value) {
  const m = LENGTH.exec(value);
  if (!m) return '';
  const unit = m[2] ?? 'px';
  const n = Number(m[1]);
  if (!(n > 0 && n <= maxByUnit[unit])) return '';
  // shortest form that reads back to the same double ("1.50" → 1.5, "007" → 7)
  return `${n}${unit}`;
}

export function parseImageSize(option) {
  if (!option || !SIZE_CHARS.test(option)) return null;
  const parts = option.split(',');
  if (parts.length > 2) return null;
  const [w, h = ''] = parts.map(trim);
  const width = w === '' ? '' : parseImageLength(w);
  const height = h === '' ? '' : parseImageLength(h);
  if ((w !== '' && !width) || (h !== '' && !height)) return null;
  if (!width && !height) return null;
  return { width, height };
}

export function parseImageTarget(target) {
  const t = trim(target);
  const colon = t.lastIndexOf(':');
  const whole = { source: t, width: '', height: '' };
  // no colon, or only a leading one: no size suffix
  if (colon <= 0) return whole;
  const size = parseImageSize(trim(t.slice(colon + 1)));
  if (!size) return whole; // "https://host:8080/a.png", "C:\a.png": one source
  return { source: trim(t.slice(0, colon)), width: size.width, height: size.height };
}

export function buildImageStyle(width, height) {
  const decls = [];
  if (width) decls.push(`--md-image-width:${width}`);
  if (height) decls.push(`--md-image-height:${height}`);
  return decls.length ? `style="${decls.join(';')};"` : '';
}

// The URL parser ignores tabs and newlines anywhere and C0 controls or spaces
// in front, so "java\tscript:" is tested the way a browser would read it.
const SCRIPT_SOURCE = new RegExp(`^[\\u0000-\\u0020${WS}]*(?:javascript|vbscript):`, 'i');

export function isUnsafeImageSource(source) {
  return SCRIPT_SOURCE.test(source.replace(/[\t\n\r]/g, ''));
}

export function renderImage(alt, target) {
  const { source, width, height } = parseImageTarget(target);
  if (!source || isUnsafeImageSource(source)) return '';
  const custom = width || height;
  const style = buildImageStyle(width, height);
  // alt and source are escaped once already (the whole document is): written
  // as they stand, they read back as the document's characters
  return `<img class="${custom ? 'md-image md-image-custom' : 'md-image'}" alt="${alt}" data-md-image-src="${source}"${style ? ` ${style}` : ''}>`;
}
