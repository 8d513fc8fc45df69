// Keeps the game playable without a network once it has been opened: the
// build's files are kept in a cache named after their content hash, served
// from it first, and the caches of older builds are dropped when this one
// takes over. The save is not here: it stays in IndexedDB, as without this.
// build-web fills in the two names below.
const CACHE = "crumble-@HASH@";
const FILES = [@FILES@];

self.addEventListener("install", (event) => {
  // Asked of the server again (an ETag makes it a 304 when the browser
  // already holds the file), so what is kept is what was just served.
  event.waitUntil(caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: "no-cache"}))))
      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("crumble-") && k !== CACHE)
                                      .map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const name = url.pathname.slice(url.pathname.lastIndexOf("/") + 1) || "crumble.html";
  if (!FILES.includes(name)) return;
  // The page's options (?level=3...) do not make another file.
  event.respondWith(caches.open(CACHE)
      .then((cache) => cache.match(name))
      .then((kept) => kept || fetch(request)));
});
