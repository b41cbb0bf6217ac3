// A 10 MB open and save through the real page API: the time the page waits
// for invoke() (median of 5). The host's share is measured apart by
// bench-bridge; the rest is transport and the page's JSON.
import { randomBytes } from 'node:crypto';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

import * as h from '../../tests/window/lib/harness.mjs';

const size = 10 * 1024 * 1024;
const runs = 5;
const xvfb = await h.startXvfb();
const profile = await h.makeProfile();
let session;
try {
  const file = path.join(profile.root, 'big.md');
  await writeFile(file, randomBytes(size));
  session = await h.openSession({ display: xvfb.display, profile });
  const times = await session.executeAsync(`
    const [file, runs, done] = arguments;
    (async () => {
      const open = [], parse = [], save = [];
      let doc;
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        doc = await window.__VELNOR__.invoke('read_file_from_path', { path: file });
        open.push(performance.now() - t0);
      }
      // the page saves a plain array of numbers, as the encoders give it
      const bytes = Array.from(doc.bytes);
      if (bytes.length !== ${size}) throw new Error('short read ' + bytes.length);
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        await window.__VELNOR__.invoke('write_file_to_path', { path: file + '.out', bytes });
        save.push(performance.now() - t0);
      }
      const median = (a) => a.sort((x, y) => x - y)[a.length >> 1];
      return { open: median(open), save: median(save) };
    })().then(done, (e) => done({ error: String(e) }));`, file, runs);
  if (times.error) throw new Error(times.error);
  console.log(`page round trip, 10 MB open (invoke to parsed FileDoc): ${times.open.toFixed(0)} ms (median of ${runs})`);
  console.log(`page round trip, 10 MB save (array to null):              ${times.save.toFixed(0)} ms (median of ${runs})`);
  console.log('page share = round trip - host share of the open above (transport, the base64 slices into one array)');
} finally {
  await session?.stop();
  await xvfb.stop();
  await profile.cleanup();
}
