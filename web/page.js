// The page: hands each document to a worker that splits it with the lexer module, then
// shows the document with a mark on each lexeme's completing character beside the listing.
import { Job } from './protocol.js';
import { number, sizeText } from './text.js';
import { DocumentView, ListingView, recordHtml } from './views.js';

const kinds = ['none', 'open tag', 'close tag', 'attribute name', 'attribute value', 'inner text'];

const $ = (id) => document.getElementById(id);

// ---- The worker of the current document -------------------------------------------------

// the job of the current document, and the record selected in it
const state = { job: null, selection: -1 };

const documentView = new DocumentView($('document'), state);
const listingView = new ListingView($('listing'), state, () => refreshTooltip());

function setState(state, message) {
  document.body.dataset.state = state;
  $('message').textContent = message;
  $('progress').hidden = state !== 'working';
  $('status').classList.toggle('failed', state === 'failed');
}

function showCounts(counts) {
  for (let kind = 0; kind < kinds.length; ++kind) {
    $(`count${kind}`).textContent = counts ? number(counts[kind]) : '–';
  }
}

function setHints(documentHint, listingHint) {
  $('documentHint').textContent = documentHint;
  $('listingHint').textContent = listingHint;
}

function clearViews() {
  setHints('Open a file, drop one on the page or type above: the document shows here, with '
           + 'a mark on the character that completed each lexeme.',
           'The records show here, as the xmllex program lists them.');
  state.selection = -1;
  documentView.setDocument(null);
  listingView.reset(0);
  showCounts(null);
  $('save').disabled = true;
  hideTooltip();
}

function list(blob, name) {
  if (state.job) state.job.terminate();
  clearViews();
  setHints('', '');
  state.job = new Job(blob, name, {
    onAnswer: (job, answer) => { if (job === state.job) onAnswer(job, answer); },
    onError: (job, message) => {
      if (job === state.job) fail(job, `The page's lexer could not start: ${message}`);
    },
  });
  setState('working', `Reading ${name}…`);
  $('progress').value = 0;
}

// The parts of the bar each phase fills: reading the file, then splitting its text.
const phases = {
  reading: { name: 'Reading', from: 0, share: 0.2 },
  splitting: { name: 'Splitting', from: 0.2, share: 0.8 },
};

function onAnswer(job, answer) {
  if (answer.type === 'progress') {
    if (answer.phase === 'saving') {
      $('message').textContent = `Saving the listing… ${Math.floor(100 * answer.done / answer.total)} %`;
      return;
    }
    const phase = phases[answer.phase];
    const part = answer.total > 0 ? answer.done / answer.total : 1;
    $('progress').value = phase.from + phase.share * part;
    $('message').textContent = `${phase.name} ${job.name}… ${Math.floor(100 * part)} %`;
  } else if (answer.type === 'done') {
    job.doc = answer;
    const seconds = ((performance.now() - job.started) / 1000).toFixed(2);
    const records = answer.positions.length;
    documentView.setDocument(answer);
    listingView.reset(records);
    showCounts(answer.counts);
    setHints(answer.text.length <= 1 ? 'The document is empty.' : '',
             records === 0 ? 'No lexemes: nothing in this document completes one.' : '');
    $('save').disabled = false;
    setState('done', `${job.name}: ${sizeText(job.size)}, ${number(records)} `
      + `lexeme${records === 1 ? '' : 's'}, listed in ${seconds} s.`);
  } else if (answer.type === 'saved') {
    $('message').textContent = job.listedMessage;
    $('save').disabled = false;
  } else if (answer.type === 'failed') {
    const limit = sizeText(answer.maxMemory || 0);
    const messages = {
      'too-large': `${job.name} (${sizeText(job.size)}) is too large for the page: its text and `
        + `records would not fit in the ${limit} of memory the page's lexer can have. `
        + 'The xmllex program lists documents of up to 2 GiB.',
      unreadable: `${job.name} cannot be read: ${answer.message}`,
      memory: `${job.name} (${sizeText(job.size)}) is too large for the page: the lexer ran `
        + `out of memory while splitting it (it can have ${limit} at most). `
        + 'The xmllex program lists documents of up to 2 GiB.',
    };
    fail(job, messages[answer.reason] || `The page's lexer failed: ${answer.message}`);
  }
}

function fail(job, message) {
  job.terminate();
  state.job = null;
  clearViews();
  setHints('', '');
  setState('failed', message);
}

// ---- Selection and hover ------------------------------------------------------------------

function select(index, { revealDocument = false, revealListing = false, follow = false } = {}) {
  state.selection = index;
  const row = documentView.rowOf(state.job.doc.positions[index]);
  if (revealDocument) documentView.view.reveal(row);
  else if (follow) documentView.view.bringIntoView(row);
  else documentView.view.redraw();
  if (revealListing) listingView.view.reveal(index);
  else if (follow) listingView.view.bringIntoView(index);
  else listingView.view.redraw();
}

// With a record selected, the arrow keys in either view step to the next or the previous.
function stepSelection(event) {
  const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
  const { job, selection } = state;
  if (!step || selection < 0 || !job || !job.doc) return false;
  const next = Math.max(0, Math.min(selection + step, job.doc.positions.length - 1));
  select(next, { follow: true });
  return true;
}
documentView.view.keyFirst = stepSelection;
listingView.view.keyFirst = stepSelection;

$('listing').addEventListener('click', (event) => {
  const row = event.target.closest('.record');
  if (row && state.job && state.job.doc) select(Number(row.dataset.r), { revealDocument: true });
});

$('document').addEventListener('click', (event) => {
  const mark = event.target.closest('.mark');
  if (mark && state.job && state.job.doc) select(Number(mark.dataset.r), { revealListing: true });
});

let hovered = null;   // the mark under the pointer

function refreshTooltip() {
  const tooltip = $('tooltip');
  if (!hovered || !hovered.isConnected) {
    hideTooltip();
    return;
  }
  const record = listingView.record(Number(hovered.dataset.r));
  tooltip.innerHTML = record ? recordHtml(record) : '…';
  tooltip.className = hovered.classList[1];  // the kind, k0 to k5
  tooltip.hidden = false;
  const box = hovered.getBoundingClientRect();
  const width = tooltip.offsetWidth;
  tooltip.style.left = `${Math.max(4, Math.min(box.left, innerWidth - width - 8))}px`;
  const below = box.bottom + 6;
  tooltip.style.top = below + tooltip.offsetHeight < innerHeight
    ? `${below}px` : `${box.top - tooltip.offsetHeight - 6}px`;
}

function hideTooltip() {
  hovered = null;
  $('tooltip').hidden = true;
}

$('document').addEventListener('mouseover', (event) => {
  const mark = event.target.closest('.mark');
  if (mark === hovered) return;
  hovered = mark;
  refreshTooltip();
});
$('document').addEventListener('mouseleave', hideTooltip);
$('document').addEventListener('scroll', hideTooltip);

// ---- The legend, which also hides and shows a kind's marks -----------------------------------

for (let kind = 0; kind < kinds.length; ++kind) {
  const item = document.createElement('li');
  item.innerHTML = `<button type="button" class="k${kind}" aria-pressed="true" `
    + `title="Show or hide the marks of this kind"><span class="swatch"></span>${kinds[kind]} `
    + `<span class="count" id="count${kind}">–</span></button>`;
  $('legend').append(item);
  item.firstChild.addEventListener('click', (event) => {
    const button = event.currentTarget;
    const shown = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', String(shown));
    $('document').classList.toggle(`hide-k${kind}`, !shown);
  });
}

// ---- Where documents come from ----------------------------------------------------------------

$('file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) list(file, file.name);
  event.target.value = '';
});

let typing = 0;
$('typed').addEventListener('input', (event) => {
  clearTimeout(typing);
  const text = event.target.value;
  typing = setTimeout(() => list(new Blob([new TextEncoder().encode(text)]), 'typed text'), 250);
});

let dragDepth = 0;
const carriesFile = (event) => Array.from(event.dataTransfer.types).includes('Files');
addEventListener('dragenter', (event) => {
  if (!carriesFile(event)) return;
  ++dragDepth;
  $('drop').hidden = false;
});
addEventListener('dragleave', () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    $('drop').hidden = true;
  }
});
addEventListener('dragover', (event) => {
  if (carriesFile(event)) event.preventDefault();
});
addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  $('drop').hidden = true;
  const file = event.dataTransfer.files[0];
  if (file) list(file, file.name);
});

// ---- Saving the listing -------------------------------------------------------------------

// The service worker streams a saved listing to the download a piece at a time, once it
// has taken charge of the page (a moment after the page first loads). Without it, the
// pieces are gathered into a blob, which holds only what the browser lets it.
if (navigator.serviceWorker) {
  navigator.serviceWorker.register('save-worker.js').catch(() => {});
}

function download(url, fileName) {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
}

// Hands `port`, which the worker answers with the listing's pieces, to the service worker
// and starts the download it serves.
async function streamListing(saver, port, fileName) {
  const id = crypto.randomUUID();
  const ready = new MessageChannel();
  const heard = new Promise((resolve) => { ready.port2.onmessage = resolve; });
  saver.postMessage({ id, name: fileName }, [port, ready.port1]);
  await heard;
  ready.port2.close();
  // a download link's request goes past the service worker, to the server; a frame's
  // navigation comes to it
  let frame = $('saver');
  if (!frame) {
    frame = document.createElement('iframe');
    frame.id = 'saver';
    frame.hidden = true;
    document.body.append(frame);
  }
  frame.src = `save/${id}`;
}

// Asks `port` for the listing's pieces until the last, and saves them as one blob.
async function gatherListing(job, port, fileName) {
  const pieces = [];
  for (;;) {
    const answer = await new Promise((resolve) => {
      port.onmessage = ({ data }) => resolve(data);
      port.postMessage('more');
    });
    if (answer.error) return;  // the worker's failure says why
    if (!answer.bytes) break;
    pieces.push(answer.bytes);
  }
  port.close();
  const blob = new Blob(pieces, { type: 'text/plain' });
  try {
    // a blob larger than the browser lets the page hold is broken, and cannot be read
    await blob.slice(Math.max(0, blob.size - 1)).arrayBuffer();
  } catch {
    if (job === state.job) {
      $('message').textContent = `The browser would not hold the listing of ${job.name} `
        + `(${sizeText(blob.size)}) to save it.`;
    }
    return;
  }
  const url = URL.createObjectURL(blob);
  download(url, fileName);
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

$('save').addEventListener('click', async () => {
  if (!state.job || !state.job.doc) return;
  const { job } = state;
  job.listedMessage = $('message').textContent;
  $('save').disabled = true;
  const fileName = `${job.name.replace(/[^\w.-]+/g, '_')}.lexemes.txt`;
  const pieces = new MessageChannel();
  job.save(pieces.port2);
  const saver = navigator.serviceWorker && navigator.serviceWorker.controller;
  if (saver) await streamListing(saver, pieces.port1, fileName);
  else await gatherListing(job, pieces.port1, fileName);
});

clearViews();
globalThis.xmllexPage = { documentView, listingView };  // for the tests
