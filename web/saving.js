// Saving the records: as the listing (what `xmllex` prints) or as JSON Lines (what
// `xmllex --format=json` prints), all of them or, with kinds hidden, those shown.
import { $, state } from './state.js';
import { number, sizeText } from './text.js';
import { hasDocument, hideProblem, listed, showProblem } from './panes.js';
import { onKindsChanged } from './navigation.js';

const forms = {
  listing: { json: false, what: 'listing', extension: 'lexemes.txt', type: 'text/plain' },
  json: { json: true, what: 'JSON Lines', extension: 'lexemes.jsonl', type: 'application/jsonl' },
};

// The service worker streams a saved file to the download a piece at a time, once it has
// taken charge of the page (a moment after the page first loads). Without it, the pieces
// are gathered into a blob, which holds only what the browser lets it.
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

// Hands `port`, which the worker answers with the file's pieces, to the service worker and
// starts the download it serves.
async function streamPieces(saver, port, fileName, type) {
  const id = crypto.randomUUID();
  const ready = new MessageChannel();
  const heard = new Promise((resolve) => { ready.port2.onmessage = resolve; });
  saver.postMessage({ id, name: fileName, type }, [port, ready.port1]);
  await heard;
  ready.port2.close();
  // a download link's request goes past the service worker, to the server; a frame's
  // navigation comes to it
  let frame = $('saver');
  if (!frame) {
    frame = document.createElement('iframe');
    frame.id = 'saver';
    frame.hidden = true;
    frame.title = 'Saving';
    document.body.append(frame);
  }
  frame.src = `save/${id}`;
}

// Asks `port` for the file's pieces until the last, and saves them as one blob.
async function gatherPieces(job, port, fileName, type) {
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
  const blob = new Blob(pieces, { type });
  try {
    // a blob larger than the browser lets the page hold is broken, and cannot be read
    await blob.slice(Math.max(0, blob.size - 1)).arrayBuffer();
  } catch {
    if (job === state.job) {
      showProblem(`The browser would not hold the records of ${job.name} (${sizeText(blob.size)}) `
        + 'to save them.',
        'Reload the page and save again: once its service worker runs, the page saves files '
        + 'of any size. Or list the document with the xmllex program: xmllex > listing.txt.');
    }
    state.saving = null;
    return;
  }
  const url = URL.createObjectURL(blob);
  download(url, fileName);
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The records a save takes: all, or those of the kinds shown; and their count.
function savedRecords() {
  const { doc } = state.job;
  const onlyShown = state.hidden.size > 0 && $('saveWhich').value === 'shown';
  let kinds = 0;
  doc.counts.forEach((_, kind) => { if (!onlyShown || !state.hidden.has(kind)) kinds |= 1 << kind; });
  const count = onlyShown ? state.rows.length : doc.positions.length;
  return { onlyShown, kinds, count };
}

// What saving `form` would do, said beside the buttons when kinds are hidden.
function describeChoice() {
  const hidden = hasDocument() && state.hidden.size > 0;
  $('saveChoice').hidden = !hidden;
  if (!hidden || !state.job.doc.counts) return;
  $('saveAll').textContent = `all ${number(state.job.doc.positions.length)} records`;
  $('saveShown').textContent = `the ${number(state.rows.length)} shown`;
}
onKindsChanged(describeChoice);
export { describeChoice };

async function save(formName) {
  const form = forms[formName];
  if (!listed()) {
    $('message').textContent = hasDocument() ? 'Saving waits for the listing to end.' : 'There is nothing to save yet.';
    return;
  }
  if (state.saving) {
    $('message').textContent = `Still saving the ${state.saving}…`;
    return;
  }
  const { job } = state;
  hideProblem();
  const { onlyShown, kinds, count } = savedRecords();
  state.saving = form.what;
  const which = onlyShown ? `the ${number(count)} records shown` : `all ${number(count)} records`;
  $('message').textContent = `Saving ${which} as the ${form.what}…`;
  const fileName = `${job.name.replace(/[^\w.-]+/g, '_')}${onlyShown ? '.shown' : ''}.${form.extension}`;
  const pieces = new MessageChannel();
  job.save(pieces.port2, { json: form.json, kinds });
  const saver = navigator.serviceWorker && navigator.serviceWorker.controller;
  if (saver) await streamPieces(saver, pieces.port1, fileName, form.type);
  else await gatherPieces(job, pieces.port1, fileName, form.type);
}

// Saving announces its state in the status line: the buttons stay as they are, and so does
// the focus on them.
$('save').addEventListener('click', () => save('listing'));
$('saveJson').addEventListener('click', () => save('json'));

// The worker's word that the last piece is out.
export function saved(job) {
  state.saving = null;
  $('message').textContent = job.listedMessage;
}
