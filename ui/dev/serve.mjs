// Development only: serves a bundle with the stub host. node dev/serve.mjs <ui-dist> [port]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(process.argv[2] ?? path.join(here, '../dist'));
const port = Number(process.argv[3] ?? 8765);
const types = {
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.html': 'text/html',
};

createServer(async (req, res) => {
  const url = new URL(req.url ?? '/', 'http://localhost');
  try {
    let file;
    if (url.pathname === '/' || url.pathname === '/index.html') {
      const m = JSON.parse(await readFile(path.join(dist, 'manifest.json'), 'utf8'));
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(`<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Qiro Auth</title>
<link rel="stylesheet" href="${m.style}"><script src="/dev/stub-bridge.js"></script></head>
<body><div id="app"></div><script src="${m.script}"></script></body></html>`);
      return;
    }
    if (url.pathname === '/dev/stub-bridge.js') file = path.join(here, 'stub-bridge.js');
    else if (url.pathname === '/fonts/inter-latin.woff2')
      file = path.join(here, '../node_modules/@fontsource-variable/inter/files/inter-latin-wght-normal.woff2');
    else if (url.pathname.startsWith('/assets/')) file = path.join(dist, 'assets', path.basename(url.pathname));
    else if (url.pathname.startsWith('/brand/')) file = path.join(here, '../../brand', path.basename(url.pathname));
    else throw new Error('not found');
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
}).listen(port, '127.0.0.1');
