// Generates the folder-search benchmark corpus (deterministic):
//   <dir>/mixed  about 19,500 files and 300 MB of Japanese and English text:
//                60% UTF-8, 30% Shift_JIS, 10% UTF-16LE with BOM, 2% binary,
//                plus node_modules/ with 500 small files; a rare needle
//                "Qzxvelnor" in a dozen files of every encoding.
//   <dir>/sjis   6,000 Shift_JIS files, about 90 MB; "検索語句" in a few.
// Usage: node make-corpus.mjs <dir>
import { mkdirSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const require = createRequire(import.meta.url);
const Encoding = require('encoding-japanese');

const out = process.argv[2];
if (!out) {
  console.error('usage: make-corpus.mjs <dir>');
  process.exit(2);
}

let seed = 0x9e3779b9;
const rand = () => {
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed / 0x100000000;
};
const pick = (a) => a[Math.floor(rand() * a.length)];

const KANJI = '日本語文章検索時間学校先生生徒教室授業問題答案試験点数漢字読書作文国語数学理科社会英語音楽体育美術家庭技術' +
  '春夏秋冬朝昼夜今年月週曜火水木金土山川海空雨雪風花草森林町村市県都道府駅電車道路橋公園図書館病院会社仕事' +
  '予定計画準備練習発表説明資料配布宿題提出確認連絡保護者面談行事運動会遠足修学旅行卒業入学式始業終業期末中間' +
  '大小高低長短新古多少早遅強弱明暗上下左右前後内外東西南北天地人心手足目耳口頭顔体力気持考思言話聞見書読';
const HIRA = 'あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんがぎぐげござじずぜぞだでどばびぶべぼ';
const KATA = 'アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴパピプペポー';
const EN = ('the of and to in is that for it as was with be by on not he this are or his from at which but have an they ' +
  'you were her all she there would their we him been has when who will more no if out so said what up its about into ' +
  'than them can only other new some could time these two may then do first any my now such like our over man me even ' +
  'most made after also did many before must through back years where much your way well down should because each just ' +
  'school teacher student lesson homework examination schedule report meeting document folder search').split(' ');

const jaWord = () => {
  let w = '';
  const k = 1 + Math.floor(rand() * 3);
  for (let i = 0; i < k; i++) w += pick(KANJI);
  const h = Math.floor(rand() * 4);
  for (let i = 0; i < h; i++) w += pick(HIRA);
  if (rand() < 0.1) for (let i = 0; i < 3 + Math.floor(rand() * 4); i++) w += pick(KATA);
  return w;
};
const jaLine = () => {
  let s = '';
  const n = 4 + Math.floor(rand() * 14);
  for (let i = 0; i < n; i++) {
    s += rand() < 0.08 ? ` ${pick(EN)} ` : jaWord();
    if (rand() < 0.15) s += pick(['、', '。', '「', '」', '・', '（', '）', ' ', '：']);
  }
  if (rand() < 0.1) s += String(Math.floor(rand() * 10000));
  return s + '。';
};
const enLine = () => {
  let s = '';
  const n = 5 + Math.floor(rand() * 14);
  for (let i = 0; i < n; i++) {
    let w = pick(EN);
    if (i === 0 || rand() < 0.05) w = w[0].toUpperCase() + w.slice(1);
    s += (i ? ' ' : '') + w;
  }
  return s + pick(['.', ',', '.', '?', ';']);
};

// Pools of ready lines in each encoding.
const sjis = (s) => Buffer.from(Encoding.convert(Encoding.stringToCode(s), { to: 'SJIS', from: 'UNICODE' }));
const POOL = 4000;
const pools = { utf8: [], sjis: [], utf16: [] };
for (let i = 0; i < POOL; i++) {
  const text = rand() < 0.65 ? jaLine() : enLine();
  pools.utf8.push(Buffer.from(text + '\n', 'utf8'));
  pools.sjis.push(sjis(text + '\r\n'));
  pools.utf16.push(Buffer.from(text + '\r\n', 'utf16le'));
}
const encoders = { utf8: (s) => Buffer.from(s + '\n'), sjis: (s) => sjis(s + '\r\n'), utf16: (s) => Buffer.from(s + '\r\n', 'utf16le') };

function textFile(kind, size, needle) {
  const parts = kind === 'utf16' ? [Buffer.from([0xff, 0xfe])] : [];
  let length = parts.length ? 2 : 0;
  const needleAt = needle ? Math.floor(rand() * Math.max(1, size)) : -1;
  let placed = false;
  while (length < size) {
    if (!placed && needle && length >= needleAt) {
      const b = encoders[kind](`${kind === 'utf8' ? 'ここに' : 'ここに'}${needle}がある`);
      parts.push(b);
      length += b.length;
      placed = true;
      continue;
    }
    const b = pick(pools[kind]);
    parts.push(b);
    length += b.length;
  }
  if (needle && !placed) parts.push(encoders[kind](`${needle}`));
  return Buffer.concat(parts);
}

function binaryFile(size) {
  const b = Buffer.alloc(size);
  for (let i = 0; i < size; i++) b[i] = Math.floor(rand() * 256);
  b[Math.floor(size / 2)] = 0;
  return b;
}

function makeTree(root, { files, bytes, kinds, needle, needleFiles, binaryShare, nodeModules }) {
  if (existsSync(root)) rmSync(root, { recursive: true, force: true });
  const folders = [''];
  const folderCount = Math.ceil(files / 20);
  for (let i = 1; i < folderCount; i++) {
    const parent = rand() < 0.15 ? '' : pick(folders);
    const depth = parent.split('/').length;
    folders.push(depth >= 4 ? `d${i}` : (parent ? `${parent}/` : '') + `d${i}`);
  }
  for (const f of folders) mkdirSync(join(root, f), { recursive: true });
  const needleSet = new Set();
  while (needleSet.size < needleFiles) needleSet.add(Math.floor(rand() * files));
  let remaining = bytes;
  let total = 0;
  const counts = { utf8: 0, sjis: 0, utf16: 0, binary: 0 };
  for (let i = 0; i < files; i++) {
    const mean = remaining / (files - i);
    const size = Math.max(200, Math.min(2 << 20, Math.round(mean * -Math.log(1 - rand() * 0.999))));
    const folder = pick(folders);
    let data;
    let name;
    if (!needleSet.has(i) && rand() < binaryShare) {
      data = binaryFile(Math.min(size, 65536));
      name = `b${i}.${pick(['png', 'bin', 'dat'])}`;
      counts.binary++;
    } else {
      const r = rand();
      let acc = 0;
      let kind = kinds[kinds.length - 1][0];
      for (const [k, share] of kinds) { acc += share; if (r < acc) { kind = k; break; } }
      data = textFile(kind, size, needleSet.has(i) ? needle : null);
      const ext = kind === 'utf8' ? pick(['txt', 'md', 'js', 'csv', 'html', 'json', 'log']) : pick(['txt', 'csv', 'md']);
      name = `f${i}.${ext}`;
      counts[kind]++;
    }
    writeFileSync(join(root, folder, name), data);
    remaining -= data.length;
    total += data.length;
  }
  if (nodeModules) {
    for (let i = 0; i < nodeModules; i++) {
      const dir = join(root, 'node_modules', `pkg${i % 50}`);
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, `m${i}.js`), textFile('utf8', 2000 + Math.floor(rand() * 8000), null));
    }
  }
  return { files, total, counts };
}

mkdirSync(out, { recursive: true });
const mixed = makeTree(join(out, 'mixed'), {
  files: 19500, bytes: 300e6, kinds: [['utf8', 0.6], ['sjis', 0.3], ['utf16', 0.1]],
  needle: 'Qzxvelnor', needleFiles: 12, binaryShare: 0.02, nodeModules: 500,
});
const sj = makeTree(join(out, 'sjis'), {
  files: 6000, bytes: 90e6, kinds: [['sjis', 1]], needle: '検索語句', needleFiles: 6, binaryShare: 0, nodeModules: 0,
});
writeFileSync(join(out, 'corpus.json'), JSON.stringify({ mixed, sjis: sj }, null, 1));
console.log(JSON.stringify({ mixed, sjis: sj }));
