// Injected into the program's page by the save benchmark: the page's own
// text-to-bytes step (line ends, then the encoding) and the host's write,
// without anything else a save does.
import { encodeText, normalizeNewline } from '../../web/app/codecs.js';

window.__saveFloor = async (path) => {
  const text = document.getElementById('editor').value;
  const t0 = performance.now();
  const bytes = encodeText(normalizeNewline(text, 'CRLF'), 'Shift-JIS');
  const encoded = performance.now();
  await window.__VELNOR__.invoke('write_file_to_path', { path, bytes });
  const written = performance.now();
  return { encode: encoded - t0, write: written - encoded, total: written - t0 };
};
