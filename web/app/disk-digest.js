// What the page last read from or wrote to its document's path, kept as a
// SHA-256 digest. A save sends it along, and the host writes nothing when the
// file holds anything else by then (another program changed or removed it).
// Pure: no DOM.

let known = { path: '', digest: Promise.resolve(null) };

// The digest as 64 lower-case hex digits; null where the page has no
// digest function (a plain browser page outside a secure context).
export async function digestOf(bytes) {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return null;
  const data = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes ?? []);
  const hash = new Uint8Array(await subtle.digest('SHA-256', data));
  return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
}

// `bytes` are now what the file at `path` holds, as far as the page knows;
// an empty path (a new document, a picked file) forgets the last one.
export function rememberContent(path, bytes) {
  const digest = path ? digestOf(bytes).catch(() => null) : Promise.resolve(null);
  known = { path: path || '', digest };
}

// The digest the file at `path` should still have, or null when the page
// never read or wrote that path.
export function expectedDigest(path) {
  return path && path === known.path ? known.digest : Promise.resolve(null);
}
