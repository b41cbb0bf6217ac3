// The editor's text layout as it is on screen, measured on a hidden copy of
// the editor (same width, font, line height and wrapping), so that a place in
// the text can be turned into pixels: the web view lays 1.7 × 16 px lines out
// 27 px apart, and long lines wrap.
import { editor } from './elements.js';

let mirror = null;
// The editor's own text layout, copied onto a hidden box of the same width.
const MIRRORED = ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontFeatureSettings', 'letterSpacing',
  'wordSpacing', 'lineHeight', 'tabSize', 'textIndent', 'textTransform', 'whiteSpace', 'wordBreak', 'overflowWrap',
  'lineBreak', 'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft', 'direction', 'writingMode'];

// The boxes of the field's text [start, end) in its content coordinates (0
// is the top of its scrolled content, padding included).
export function measureFieldRange(start, end) {
  const host = editor.parentElement;
  if (!mirror) {
    mirror = document.createElement('div');
    mirror.setAttribute('aria-hidden', 'true');
    mirror.style.cssText = 'position:absolute;left:0;top:0;visibility:hidden;pointer-events:none;'
      + 'border:0;margin:0;box-sizing:border-box;overflow:hidden;height:auto;';
  }
  if (mirror.parentElement !== host) host.appendChild(mirror);
  const style = getComputedStyle(editor);
  for (const name of MIRRORED) mirror.style[name] = style[name];
  // the width the editor's text wraps at: its client area, scroll bar excluded
  mirror.style.width = `${editor.clientWidth}px`;
  const value = editor.value;
  const lineEnd = value.indexOf('\n', end);
  const mark = document.createElement('span');
  // an empty range still has a place: the caret's
  mark.textContent = value.slice(start, end) || '\u200b';
  // the rest of the line after the range decides where its line wraps
  mirror.replaceChildren(value.slice(0, start), mark, value.slice(end, lineEnd < 0 ? value.length : lineEnd));
  const origin = mirror.getBoundingClientRect();
  const boxes = [...mark.getClientRects()].map((r) => ({
    top: r.top - origin.top, left: r.left - origin.left, width: r.width, height: r.height,
  }));
  // the copy can be as large as the document: keep it only while measuring
  mirror.replaceChildren();
  return boxes;
}

export function getEditorLineHeight() {
  const style = getComputedStyle(editor);
  const lineHeight = parseFloat(style.lineHeight);
  if (Number.isFinite(lineHeight)) return lineHeight;
  const fontSize = parseFloat(style.fontSize);
  if (Number.isFinite(fontSize)) return fontSize * 1.7;
  return 22;
}
