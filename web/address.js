// The page's address: a small document in its fragment, "#doc=" and the document's bytes
// in base64url, then "&name=" and its name; or the place in a large document, "#file=" and
// its name, "&size=" and its size, "&record=" and the number of the record selected. It
// never leaves the browser.
import { $, state } from './state.js';

const maxLinked = 16 << 10;  // bytes: the largest document the address holds

const base64url = (bytes) => {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
};
const fromBase64url = (text) => Uint8Array.from(
  atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));

// Puts the document in the address, or takes the last one out of it when it is too large.
export async function rememberInAddress(blob, name) {
  const fragment = blob.size <= maxLinked
    ? `#doc=${base64url(new Uint8Array(await blob.arrayBuffer()))}&name=${encodeURIComponent(name)}` : '';
  $('copyLink').hidden = fragment === '';
  if (fragment === state.addressed) return;
  state.addressed = fragment;
  history.replaceState(null, '', fragment || location.pathname + location.search);
}

// The place in the large document `name` of `size` bytes: record `record` (from 1).
export function rememberPlace(name, size, record) {
  const fragment = `#file=${encodeURIComponent(name)}&size=${size}&record=${record}`;
  $('copyLink').hidden = false;
  if (fragment === state.addressed) return;
  state.addressed = fragment;
  history.replaceState(null, '', fragment);
}

// The document the address holds, if it holds one it has not opened: { bytes, name }, or
// { damaged: true } when the fragment is one of the page's but cannot be read; or the
// place in a large document: { place: { name, size, record } }.
export function documentInAddress() {
  const { hash } = location;
  const place = /^#file=([^&]*)&size=(\d+)&record=(\d+)$/.exec(hash);
  if (place && hash !== state.addressed) {
    state.addressed = hash;
    try {
      return { place: { name: decodeURIComponent(place[1]), size: Number(place[2]), record: Number(place[3]) } };
    } catch {
      return { damaged: true };
    }
  }
  if (!hash.startsWith('#doc=') || hash === state.addressed) return null;
  const match = /^#doc=([\w-]*)(?:&name=([^&]*))?$/.exec(hash);
  try {
    if (!match) throw new Error('not the page\'s form');
    const bytes = fromBase64url(match[1]);
    state.addressed = hash;
    return { bytes, name: match[2] === undefined ? null : decodeURIComponent(match[2]) };
  } catch {
    return { damaged: true };
  }
}

// Copy link: the address of the document shown, to the clipboard.
$('copyLink').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(location.href);
    $('message').textContent = 'The link to this document is copied.';
  } catch {
    $('message').textContent = 'The browser would not copy the link: copy it from the address bar.';
  }
});
