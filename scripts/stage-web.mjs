// Stages the page into one folder: the files of web/, app.js bundled from
// web/app/, and the two npm libraries. This folder is exactly what the asset
// store packs, and it is the page for browser mode.
import { build } from 'esbuild';
import { cpSync, existsSync, mkdirSync, readdirSync, rmSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = process.argv[2] ?? join(root, 'build', 'web');
const web = join(root, 'web');
const modules = join(root, 'node_modules');

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

// the page's own files; web/app/ is the script's source, and anything a
// browser-mode build may have left in web/ is not ours to pack
const skip = new Set(['app', 'vendor', 'encoding.min.js', 'app.js']);
for (const name of readdirSync(web)) {
  if (skip.has(name) || name.startsWith('.')) continue;
  cpSync(join(web, name), join(out, name), { recursive: true });
}

await build({
  entryPoints: [join(web, 'app', 'main.js')],
  bundle: true,
  format: 'iife',
  target: 'es2022',
  charset: 'utf8',
  outfile: join(out, 'app.js'),
  logLevel: 'warning',
});

cpSync(join(modules, 'encoding-japanese', 'encoding.min.js'), join(out, 'encoding.min.js'));
const katex = join(modules, 'katex', 'dist');
const vendor = join(out, 'vendor', 'katex');
mkdirSync(join(vendor, 'contrib'), { recursive: true });
for (const f of ['katex.min.js', 'katex.min.css']) cpSync(join(katex, f), join(vendor, f));
cpSync(join(katex, 'contrib', 'auto-render.min.js'), join(vendor, 'contrib', 'auto-render.min.js'));
cpSync(join(katex, 'fonts'), join(vendor, 'fonts'), { recursive: true });

const count = (dir) => readdirSync(dir).reduce((n, f) => n + (statSync(join(dir, f)).isDirectory() ? count(join(dir, f)) : 1), 0);
if (!existsSync(join(out, 'index.html'))) throw new Error('web/index.html is missing');
console.log(`staged ${count(out)} files into ${relative(process.cwd(), out) || out}`);
