// The page's service worker: serves a saved listing (or JSON Lines) as a download, streamed a piece at a
// time from the lexer worker that holds the records. The listing of a large document runs
// to hundreds of megabytes. As a blob the browser would hold all of it in its blob store,
// which keeps to a memory limit of its own (and cannot move blobs to disk in a private
// window): past that limit it refuses a piece, the blob is broken and the download is
// cancelled. A stream holds a piece or two at a time, whatever the size.
'use strict';

const saves = new Map();  // id -> { port, name, type }: the files the page is about to save

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// The page hands over the port of a lexer worker ready to list, and hears when the download
// may start.
self.addEventListener('message', (event) => {
  const { id, name, type } = event.data;
  const [port, ready] = event.ports;
  saves.set(id, { port, name, type });
  ready.postMessage('ready');
  ready.close();
});

// The listing's pieces as `port` sends them, one asked for whenever the download has room;
// `ended` is called once it ends, whichever way.
function listingStream(port, ended) {
  let open = true;
  const end = () => {
    open = false;
    port.close();
    ended();
  };
  return new ReadableStream({
    start: (controller) => {
      // the page dropped the lexer worker (another document came) before the last piece
      port.onclose = () => {
        if (!open) return;
        controller.error(new Error('the listing is no longer there'));
        end();
      };
    },
    pull: (controller) => new Promise((resolve) => {
      port.onmessage = ({ data }) => {
        if (data.bytes) {
          controller.enqueue(data.bytes);
        } else if (data.error) {
          controller.error(new Error(data.error));
          end();
        } else {
          controller.close();
          end();
        }
        resolve();
      };
      port.postMessage('more');
    }),
    cancel: () => {
      port.postMessage('cancel');
      end();
    },
  });
}

self.addEventListener('fetch', (event) => {
  const match = /\/save\/([\w-]+)$/.exec(new URL(event.request.url).pathname);
  const save = match && saves.get(match[1]);
  if (!save) return;
  saves.delete(match[1]);
  let ended;
  // the browser keeps this worker running until the last piece is out
  event.waitUntil(new Promise((resolve) => { ended = resolve; }));
  event.respondWith(new Response(listingStream(save.port, ended), {
    headers: {
      'Content-Type': save.type || 'text/plain',
      'Content-Disposition': `attachment; filename="${save.name}"`,
    },
  }));
});
