// Side by side in one run, medians of several rounds, printed as ratios.
import { createRequire } from 'node:module';
import { performance } from 'node:perf_hooks';
import { encodeText } from '../../web/app/codecs.js';
import { findShiftJisUnmappable } from '../../web/app/sjis-check.js';
import { bytesToDataUrl } from '../../web/app/image-loading.js';

globalThis.Encoding = createRequire(import.meta.url)('encoding-japanese');

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function time(fn) {
  fn(); // warm
  const runs = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t0 = performance.now();
    fn();
    runs.push(performance.now() - t0);
  }
  return median(runs);
}
const row = (name, ms) => console.log(`${name.padEnd(52)} ${ms.toFixed(1).padStart(9)} ms`);

// a handout of about 10 MB in UTF-16 terms: kana, kanji, ASCII, a few signs
const line = '第1問　次の文章を読んで、問いに答えなさい。Answer: x = 42 ①～③\n';
const handout = line.repeat(Math.ceil(5_000_000 / line.length));
const withEmoji = handout + '最後に😀\n';

for (const [label, text] of [['clean handout', handout], ['handout + one emoji', withEmoji]]) {
  const encode = time(() => encodeText(text, 'Shift-JIS'));
  const check = time(() => findShiftJisUnmappable(text));
  row(`Shift_JIS encode, ${label} (${(text.length / 1e6).toFixed(1)} M units)`, encode);
  row(`loss check, ${label}`, check);
  console.log(`  ratio check / encode: ${(check / encode).toFixed(2)}  (a save costs ${(1 + check / encode).toFixed(2)}× the encode)`);
}

const picture = Array.from({ length: 5 * 1024 * 1024 }, (_, i) => (i * 31 + 7) & 255);
const ours = time(() => bytesToDataUrl(picture, 'image/png'));
const floor = time(() => `data:image/png;base64,${Buffer.from(picture).toString('base64')}`);
row('bytesToDataUrl, 5 MiB picture', ours);
row('native Base64 floor (Buffer), same bytes', floor);
console.log(`  ratio ours / floor: ${(ours / floor).toFixed(2)}`);
