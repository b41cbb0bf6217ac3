// The page script's layers, read from its import statements: the renderer
// stands alone, the view knows no feature, the pure modules touch only pure
// ones, and no module reaches itself again through its imports. Beside them,
// the one writer of the document record: state.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join, dirname, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const APP = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'app');

const FEATURES = ['files.js', 'find.js', 'grep.js', 'navigation.js', 'print.js', 'print-sheets.js', 'startup.js'];
// loaded by node tests without a page: they import nothing that needs one
const PURE_FILES = [
  'codecs.js', 'disk-digest.js', 'folder-search.js', 'host.js', 'line-memo.js', 'search-scopes.js', 'sjis-check.js',
  'state.js',
];
const isRender = (module) => module.startsWith('render/');
const isPure = (module) => isRender(module) || PURE_FILES.includes(module);

// Imports and re-exports stand at the top level of a module, at the start of
// a line; between the keyword and "from" there are only names, braces,
// commas and "*". A dynamic import() is not used by the page.
const STATEMENT = /^(?:import|export)\s+(?:[\w\s{},*$]*?\bfrom\s*)?['"]([^'"]+)['"]/gm;

function modulesIn(folder, prefix = '') {
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (entry.isDirectory()) found.push(...modulesIn(join(folder, entry.name), `${prefix}${entry.name}/`));
    else if (entry.name.endsWith('.js')) found.push(`${prefix}${entry.name}`);
  }
  return found.sort();
}

// module (path relative to web/app) → the modules it imports, in order
function readGraph(root) {
  const graph = new Map();
  for (const module of modulesIn(root)) {
    const source = readFileSync(join(root, module), 'utf8');
    const imports = [];
    for (const [, specifier] of source.matchAll(STATEMENT)) {
      assert.ok(specifier.startsWith('./') || specifier.startsWith('../'), `${module} imports "${specifier}"`);
      const target = normalize(join(dirname(module), specifier)).split('\\').join('/');
      imports.push(target);
    }
    graph.set(module, imports);
  }
  return graph;
}

function closure(graph, start) {
  const seen = new Set();
  const walk = (module) => {
    for (const next of graph.get(module) ?? []) {
      if (seen.has(next)) continue;
      seen.add(next);
      walk(next);
    }
  };
  walk(start);
  return seen;
}

// the circles a depth-first walk closes, each as its path; a graph with any
// circle has at least one
function circles(graph) {
  const found = [];
  const state = new Map(); // module → 'open' while on the path, 'done' after
  const path = [];
  const visit = (module) => {
    state.set(module, 'open');
    path.push(module);
    for (const next of graph.get(module) ?? []) {
      if (state.get(next) === 'open') found.push([...path.slice(path.indexOf(next)), next].join(' → '));
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(module, 'done');
  };
  for (const module of graph.keys()) if (!state.has(module)) visit(module);
  return found;
}

// imports that leave the set a module belongs to, as "module → target"
function leaks(graph, inside, allowed = inside) {
  return [...graph].filter(([module]) => inside(module))
    .flatMap(([module, imports]) => imports.filter((target) => !allowed(target)).map((target) => `${module} → ${target}`));
}

// Assignments to a field of the record (`state.text = …`, `state.n += 1`,
// `state.n++`, `--state.n`) or to the whole of it (Object.assign), as
// "module: the statement".
const RECORD_WRITE = /\bstate\.\w+\s*(?:[-+*/%&|^]|\*\*|<<|>>>?|\?\?|&&|\|\|)?=(?!=)|\bstate\.\w+\s*(?:\+\+|--)|(?:\+\+|--)\s*state\.\w+|Object\.assign\(\s*state\b/g;
function recordWrites(sources) {
  return [...sources].filter(([module]) => module !== 'state.js')
    .flatMap(([module, source]) => [...source.matchAll(RECORD_WRITE)].map(([write]) => `${module}: ${write.trim()}`));
}

const viewFeatures = (graph) => FEATURES.filter((feature) => closure(graph, 'view.js').has(feature));

const graph = readGraph(APP);

test('every import names a module of web/app, and main.js reaches the whole page', () => {
  assert.ok(graph.has('main.js'));
  const missing = [...graph].flatMap(([module, imports]) =>
    imports.filter((target) => !existsSync(join(APP, target))).map((target) => `${module} → ${target}`));
  assert.deepEqual(missing, []);
  const reached = closure(graph, 'main.js');
  for (const module of ['render/markdown.js', 'render/inline.js', 'view.js', ...FEATURES]) {
    assert.ok(reached.has(module), `main.js does not reach ${module}`);
  }
  assert.deepEqual([...graph].filter(([, imports]) => imports.includes('main.js')).map(([module]) => module), []);
});

test('no module reaches itself through its imports', () => {
  assert.deepEqual(circles(graph), []);
});

test('render/ imports nothing from outside render/', () => {
  assert.deepEqual(leaks(graph, isRender), []);
});

test('the pure modules import only pure modules', () => {
  assert.deepEqual(leaks(graph, isPure), []);
});

test('the view reaches no feature', () => {
  assert.deepEqual(viewFeatures(graph), []);
});

test('only state.js writes the document record', () => {
  const sources = new Map(modulesIn(APP).map((module) => [module, readFileSync(join(APP, module), 'utf8')]));
  assert.deepEqual(recordWrites(sources), []);
});

test('each rule finds its fault in a graph that has it', () => {
  const made = new Map([
    ['main.js', ['view.js', 'files.js']],
    ['view.js', ['state.js', 'redraw.js']],
    ['redraw.js', ['render/inline.js', 'find.js']],
    ['state.js', ['codecs.js', 'view.js']],
    ['find.js', ['state.js']],
    ['render/inline.js', ['render/images.js', 'image-loading.js']],
    ['render/images.js', []],
  ]);
  assert.deepEqual(circles(made), ['view.js → state.js → view.js']);
  assert.deepEqual(leaks(made, isRender), ['render/inline.js → image-loading.js']);
  assert.deepEqual(leaks(made, isPure), ['state.js → view.js', 'render/inline.js → image-loading.js']);
  assert.deepEqual(viewFeatures(made), ['find.js']);
  made.set('state.js', ['codecs.js']);
  assert.deepEqual(circles(made), []);

  const sources = new Map([
    ['state.js', 'state.text = text;'],
    ['main.js', 'if (state.text === editor.value) setText(editor.value);\nstate.text = editor.value;'],
    ['find.js', 'state.searchIndex += 1;\n++state.searchIndex;\nstate.searchIndex--;'],
    ['view.js', 'const busy = state.mode !== mode;\nObject.assign(state, { mode });'],
  ]);
  assert.deepEqual(recordWrites(sources), [
    'main.js: state.text =', 'find.js: state.searchIndex +=', 'find.js: ++state.searchIndex',
    'find.js: state.searchIndex--', 'view.js: Object.assign(state',
  ]);
});
