// Saving the records: as the listing (what `xmllex` prints) or as JSON Lines (what
// `xmllex --format=json` prints), all of them or, with kinds hidden, those shown.
import { $, state } from './state.js';
import { number, sizeText } from './text.js';
import { hasDocument, hideProblem, listed, showProblem } from './panes.js';
import { onKindsChanged } from './navigation.js';
import { Job } from './protocol.js';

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

// The records of the kinds shown: of the whole document, also when it is shown in parts.
function shownCount() {
  if (!state.large) return state.rows.length;
  let count = 0;
  state.large.index.counts.forEach((n, kind) => { if (!state.hidden.has(kind)) count += n; });
  return count;
}
const allCount = () => (state.large ? state.large.index.records : state.job.doc.positions.length);

// The records a save takes: all, or those of the kinds shown; and their count.
function savedRecords() {
  const { doc } = state.job;
  const onlyShown = state.hidden.size > 0 && $('saveWhich').value === 'shown';
  let kinds = 0;
  doc.counts.forEach((_, kind) => { if (!onlyShown || !state.hidden.has(kind)) kinds |= 1 << kind; });
  const count = onlyShown ? shownCount() : allCount();
  return { onlyShown, kinds, count };
}

// What saving `form` would do, said beside the buttons when kinds are hidden.
function describeChoice() {
  const hidden = hasDocument() && state.hidden.size > 0;
  $('saveChoice').hidden = !hidden;
  if (!hidden || !state.job.doc.counts) return;
  $('saveAll').textContent = `all ${number(allCount())} records`;
  $('saveShown').textContent = `the ${number(shownCount())} shown`;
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
  if (state.large && !state.large.index.done) {
    $('message').textContent = 'Saving waits for the index to end: the whole document is saved.';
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
  if (state.large) saveInParts(pieces.port2, { json: form.json, kinds });
  else job.save(pieces.port2, { json: form.json, kinds });
  const saver = navigator.serviceWorker && navigator.serviceWorker.controller;
  if (saver) await streamPieces(saver, pieces.port1, fileName, form.type);
  else await gatherPieces(job, pieces.port1, fileName, form.type);
}

// Saving announces its state in the status line: the buttons stay as they are, and so does
// the focus on them.
$('save').addEventListener('click', () => save('listing'));
$('saveJson').addEventListener('click', () => save('json'));

// A large document is saved by a job of its own, which lists every part in turn.
function saveInParts(port, options) {
  const { large } = state;
  const stretches = [];
  for (let p = 0; p < large.index.partCount; ++p) {
    const { from, to, atEnd, first } = large.index.part(p);
    stretches.push({ from, to, atEnd, first });
  }
  const saver = new Job({
    onAnswer: (job, answer) => {
      if (answer.type === 'progress' && answer.phase === 'saving' && large === state.large) {
        $('message').textContent = `Saving the ${state.saving}… ${Math.floor(100 * answer.done / answer.total)} %`;
      } else if (answer.type === 'saved' || answer.type === 'failed') {
        job.terminate();
        if (large !== state.large) return;
        if (answer.type === 'failed') {
          state.saving = null;
          showProblem(`${large.name} could not be saved: ${answer.message || answer.reason}`,
                      'Check that the file is still there and can be read, then save again.');
        } else {
          saved(job);
        }
      }
    },
    onError: (job, message) => {
      state.saving = null;
      showProblem(`The page's lexer could not start: ${message}.`, 'Reload the page and save again.');
    },
  });
  saver.saveStretches(port, large.file, stretches, options);
}

// The worker's word that the last piece is out.
export function saved(job) {
  state.saving = null;
  $('message').textContent = state.large ? state.large.listedMessage : job.listedMessage;
}
