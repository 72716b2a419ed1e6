// Type-checks the page, then runs every *.test.ts beside the code with Node's own test runner
// (esbuild turns each into plain JavaScript first).
import * as esbuild from 'esbuild';
import { spawnSync } from 'node:child_process';
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const tsc = spawnSync(process.execPath, [path.join(root, 'node_modules/typescript/bin/tsc'), '--noEmit', '-p', root], {
  stdio: 'inherit',
});
if (tsc.status !== 0) process.exit(tsc.status ?? 1);

const tests = (await readdir(path.join(root, 'src'), { recursive: true }))
  .filter((f) => /\.test\.tsx?$/.test(f))
  .map((f) => path.join(root, 'src', f));

const out = await mkdtemp(path.join(os.tmpdir(), 'qiro-ui-tests-'));
try {
  await esbuild.build({
    absWorkingDir: root,
    entryPoints: tests,
    outbase: path.join(root, 'src'),
    outdir: out,
    outExtension: { '.js': '.mjs' },
    bundle: true,
    format: 'esm',
    platform: 'node',
    target: 'node18',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    logLevel: 'warning',
  });
  const built = (await readdir(out, { recursive: true }))
    .filter((f) => f.endsWith('.test.mjs'))
    .map((f) => path.join(out, f));
  const run = spawnSync(process.execPath, ['--test', ...built], { stdio: 'inherit', cwd: root });
  process.exitCode = run.status ?? 1;
} finally {
  await rm(out, { recursive: true, force: true });
}
