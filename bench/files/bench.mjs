// Side by side in one run, medians of several rounds, printed as ratios.
import { createRequire } from 'node:module';
import { performance } from 'node:perf_hooks';
import { encodeShiftJis } from '../../web/app/codecs.js';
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

// the page's conversion (typed forms mapped, bytes as a plain list, lost
// characters counted) against the library's bare conversion to a plain list
const bare = (text) => globalThis.Encoding.convert(text, { from: 'UNICODE', to: 'SJIS', type: 'array' });
for (const [label, text] of [['clean handout', handout], ['handout + one emoji', withEmoji]]) {
  const floor = time(() => bare(text));
  const ours = time(() => encodeShiftJis(text));
  row(`library conversion alone, ${label} (${(text.length / 1e6).toFixed(1)} M units)`, floor);
  row(`encodeShiftJis (bytes and lost characters), ${label}`, ours);
  console.log(`  ratio ours / library: ${(ours / floor).toFixed(2)}`);
}

const picture = Array.from({ length: 5 * 1024 * 1024 }, (_, i) => (i * 31 + 7) & 255);
const ours = time(() => bytesToDataUrl(picture, 'image/png'));
const floor = time(() => `data:image/png;base64,${Buffer.from(picture).toString('base64')}`);
row('bytesToDataUrl, 5 MiB picture', ours);
row('native Base64 floor (Buffer), same bytes', floor);
console.log(`  ratio ours / floor: ${(ours / floor).toFixed(2)}`);
