// The service worker of TavoMove's web edition: it keeps every file of the site, so that after
// the first visit the page opens without a network, and hands a new version over as a whole.
const kVersion = '__VERSION__';
const kFiles = __FILES__;
const kCache = `tavomove-${kVersion}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('tavomove-') && k !== kCache).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page itself whatever its query; the rest by name. The network only for what is not kept.
  const key = request.mode === 'navigate' ? './' : request;
  event.respondWith(
    caches.open(kCache).then((cache) =>
      cache.match(key, { ignoreSearch: request.mode === 'navigate' }).then((kept) => kept || fetch(request)),
    ),
  );
});
