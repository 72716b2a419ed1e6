// Bundles the page: one script and one style sheet with content-hashed names, and a manifest
// that tells the host which names to serve.
import * as esbuild from 'esbuild';
import { mkdir, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const at = argv.indexOf('--outdir');
const outdir = path.resolve(at >= 0 && argv[at + 1] ? argv[at + 1] : path.join(here, 'dist'));
// End-to-end test builds carry a few test hooks; the shipped bundle drops them.
const e2e = argv.includes('--e2e');
// The core's facts as this build wrote them (CMake passes the file); else the checked-in copy.
const factsAt = argv.indexOf('--facts');
const facts = factsAt >= 0 && argv[factsAt + 1] ? path.resolve(argv[factsAt + 1]) : null;
// The host's command list as this build wrote it, the same way.
const commandsAt = argv.indexOf('--commands');
const commands = commandsAt >= 0 && argv[commandsAt + 1] ? path.resolve(argv[commandsAt + 1]) : null;
const assets = path.join(outdir, 'assets');

await mkdir(assets, { recursive: true });
// Old hashed files would otherwise pile up and be embedded by the host.
for (const name of await readdir(assets)) {
  if (/^app-[A-Za-z0-9]+\.(js|css)$/.test(name)) await rm(path.join(assets, name));
}

const result = await esbuild.build({
  absWorkingDir: here,
  entryPoints: { app: 'src/main.tsx' },
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['es2020', 'safari16'],
  platform: 'browser',
  jsx: 'automatic',
  jsxImportSource: 'preact',
  sourcemap: false,
  legalComments: 'none',
  outdir: assets,
  entryNames: '[name]-[hash]',
  // Served by the host from its own table; never inlined or copied here.
  external: ['/fonts/*', '/brand/*'],
  define: { __QIRO_E2E__: String(e2e) },
  plugins: [builtModule('coreFacts', facts), builtModule('commands', commands)].filter((p) => p !== null),
  metafile: true,
  logLevel: 'warning',
});

// Resolves src/generated/NAME to the file this build wrote, when it wrote one.
function builtModule(name, file) {
  if (!file) return null;
  const filter = new RegExp(`/generated/${name}$`);
  return {
    name: `built-${name}`,
    setup(build) {
      build.onResolve({ filter }, () => ({ path: file }));
    },
  };
}

const outputs = Object.keys(result.metafile.outputs).map((p) => path.basename(p));
const script = outputs.find((n) => n.endsWith('.js'));
const style = outputs.find((n) => n.endsWith('.css'));
if (!script || !style) throw new Error(`bundle is missing its script or style: ${outputs.join(', ')}`);

const manifest = { script: `/assets/${script}`, style: `/assets/${style}` };
await writeFile(path.join(outdir, 'manifest.json'), JSON.stringify(manifest) + '\n');
console.log(`page bundle: ${manifest.script} ${manifest.style}`);
