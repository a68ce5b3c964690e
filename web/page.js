// The page: hands each document to a worker that splits it with the lexer module, then
// shows the document, each lexeme shaded, beside its records, as a listing or a table.
// The views, the records' search and the selection are joined here.
import { Job } from './protocol.js';
import { lowerBound, number, sizeText } from './text.js';
import {
  DocumentView, ListingView, RecordStore, TableView, recordHtml, textHtml,
} from './views.js';

const $ = (id) => document.getElementById(id);
const maxLinked = 16 << 10;   // bytes: the largest document the page's address holds
const maxShownText = 1 << 20; // bytes of a record's text that its full view shows

// ---- The page's state -------------------------------------------------------------------

// the job of the current document, the module's kinds, the selected record, the records
// shown (null: all) and the kinds not shown, the records that the search found
const state = {
  job: null, info: null, selection: -1, rows: null, hidden: new Set(), found: null,
};
let spare = null;  // the job that the next document goes to, its module loading

const store = new RecordStore(state, () => {
  documentView.view.redraw();
  recordsView().view.redraw();
  refreshTooltip();
});
const documentView = new DocumentView($('document'), state);
const listingView = new ListingView($('listing'), state, store);
const tableView = new TableView($('table'), state, store);
let tableShown = false;
const recordsView = () => (tableShown ? tableView : listingView);

const hasDocument = () => Boolean(state.job && state.job.doc);

// ---- Status, messages and hints ---------------------------------------------------------

function setState(name, message) {
  document.body.dataset.state = name;
  $('message').textContent = message;
  $('progress').hidden = name !== 'working';
}

// A problem, said in one place: what went wrong and what to do.
function showProblem(text, help) {
  $('problemText').textContent = text;
  $('problemHelp').textContent = help;
  $('problem').hidden = false;
}
const hideProblem = () => { $('problem').hidden = true; };

function showCounts(counts) {
  if (!state.info) return;
  state.info.kinds.forEach((_, kind) => {
    $(`count${kind}`).textContent = counts ? number(counts[kind]) : '–';
  });
}

function setHints(documentHint, listingHint) {
  $('documentHint').textContent = documentHint;
  $('listingHint').textContent = listingHint;
}

const waitingHints = () => setHints(
  'Open a file, drop one on the page, type above or try the example: the document shows '
    + 'here, each lexeme shaded and the character that completed it marked.',
  'The records show here, as the xmllex program lists them.');

function enableTools(enabled) {
  for (const id of ['find', 'findPrevious', 'findNext', 'gotoWhat', 'goto', 'gotoButton', 'save']) {
    $(id).disabled = !enabled;
  }
  $('fullText').disabled = !enabled || state.selection < 0;
}

function clearViews() {
  Object.assign(state, { selection: -1, found: null, foundList: null, foundQuery: '' });
  store.clear();
  documentView.setDocument(null);
  updateRows();
  showCounts(null);
  enableTools(false);
  $('found').textContent = '';
  $('gotoNote').textContent = '';
  $('announce').textContent = '';
  hideTooltip();
}

// ---- Listing a document -------------------------------------------------------------------

// The first module loaded tells what records are like: the legend and the listing's
// rows are made for them.
function adoptInfo(info) {
  if (state.info) return;
  state.info = info;
  listingView.setRecordLines(info.recordLines);
  buildLegend(info.kinds);
  document.body.dataset.ready = 'true';
  openFromAddress();
}

function startSpare() {
  spare = new Job({
    onAnswer: (job, answer) => { if (job === state.job) onAnswer(job, answer); },
    onError: (job, message) => {
      if (job === spare) spare = null;
      if (job === state.job || !state.job) {
        fail(job, `The page's lexer could not start: ${message}.`,
             'Reload the page; if it happens again, the browser may not run WebAssembly.');
      }
    },
  });
  spare.ready.then(adoptInfo);
  return spare;
}

// Lists the document `blob` under `name`. `typed` tells that it is the box's text; any
// other document empties the box.
async function list(blob, name, { typed = false } = {}) {
  if (state.job) state.job.terminate();
  const job = spare || startSpare();
  startSpare();
  state.job = job;
  clearViews();
  hideProblem();
  setHints('', '');
  if (!typed) $('typed').value = '';
  setState('working', `Listing ${name}… 0 %`);
  $('progress').value = 0;
  job.split(blob, name);
  rememberInAddress(blob);
}


function onAnswer(job, answer) {
  if (answer.type === 'progress') {
    if (answer.phase === 'saving') {
      $('message').textContent = `Saving the listing… ${Math.floor(100 * answer.done / answer.total)} %`;
      return;
    }
    // the bar and the figure show the same share of the bytes listed
    const done = Math.floor(answer.total > 0 ? 100 * answer.done / answer.total : 100);
    $('progress').value = done;
    $('message').textContent = `Listing ${job.name}… ${done} %`;
  } else if (answer.type === 'done') {
    job.doc = answer;
    const seconds = ((performance.now() - job.started) / 1000).toFixed(2);
    const records = answer.positions.length;
    documentView.setDocument(answer);
    updateRows();
    showCounts(answer.counts);
    setHints(answer.text.length <= 1 ? 'The document is empty.' : '',
             records === 0 ? 'No lexemes: nothing in this document completes one.' : '');
    enableTools(true);
    job.listedMessage = `${job.name}: ${sizeText(job.size)}, ${number(records)} `
      + `lexeme${records === 1 ? '' : 's'}, listed in ${seconds} s.`;
    setState('done', job.listedMessage);
    if ($('find').value) runFind();
  } else if (answer.type === 'saved') {
    $('message').textContent = job.listedMessage;
    $('save').disabled = false;
  } else if (answer.type === 'failed') {
    const limit = sizeText(answer.maxMemory || 0);
    const tooLarge = 'List it with the xmllex program, or open a smaller part of it here.';
    const problems = {
      'too-large': [`${job.name} (${sizeText(job.size)}) is too large for the page: its text and `
        + `records would not fit in the ${limit} of memory the page's lexer can have.`, tooLarge],
      unreadable: [`${job.name} cannot be read: ${answer.message}`,
        'Check that the file is still there and can be read, then open it again.'],
      memory: [`${job.name} (${sizeText(job.size)}) is too large for the page: the lexer ran `
        + `out of memory while splitting it (it can have ${limit} at most).`, tooLarge],
    };
    const [text, help] = problems[answer.reason]
      || [`The page's lexer failed: ${answer.message}`, 'Reload the page and try again.'];
    fail(job, text, help);
  }
}

function fail(job, text, help) {
  job.terminate();
  if (job === state.job) state.job = null;
  clearViews();
  setHints('Nothing is shown: the message above says why.', '');
  setState('failed', 'Not listed.');
  showProblem(text, help);
}

// ---- Which records the views show ----------------------------------------------------------

// The records of the kinds shown, and every view drawn anew for them.
function updateRows() {
  const doc = state.job && state.job.doc;
  if (doc && state.hidden.size > 0) {
    const rows = new Int32Array(doc.kinds.length);
    let count = 0;
    for (let i = 0; i < doc.kinds.length; ++i) {
      if (!state.hidden.has(doc.kinds[i])) rows[count++] = i;
    }
    state.rows = rows.subarray(0, count);
  } else {
    state.rows = doc ? null : new Int32Array(0);
  }
  listingView.reset();
  tableView.reset();
  documentView.view.redraw();
  if (state.selection >= 0) select(state.selection, { follow: true, announce: false });
}

const shown = (index) => !state.hidden.has(state.job.doc.kinds[index]);

// The record shown nearest after (step 1) or before (step -1) record `index`, or -1.
function nextShown(index, step) {
  const { rows } = state;
  if (!rows) {
    const next = index + step;
    return next >= 0 && next < state.job.doc.positions.length ? next : -1;
  }
  const at = lowerBound(rows, index);  // the first row of a record from `index` on
  const row = step > 0 ? (rows[at] === index ? at + 1 : at) : at - 1;
  return row >= 0 && row < rows.length ? rows[row] : -1;
}

// ---- Selection -------------------------------------------------------------------------------

// Selects record `index`. Each view brings it into view, `reveal` names the view that
// centres it.
function select(index, { reveal = null, follow = true, announce = true } = {}) {
  if (!hasDocument() || index < 0 || index >= state.job.doc.positions.length) return;
  state.selection = index;
  const row = documentView.rowOf(state.job.doc.positions[index]);
  if (reveal === 'document') documentView.view.reveal(row);
  else if (follow) documentView.view.bringIntoView(row);
  else documentView.view.redraw();
  const view = recordsView();
  const recordRow = view.rowOf(index);
  if (!shown(index)) view.view.redraw();
  else if (reveal === 'records') view.view.reveal(recordRow);
  else if (follow) view.view.bringIntoView(recordRow);
  else view.view.redraw();
  $('fullText').disabled = false;
  if (state.found) describeFound();
  if (announce) announceRecord(index);
}

// Tells screen readers which record is selected, once its record has come.
async function announceRecord(index) {
  const { job, info } = state;
  const answer = await job.listing(index, index + 1, 80);
  if (job !== state.job || state.selection !== index) return;
  const text = new TextDecoder().decode(answer.bytes).split('\n')[1].slice(6);
  const kind = info.kinds[job.doc.kinds[index]];
  const position = job.doc.positions[index];
  $('announce').textContent = `Record ${number(index + 1)} of ${number(job.doc.positions.length)}: `
    + `${kind} "${text}", position ${number(position)}.`;
}

// The record at the top of the records view, where the keys start when none is selected.
function firstInView(view) {
  if (view === documentView) {
    const from = documentView.rowStarts[documentView.view.firstShown];
    const index = lowerBound(state.job.doc.positions, from);
    if (index >= state.job.doc.positions.length) return nextShown(index, -1);
    return shown(index) ? index : nextShown(index, 1);
  }
  return view.rowCount > 0 ? view.recordAt(view.view.firstShown) : -1;
}

// The arrow keys, Home, End, Page Up and Page Down select; Enter shows the record in the
// other view.
function onViewKey(view, event) {
  if (!hasDocument() || event.altKey || event.ctrlKey || event.metaKey) return;
  const count = view === documentView ? state.job.doc.positions.length : view.rowCount;
  if (count === 0) return;
  const { selection } = state;
  const current = selection >= 0 && shown(selection) ? selection : -1;
  let next = -1;
  const page = (step) => {
    if (view === documentView) {
      const rows = documentView.view;
      const row = Math.max(0, Math.min(documentView.rowOf(state.job.doc.positions[current]) + step * rows.pageRows, rows.count - 1));
      const index = lowerBound(state.job.doc.positions, documentView.rowStarts[row]);
      const candidate = index < state.job.doc.positions.length && shown(index) ? index : nextShown(index, 1);
      return candidate >= 0 ? candidate : nextShown(current, step);
    }
    const row = Math.max(0, Math.min(view.rowOf(current) + step * view.view.pageRows, view.rowCount - 1));
    return view.recordAt(row);
  };
  const first = () => (view === documentView ? (shown(0) ? 0 : nextShown(0, 1)) : view.recordAt(0));
  const last = () => {
    const end = state.job.doc.positions.length - 1;
    return view === documentView ? (shown(end) ? end : nextShown(end, -1)) : view.recordAt(view.rowCount - 1);
  };
  switch (event.key) {
    case 'ArrowDown':
    case 'ArrowRight':
      if (view !== documentView && event.key === 'ArrowRight') return;
      next = current < 0 ? firstInView(view) : nextShown(current, 1);
      break;
    case 'ArrowUp':
    case 'ArrowLeft':
      if (view !== documentView && event.key === 'ArrowLeft') return;
      next = current < 0 ? firstInView(view) : nextShown(current, -1);
      break;
    case 'Home': next = first(); break;
    case 'End': next = last(); break;
    case 'PageDown': next = current < 0 ? firstInView(view) : page(1); break;
    case 'PageUp': next = current < 0 ? firstInView(view) : page(-1); break;
    case 'Enter':
    case ' ':
      event.preventDefault();
      if (current < 0) {
        select(firstInView(view));
      } else if (view === documentView) {
        // the mark followed to its record
        select(current, { reveal: 'records' });
        recordsView().scroller.focus();
      } else {
        select(current, { reveal: 'document' });
      }
      return;
    default:
      return;
  }
  event.preventDefault();
  if (next >= 0) select(next);
}

for (const view of [documentView, listingView, tableView]) {
  view.scroller.addEventListener('keydown', (event) => onViewKey(view, event));
}

for (const view of [listingView, tableView]) {
  view.scroller.addEventListener('click', (event) => {
    const row = event.target.closest('[data-r]');
    if (row && hasDocument()) select(Number(row.dataset.r), { reveal: 'document' });
  });
  view.scroller.addEventListener('dblclick', (event) => {
    if (event.target.closest('[data-r]')) showFullText();
  });
}

// A click on any character of a lexeme selects it.
$('document').addEventListener('click', (event) => {
  const span = event.target.closest('.lx');
  if (span && hasDocument()) select(Number(span.dataset.r), { reveal: 'records' });
});

// ---- The tabs: the records as a listing or as a table ---------------------------------------

function showTable(table) {
  if (table === tableShown) return;
  tableShown = table;
  $('listingTab').setAttribute('aria-selected', String(!table));
  $('tableTab').setAttribute('aria-selected', String(table));
  $('listingTab').tabIndex = table ? -1 : 0;
  $('tableTab').tabIndex = table ? 0 : -1;
  $('listing').hidden = table;
  $('tablePanel').hidden = !table;
  $('recordsNote').innerHTML = table ? 'one row a record' : 'as <code>xmllex</code> prints them';
  const view = recordsView();
  view.view.setCount(view.rowCount);
  if (state.selection >= 0) view.view.reveal(view.rowOf(state.selection));
}

$('listingTab').addEventListener('click', () => showTable(false));
$('tableTab').addEventListener('click', () => showTable(true));
$('listingTab').parentElement.addEventListener('keydown', (event) => {
  if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
  showTable(!tableShown);
  $(tableShown ? 'tableTab' : 'listingTab').focus();
});

// ---- Find, filter and go to --------------------------------------------------------------------

let finding = 0;     // the searches started
let findTimer = 0;

// Finds the records whose text holds the box's text; resolves when the views show them.
async function runFind() {
  const query = $('find').value;
  const { job } = state;
  const asked = ++finding;
  if (!query || !hasDocument()) {
    Object.assign(state, { found: null, foundList: null, foundQuery: '' });
    $('found').textContent = '';
    recordsView().view.redraw();
    return;
  }
  const found = await job.find(query);
  if (asked !== finding || job !== state.job) return;
  const flags = new Uint8Array(job.doc.positions.length);
  for (const index of found) flags[index] = 1;
  Object.assign(state, { found: flags, foundList: found, foundQuery: query });
  describeFound();
  recordsView().view.redraw();
}

// "3 of 12": the selected record among the records found of the kinds shown.
function describeFound() {
  const list = state.foundList;
  if (!list) return;
  const count = countShown(list);
  const at = state.selection >= 0 && state.found[state.selection] ? countShown(list, state.selection) : 0;
  $('found').textContent = count === 0 ? 'no match'
    : at > 0 ? `${number(at)} of ${number(count)}` : `${number(count)} match${count === 1 ? '' : 'es'}`;
}

// How many of the found records are of shown kinds, up to and with `upTo`.
function countShown(list, upTo = Infinity) {
  let count = 0;
  for (const index of list) {
    if (index > upTo) break;
    if (shown(index)) ++count;
  }
  return count;
}

// Selects the next (step 1) or previous (step -1) record found, of a shown kind.
async function findStep(step) {
  if (!hasDocument() || !$('find').value) return;
  if (state.foundQuery !== $('find').value) {
    clearTimeout(findTimer);
    await runFind();
  }
  const list = state.foundList;
  if (!list || list.length === 0) return;
  const from = state.selection;
  let i = step > 0 ? lowerBound(list, from + 1) : lowerBound(list, from) - 1;
  for (let tries = 0; tries < list.length; ++tries, i += step) {
    if (i >= list.length) i = 0;
    if (i < 0) i = list.length - 1;
    if (shown(list[i])) {
      select(list[i], { reveal: 'records' });
      documentView.view.reveal(documentView.rowOf(state.job.doc.positions[list[i]]));
      describeFound();
      return;
    }
  }
}

$('find').addEventListener('input', () => {
  clearTimeout(findTimer);
  findTimer = setTimeout(runFind, 200);
});
$('find').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') {
    event.preventDefault();
    findStep(event.shiftKey ? -1 : 1);
  }
});
$('findForm').addEventListener('submit', (event) => {
  event.preventDefault();
  findStep(1);
});
$('findPrevious').addEventListener('click', () => findStep(-1));
addEventListener('keydown', (event) => {
  if (event.key === 'F3' && $('find').value) {
    event.preventDefault();
    findStep(event.shiftKey ? -1 : 1);
  }
});

// The record a go-to number names: a record's number, the first record completed on a
// line, or the lexeme whose span holds a position (else the first completed after it).
function recordFor(what, value) {
  const { positions, starts, lineStarts, text } = state.job.doc;
  const count = positions.length;
  if (what === 'record') {
    if (value < 1 || value > count) return [-1, `There are records 1 to ${number(count)}.`];
    return [value - 1, ''];
  }
  if (what === 'line') {
    if (value >= lineStarts.length) return [-1, `There are lines 0 to ${number(lineStarts.length - 1)}.`];
    const index = lowerBound(positions, lineStarts[value]);
    const end = value + 1 < lineStarts.length ? lineStarts[value + 1] : text.length;
    if (index >= count || positions[index] >= end) {
      documentView.view.reveal(documentView.rowOf(lineStarts[value]));
      return [-1, `No lexeme is completed on line ${number(value)}.`];
    }
    return [index, ''];
  }
  if (value >= text.length) return [-1, `There are positions 0 to ${number(text.length - 1)}.`];
  const index = documentView.recordHolding(value);
  if (index >= 0) return [index, ''];
  const after = lowerBound(positions, value);
  if (after < count) return [after, `No lexeme holds position ${number(value)}: the next one after it.`];
  return [-1, `No lexeme holds position ${number(value)} or comes after it.`];
}

$('gotoForm').addEventListener('submit', (event) => {
  event.preventDefault();
  if (!hasDocument()) return;
  const raw = $('goto').value.replace(/[\s,]/g, '');
  if (!/^\d+$/.test(raw)) {
    $('gotoNote').textContent = 'Type a whole number.';
    return;
  }
  const [index, note] = recordFor($('gotoWhat').value, Number(raw));
  $('gotoNote').textContent = note;
  if (index < 0) return;
  if (!shown(index)) {
    state.hidden.delete(state.job.doc.kinds[index]);
    syncLegend();
    updateRows();
  }
  select(index, { reveal: 'records' });
  documentView.view.reveal(documentView.rowOf(state.job.doc.positions[index]));
});

// ---- The full text of a record -----------------------------------------------------------------

async function showFullText() {
  const { job, selection, info } = state;
  if (!hasDocument() || selection < 0) return;
  const { bytes, length } = await job.text(selection, maxShownText);
  if (job !== state.job) return;
  $('textTitle').textContent = `Record #${number(selection + 1)}: ${info.kinds[job.doc.kinds[selection]]}`;
  const nul = bytes.indexOf(0);
  const notes = [`${number(length)} characters; blanks are shaded, a tab is shown as →.`];
  if (nul >= 0) notes.push(`The listing prints the ${number(nul)} before the first NUL.`);
  if (length > bytes.length) notes.push(`The first ${number(bytes.length)} are shown.`);
  $('textNote').textContent = notes.join(' ');
  $('textBody').innerHTML = textHtml(bytes, true) || '<i>(empty)</i>';
  $('textDialog').showModal();
}
$('fullText').addEventListener('click', showFullText);

// ---- Hover --------------------------------------------------------------------------------------

let hovered = null;   // the lexeme under the pointer

function refreshTooltip() {
  const tooltip = $('tooltip');
  if (!hovered || !hovered.isConnected) {
    hideTooltip();
    return;
  }
  const record = store.record(Number(hovered.dataset.r));
  tooltip.innerHTML = record ? recordHtml(record) : '…';
  tooltip.className = /\bk\d+\b/.exec(hovered.className)[0];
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
  const mark = event.target.closest('.mark') || event.target.closest('.lx');
  if (mark === hovered) return;
  hovered = mark;
  refreshTooltip();
});
$('document').addEventListener('mouseleave', hideTooltip);
$('document').addEventListener('scroll', hideTooltip);

// ---- The legend, whose buttons show and hide a kind's records and marks -----------------------

function syncLegend() {
  state.info.kinds.forEach((_, kind) => {
    $(`kind${kind}`).setAttribute('aria-pressed', String(!state.hidden.has(kind)));
  });
}

function buildLegend(kinds) {
  kinds.forEach((name, kind) => {
    const item = document.createElement('li');
    item.innerHTML = `<button type="button" class="k${kind}" id="kind${kind}" aria-pressed="true" `
      + `title="Show or hide the records of this kind"><span class="sample lx k${kind}" aria-hidden="true">`
      + `ab<span class="mark k${kind}">c</span></span>${name} `
      + `<span class="count" id="count${kind}">–</span></button>`;
    $('legend').append(item);
    item.firstChild.addEventListener('click', () => {
      if (state.hidden.has(kind)) state.hidden.delete(kind);
      else state.hidden.add(kind);
      syncLegend();
      updateRows();
      if (state.found) describeFound();
    });
  });
}

// ---- Where documents come from ------------------------------------------------------------------

$('file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) list(file, file.name);
  event.target.value = '';
});

const typedBlob = () => new Blob([new TextEncoder().encode($('typed').value)]);
let typing = 0;
$('typed').addEventListener('input', () => {
  clearTimeout(typing);
  typing = setTimeout(() => list(typedBlob(), 'typed text', { typed: true }), 250);
});

$('example').addEventListener('click', async () => {
  try {
    const response = await fetch('example.xml');
    if (!response.ok) throw new Error(response.statusText);
    $('typed').value = await response.text();
    clearTimeout(typing);
    list(typedBlob(), 'the example', { typed: true });
  } catch (error) {
    showProblem(`The example could not be loaded: ${error.message || error}.`,
                'Check that the page is still served, then try again.');
  }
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

// ---- The page's address: a small document in its fragment ---------------------------------------

// The fragment "#doc=" and the document's bytes in base64url: it never leaves the browser.
const base64url = (bytes) => {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
};
const fromBase64url = (text) => Uint8Array.from(
  atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));

let addressed = '';  // the fragment this page set last

async function rememberInAddress(blob) {
  const fragment = blob.size <= maxLinked
    ? `#doc=${base64url(new Uint8Array(await blob.arrayBuffer()))}` : '';
  if (fragment === addressed) return;
  addressed = fragment;
  history.replaceState(null, '', fragment || location.pathname + location.search);
}

// Lists the document in the address, if it holds one: in the box when its bytes are the
// box's text.
function openFromAddress() {
  const match = /^#doc=([\w-]*)$/.exec(location.hash);
  if (!match || location.hash === addressed) return;
  let bytes;
  try {
    bytes = fromBase64url(match[1]);
  } catch {
    showProblem('The page\'s address holds no document it can read.',
                'Open a file or type a document instead; the address is made anew for it.');
    return;
  }
  addressed = location.hash;
  let text = null;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch { /* not text */ }
  const typed = text !== null && !text.includes('\r');
  if (typed) $('typed').value = text;
  list(new Blob([bytes]), typed ? 'typed text' : 'the linked document', { typed });
}
addEventListener('hashchange', openFromAddress);

// ---- Saving the listing ---------------------------------------------------------------------------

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
    frame.title = 'Saving';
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
      showProblem(`The browser would not hold the listing of ${job.name} (${sizeText(blob.size)}) `
        + 'to save it.',
        'Reload the page and save again: once its service worker runs, the page saves a listing '
        + 'of any size. Or list the document with the xmllex program: xmllex > listing.txt.');
    }
    return;
  }
  const url = URL.createObjectURL(blob);
  download(url, fileName);
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

$('save').addEventListener('click', async () => {
  if (!hasDocument()) return;
  const { job } = state;
  hideProblem();
  $('save').disabled = true;
  const fileName = `${job.name.replace(/[^\w.-]+/g, '_')}.lexemes.txt`;
  const pieces = new MessageChannel();
  job.save(pieces.port2);
  const saver = navigator.serviceWorker && navigator.serviceWorker.controller;
  if (saver) await streamListing(saver, pieces.port1, fileName);
  else await gatherListing(job, pieces.port1, fileName);
});

// ---- Start ---------------------------------------------------------------------------------------

clearViews();
waitingHints();
globalThis.xmllexPage = { documentView, listingView, tableView, state };  // for the tests
startSpare();
