// A static file server on 127.0.0.1 for the tests: serves one folder, GET
// and HEAD only, with the types a browser needs (application/wasm for the
// program), and remembers every path asked for; or refuses every request.
import {createServer} from 'node:http';
import {createReadStream, statSync} from 'node:fs';
import {extname, join, normalize, sep} from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
};

// Starts serving `root`; resolves to {url, requests, close()}.
export function serve(root) {
  const requests = [];
  // While refusing, as if the network were down: every connection is cut
  // before it is answered, and nothing is counted.
  let refusing = false;
  const server = createServer((request, response) => {
    if (refusing) {
      request.socket.destroy();
      return;
    }
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    requests.push(path);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    let stat = null;
    try {
      if (file.startsWith(root + sep)) stat = statSync(file);
    } catch {
      stat = null;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405).end();
    } else if (stat === null || !stat.isFile()) {
      response.writeHead(404).end();
    } else {
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Content-Length': stat.size,
        'Cache-Control': 'no-store',
      });
      if (request.method === 'HEAD') response.end();
      else createReadStream(file).pipe(response);
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        requests,
        refuse: (on) => {
          refusing = on;
          if (on) server.closeAllConnections();
        },
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(done);
        }),
      });
    });
  });
}
