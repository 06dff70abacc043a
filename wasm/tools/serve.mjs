// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A static file server on the loopback address for the example page and the
// browser test: ES modules and AudioWorklets load only over HTTP.
//
//   node wasm/tools/serve.mjs [PORT]    serves wasm/; open /example/
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.json': 'application/json', '.wav': 'audio/wav', '.png': 'image/png', '.css': 'text/css',
};

// Serves the files under root; routes maps a path to a handler
// (request, body) => { status?, type?, body } that takes precedence.
export function serve(root, { port = 0, routes = {} } = {}) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    try {
      if (routes[path]) {
        const answer = await routes[path](request, Buffer.concat(chunks));
        response.writeHead(answer?.status ?? 200, { 'content-type': answer?.type ?? 'text/plain' });
        response.end(answer?.body ?? '');
        return;
      }
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root.endsWith(sep) ? root : root + sep)) throw new Error('outside');
      if (path.endsWith('/')) file = join(file, 'index.html');
      const body = await readFile(file);
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
    }
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}`,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = fileURLToPath(new URL('..', import.meta.url));
  const { url } = await serve(root, { port: Number(process.argv[2] ?? 8023) });
  console.log(`serving ${root} at ${url}/ (the example: ${url}/example/)`);
}
