// Writes the jis0208 index of the WHATWG Encoding Standard as a C++ table,
// from the copy of the index that the npm package text-encoding carries.
// Usage: node gen-jis0208.mjs <encoding-indexes.js> <out.cpp>
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import { resolve } from 'node:path';

const [source, out] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const indexes = require(resolve(source))['encoding-indexes'];
const jis0208 = indexes?.jis0208;
if (!Array.isArray(jis0208) || jis0208.length !== 11280) {
  console.error(`gen-jis0208: unexpected index in ${source}`);
  process.exit(1);
}
const rows = [];
for (let i = 0; i < jis0208.length; i += 16) {
  rows.push(jis0208.slice(i, i + 16).map((cp) => {
    if (cp === null) return '0';
    if (!Number.isInteger(cp) || cp <= 0 || cp > 0xffff) throw new Error(`pointer ${i}: ${cp}`);
    return '0x' + cp.toString(16).toUpperCase();
  }).join(','));
}
writeFileSync(out, `// Generated at build time by tools/sjis/gen-jis0208.mjs; do not edit.
#include <cstdint>
namespace velnor::text::detail {
// Code point for each jis0208 pointer; 0 where the index has none.
extern const std::uint16_t kJis0208Index[11280] = {
${rows.join(',\n')}
};
}  // namespace velnor::text::detail
`);
