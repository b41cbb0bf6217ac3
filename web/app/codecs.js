// Bytes to text and back. Decoding uses the web view's TextDecoder (WHATWG
// Encoding Standard); Shift_JIS output comes from encoding-japanese, whose
// script defines the global `Encoding` before the page script runs.

export const ENCODINGS = ['Shift-JIS', 'UTF-8', 'UTF-16LE'];
export const NEWLINES = ['CRLF', 'LF', 'CR'];

function toUint8(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  return Uint8Array.from(bytes ?? []);
}

export function detectEncoding(bytes) {
  const b = toUint8(bytes);
  if (b.length >= 2 && b[0] === 0xff && b[1] === 0xfe) return 'UTF-16LE';
  if (b.length >= 3 && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) return 'UTF-8';
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(b);
    return 'UTF-8';
  } catch {
    return 'Shift-JIS';
  }
}

export function decodeBytes(bytes, encoding) {
  const label = encoding === 'UTF-16LE' ? 'utf-16le' : encoding === 'Shift-JIS' ? 'shift_jis' : 'utf-8';
  // replacement mode and the decoder's own mark handling (ignoreBOM false)
  return new TextDecoder(label).decode(toUint8(bytes));
}

export function detectNewline(text) {
  let crlf = 0;
  let lf = 0;
  let cr = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        crlf++;
        i++;
      } else cr++;
    } else if (c === 10) lf++;
  }
  if (crlf > 0 && crlf >= lf && crlf >= cr) return 'CRLF';
  if (lf > 0 && lf >= cr) return 'LF';
  if (cr > 0) return 'CR';
  return 'LF';
}

export function normalizeNewline(text, newline) {
  const lf = text.replace(/\r\n/g, '\n').replace(/\r/g, '\n');
  if (newline === 'CRLF') return lf.replace(/\n/g, '\r\n');
  if (newline === 'CR') return lf.replace(/\n/g, '\r');
  return lf;
}

export function encodeText(text, encoding) {
  if (encoding === 'UTF-16LE') {
    const out = new Uint8Array(2 + 2 * text.length);
    out[0] = 0xff;
    out[1] = 0xfe;
    for (let i = 0; i < text.length; i++) {
      const u = text.charCodeAt(i);
      out[2 + 2 * i] = u & 0xff;
      out[3 + 2 * i] = u >> 8;
    }
    return Array.from(out);
  }
  if (encoding === 'Shift-JIS') {
    const result = globalThis.Encoding.convert(text, { from: 'UNICODE', to: 'SJIS', type: 'arraybuffer' });
    return Array.from(result);
  }
  return Array.from(new TextEncoder().encode(text));
}

export function getExtension(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}
