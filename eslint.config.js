// The page runs in a browser (and the web view), everything else in node.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build/', 'build-*/', 'node_modules/', 'web/vendor/', 'web/app.js', 'web/encoding.min.js'] },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2024, sourceType: 'module' },
    rules: {
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none', varsIgnorePattern: '^_$' }],
      // the tests hold ideographic and other odd spaces on purpose
      'no-irregular-whitespace': ['error', { skipStrings: true, skipTemplates: true, skipRegExps: true }],
    },
  },
  {
    files: ['web/**/*.js'],
    languageOptions: {
      // the two libraries loaded by index.html before app.js
      globals: { ...globals.browser, katex: 'readonly', renderMathInElement: 'readonly', Encoding: 'readonly' },
    },
  },
  {
    files: ['tests/**', 'bench/**', 'scripts/**', 'tools/**', '*.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
