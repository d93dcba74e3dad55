// The page's service worker: keeps the page's own files, so that after one
// visit the page loads and scans with the network off. While the site
// answers, each of them is fetched from it first and kept afresh, so that
// a change of the site reaches the page at the next visit; the kept copy
// is served only when the site cannot be reached. Nothing else passes
// through it: the page asks nothing of any other host.
'use strict';

const CACHE = 'quorvel-page';
// Every file the page needs to load and to scan a file, the example's too,
// the page itself by the address it is visited at (the manifest's start).
const FILES = [
  './', 'page.js', 'style.css', 'worker.js', 'quorvel.js', 'quorvel.wasm',
  'manifest.webmanifest', 'examples/capture.txt',
];
const KEPT = new Set(FILES.map((name) => new URL(name, self.registration.scope).href));

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((name) => new Request(name, {cache: 'no-cache'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !KEPT.has(request.url)) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    let response;
    try {
      response = await fetch(request, {cache: 'no-cache'});
    } catch (error) {
      const kept = await cache.match(request);
      if (kept) return kept;
      throw error;
    }
    if (response.ok) await cache.put(request, response.clone());
    return response;
  }));
});
