// Bytes to text and back. Decoding uses the web view's TextDecoder (WHATWG
// Encoding Standard); Shift_JIS output comes from encoding-japanese, whose
// script defines the global `Encoding` before the page script runs.

function toUint8(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  return Uint8Array.from(bytes ?? []);
}

// The encoding and the text in one pass where one decode serves both: a file
// that passes the strict UTF-8 test is already decoded by it.
export function detectAndDecode(bytes) {
  const b = toUint8(bytes);
  if (b.length >= 2 && b[0] === 0xff && b[1] === 0xfe) return { encoding: 'UTF-16LE', text: decodeBytes(b, 'UTF-16LE') };
  if (b.length >= 3 && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) return { encoding: 'UTF-8', text: decodeBytes(b, 'UTF-8') };
  let text;
  try {
    // no mark here, so the decoder's mark handling changes nothing
    text = new TextDecoder('utf-8', { fatal: true }).decode(b);
  } catch {
    return { encoding: 'Shift-JIS', text: decodeBytes(b, 'Shift-JIS') };
  }
  return { encoding: 'UTF-8', text };
}

export function decodeBytes(bytes, encoding) {
  const label = encoding === 'UTF-16LE' ? 'utf-16le' : encoding === 'Shift-JIS' ? 'shift_jis' : 'utf-8';
  // replacement mode and the decoder's own mark handling (ignoreBOM false)
  return new TextDecoder(label).decode(toUint8(bytes));
}

// How many times `unit` occurs: the engine's own search, once per line end,
// not a step per character of a text that may hold 100 million.
function count(text, unit) {
  let n = 0;
  for (let i = text.indexOf(unit); i >= 0; i = text.indexOf(unit, i + 1)) n++;
  return n;
}

export function detectNewline(text) {
  const crlf = count(text, '\r\n');
  const lf = count(text, '\n') - crlf;
  const cr = count(text, '\r') - crlf;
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

// Typed or pasted forms of JIS characters that the encoder's table lacks,
// each as the form the page's Shift_JIS decoder gives for that character:
// written as "?" they would be lost, and the JIS character is what the user
// meant. (U+2016, U+2212 and U+00AC the table already takes.)
const JIS_FORMS = { '\u301C': '\uFF5E', '\u2014': '\u2015', '\u00A2': '\uFFE0', '\u00A3': '\uFFE1' };
const JIS_FORM_PATTERN = /[\u301C\u2014\u00A2\u00A3]/g;

function toJisForms(text) {
  return text.replace(JIS_FORM_PATTERN, (ch) => JIS_FORMS[ch]);
}

const QUESTION = 0x3f;

// Shift_JIS bytes of the text as a plain list (what crosses the bridge), and
// the characters the encoder had to write as "?". One conversion serves both:
// the encoder writes one "?" per character it lacks and never a "?" byte for
// anything else (trail bytes start at 0x40), so only a surplus of "?" bytes
// over "?" characters sends us looking for which characters they were.
export function encodeShiftJis(text, exampleLimit = 5) {
  const mapped = toJisForms(text);
  // type "array" hands back the encoder's own list: no typed copy, no second list
  const bytes = globalThis.Encoding.convert(mapped, { from: 'UNICODE', to: 'SJIS', type: 'array' });
  let surplus = 0;
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === QUESTION) surplus++;
  for (let i = mapped.indexOf('?'); i >= 0; i = mapped.indexOf('?', i + 1)) surplus--;
  if (surplus === 0) return { bytes, lost: { count: 0, examples: [] } };
  return { bytes, lost: walkLost(mapped, bytes, exampleLimit) };
}

// Walks text and bytes side by side: a code point below 0x80 wrote one byte,
// any other wrote "?" alone when the encoder lacked it, one byte for
// half-width katakana, two after a lead byte. U+0080, which the decoder gives
// for the byte 0x80, is written back as that byte.
function walkLost(text, bytes, exampleLimit) {
  const examples = [];
  let count = 0;
  let at = 0;
  for (const ch of text) {
    if (ch.charCodeAt(0) < 0x80) {
      at += 1;
      continue;
    }
    const lead = bytes[at];
    if (lead === QUESTION) {
      if (ch === '\u0080') {
        bytes[at] = 0x80;
      } else {
        count += 1;
        if (examples.length < exampleLimit && !examples.includes(ch)) examples.push(ch);
      }
      at += 1;
    } else {
      at += (lead >= 0x81 && lead <= 0x9f) || (lead >= 0xe0 && lead <= 0xfc) ? 2 : 1;
    }
  }
  return { count, examples };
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
  if (encoding === 'Shift-JIS') return encodeShiftJis(text).bytes;
  return Array.from(new TextEncoder().encode(text));
}

export function getExtension(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}
