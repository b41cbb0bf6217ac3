// Inputs that make a careless parser take quadratic time or run out of
// stack: runs of unclosed markers, deep nesting, very many lines. Each is
// made at `scale` times its usual size, so a benchmark can set a text beside
// its half (a linear renderer takes about twice as long for the whole).
export const HOSTILE = {
  'many backticks': (scale = 1) => '`'.repeat(200000 * scale),
  'many dollars': (scale = 1) => '$a'.repeat(100000 * scale),
  'escaped dollars': (scale = 1) => '\\$'.repeat(100000 * scale),
  'unclosed bold': (scale = 1) => '**a'.repeat(100000 * scale),
  'unclosed images': (scale = 1) => '![a]('.repeat(50000 * scale),
  'unclosed blanks': (scale = 1) => '[brank:'.repeat(50000 * scale),
  'deep brackets': (scale = 1) => '['.repeat(100000 * scale) + ']'.repeat(100000 * scale),
  'bars': (scale = 1) => '|'.repeat(200000 * scale),
  'long backslash run before dollars': (scale = 1) => '\\'.repeat(100000 * scale) + '$x$',
  'many lines': (scale = 1) => '- a\n|b|\n'.repeat(50000 * scale),
  'nested bold and blanks': (scale = 1) => '**[brank:'.repeat(30000 * scale),
  'size suffix colons': (scale = 1) => `![a](${':'.repeat(50000 * scale)})`,
};
