// Moving about the document and its records: which records the views show, the selection
// and what screen readers hear of it, the keys, clicks and tabs of the views, the legend
// whose buttons show and hide a kind, and a record's full text.
import { $, state } from './state.js';
import { lowerBound, number } from './text.js';
import { recordNumber, recordTotal, recordWords, textHtml } from './views.js';
import {
  documentView, hasDocument, listingView, recordsView, store, tableView,
} from './panes.js';

const maxShownText = 1 << 20;  // bytes of a record's text that its full view shows
const textPiece = 64 << 10;    // bytes of it drawn at a time, so that the page stays live

// ---- Which records the views show -------------------------------------------------------

// The records of the kinds shown, and every view drawn anew for them. `keepScroll` leaves
// the views where they are.
export function updateRows({ keepScroll = false } = {}) {
  const doc = state.job && state.job.doc;
  state.rows = doc ? rowsOf(doc, 0, null) : new Int32Array(0);
  for (const view of [listingView, tableView]) {
    if (keepScroll) view.view.setCount(view.rowCount);
    else view.reset();
  }
  documentView.view.redraw();
  if (state.selection >= 0) select(state.selection, { follow: true, announce: false });
}

// The rows after `rows` once the records from `from` on are there: null when every kind
// is shown.
export function rowsOf(doc, from, rows) {
  if (state.hidden.size === 0) return null;
  const count = rows ? rows.length : 0;
  const grown = new Int32Array(count + doc.kinds.length - from);
  if (rows) grown.set(rows);
  let at = count;
  for (let i = from; i < doc.kinds.length; ++i) {
    if (!state.hidden.has(doc.kinds[i])) grown[at++] = i;
  }
  return grown.subarray(0, at);
}

export const shown = (index) => !state.hidden.has(state.job.doc.kinds[index]);

// The record shown nearest after (step 1) or before (step -1) record `index`, or -1.
export function nextShown(index, step) {
  const { rows } = state;
  if (!rows) {
    const next = index + step;
    return next >= 0 && next < state.job.doc.positions.length ? next : -1;
  }
  const at = lowerBound(rows, index);  // the first row of a record from `index` on
  const row = step > 0 ? (rows[at] === index ? at + 1 : at) : at - 1;
  return row >= 0 && row < rows.length ? rows[row] : -1;
}

// ---- Selection -----------------------------------------------------------------------------

const selectionListeners = [];
// `listener()` hears of each selection
export const onSelect = (listener) => selectionListeners.push(listener);

// Selects record `index`. Each view brings it into view, `reveal` names the view that
// centres it.
export function select(index, { reveal = null, follow = true, announce = true } = {}) {
  if (!hasDocument() || index < 0 || index >= state.job.doc.positions.length) return;
  state.selection = index;
  const row = documentView.rowOf(state.job.doc.positions[index]);
  if (!documentView.laidOut) documentView.view.redraw();
  else if (reveal === 'document') documentView.view.reveal(row);
  else if (follow) documentView.view.bringIntoView(row);
  else documentView.view.redraw();
  const view = recordsView();
  const recordRow = view.rowOf(index);
  if (!shown(index)) view.view.redraw();
  else if (reveal === 'records') view.view.reveal(recordRow);
  else if (follow) view.view.bringIntoView(recordRow);
  else view.view.redraw();
  for (const id of ['fullText', 'copyText', 'copyJson']) $(id).disabled = false;
  for (const listener of selectionListeners) listener();
  if (announce) announceRecord(index);
}

// Tells screen readers which record is selected, once its record has come: in the live
// region, unless the focus is on the records view, which reads its selected row itself.
async function announceRecord(index) {
  const { job, info } = state;
  const record = await store.recordSoon(index);
  if (job !== state.job || state.selection !== index) return;
  if (document.activeElement === recordsView().scroller) {
    $('announce').textContent = '';
    return;
  }
  const total = state.large ? recordTotal(state) : job.doc.positions.length;
  $('announce').textContent = `${recordWords(info.kinds[job.doc.kinds[index]], record)}, `
    + `record ${number(recordNumber(state, index))}${total === null ? '' : ` of ${number(total)}`}.`;
}

// Keeps the selected record in view when a view changes its size, and when the document's
// rows come anew for it.
function keepSelectionInView() {
  if (!hasDocument() || state.selection < 0) return;
  if (documentView.laidOut) documentView.view.bringIntoView(documentView.rowOf(state.job.doc.positions[state.selection]));
  if (shown(state.selection)) recordsView().view.bringIntoView(recordsView().rowOf(state.selection));
}
const resized = new ResizeObserver(keepSelectionInView);
for (const id of ['document', 'listing', 'table']) resized.observe($(id));
documentView.onLaidOut = keepSelectionInView;

// ---- The keys of the views ---------------------------------------------------------------

// The first record of a shown kind from `index` on, or the last before it.
function shownFrom(index) {
  const count = state.job.doc.positions.length;
  if (index < count && shown(index)) return index;
  const after = nextShown(index, 1);
  return after >= 0 ? after : nextShown(Math.min(index, count), -1);
}

// The record at the top of the view, where the keys start when none is selected.
function firstInView(view) {
  if (view === documentView) {
    if (!documentView.laidOut) return shownFrom(0);
    return shownFrom(lowerBound(state.job.doc.positions, documentView.rowStarts[documentView.view.firstShown]));
  }
  return view.rowCount > 0 ? view.recordAt(view.view.firstShown) : -1;
}

// The record a page away from `current` (step 1 down, -1 up).
function pageAway(view, current, step) {
  const { positions } = state.job.doc;
  if (view !== documentView) {
    const row = Math.max(0, Math.min(view.rowOf(current) + step * view.view.pageRows, view.rowCount - 1));
    return view.recordAt(row);
  }
  if (!documentView.laidOut) return nextShown(current, step);
  const rows = documentView.view;
  const row = Math.max(0, Math.min(documentView.rowOf(positions[current]) + step * rows.pageRows, rows.count - 1));
  const candidate = shownFrom(lowerBound(positions, documentView.rowStarts[row]));
  return candidate !== current ? candidate : nextShown(current, step);
}

// The record that `key` selects in `view` from `current` (-1: none), or -1 when the key is
// not the view's.
function recordForKey(view, key, current) {
  const across = view === documentView;  // the document's lexemes run left to right too
  const last = state.job.doc.positions.length - 1;
  switch (key) {
    case 'ArrowRight': if (!across) return -1; // falls through
    case 'ArrowDown': return current < 0 ? firstInView(view) : nextShown(current, 1);
    case 'ArrowLeft': if (!across) return -1; // falls through
    case 'ArrowUp': return current < 0 ? firstInView(view) : nextShown(current, -1);
    case 'Home': return across ? shownFrom(0) : view.recordAt(0);
    case 'End': return across ? shownFrom(last) : view.recordAt(view.rowCount - 1);
    case 'PageDown': return current < 0 ? firstInView(view) : pageAway(view, current, 1);
    case 'PageUp': return current < 0 ? firstInView(view) : pageAway(view, current, -1);
    default: return -1;
  }
}

// Enter shows the selected record in the other view, and goes there.
function goAcross(view, current) {
  if (current < 0) {
    select(firstInView(view));
  } else if (view === documentView) {
    select(current, { reveal: 'records' });
    recordsView().scroller.focus();
  } else {
    documentView.scroller.focus();
    select(current, { reveal: 'document' });
  }
}

// What goes past the records the job holds (parts.js), if anything: `beyondPart(step)`.
let beyondPart = null;
export const onBeyondPart = (handler) => { beyondPart = handler; };

// The arrow keys, Home, End, Page Up and Page Down select; Enter goes across; T opens the
// selected record's full text.
function onViewKey(view, event) {
  if (!hasDocument() || event.altKey || event.ctrlKey || event.metaKey) return;
  const count = view === documentView ? state.job.doc.positions.length : view.rowCount;
  if (count === 0) return;
  const current = state.selection >= 0 && shown(state.selection) ? state.selection : -1;
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    goAcross(view, current);
  } else if (event.key === 't' || event.key === 'T') {
    event.preventDefault();
    showFullText();
  } else if (['ArrowDown', 'ArrowUp', 'ArrowRight', 'ArrowLeft', 'Home', 'End', 'PageDown', 'PageUp'].includes(event.key)) {
    const next = recordForKey(view, event.key, current);
    if (next < 0 && view !== documentView && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) return;
    event.preventDefault();
    if (next >= 0) select(next);
    // past the first or last record of a part of a large document: on into the next part
    else if (current >= 0 && beyondPart) beyondPart(/Down|Right/.test(event.key) ? 1 : -1);
  }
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

// The skip link goes to the document view; the address, which may hold the document,
// stays as it is.
$('skip').addEventListener('click', (event) => {
  event.preventDefault();
  documentView.scroller.focus();
});

// A click on any character of a lexeme selects it.
$('document').addEventListener('click', (event) => {
  const span = event.target.closest('.lx');
  if (span && hasDocument()) select(Number(span.dataset.r), { reveal: 'records' });
});

// ---- The tabs: the records as a listing or as a table ---------------------------------------

function showTable(table) {
  if (table === state.tableShown) return;
  state.tableShown = table;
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
  showTable(!state.tableShown);
  $(state.tableShown ? 'tableTab' : 'listingTab').focus();
});

// ---- The legend, whose buttons show and hide a kind's records and marks -----------------------

const legendListeners = [];
// `listener()` hears that a kind was shown or hidden
export const onKindsChanged = (listener) => legendListeners.push(listener);

export function syncLegend() {
  state.info.kinds.forEach((_, kind) => {
    $(`kind${kind}`).setAttribute('aria-pressed', String(!state.hidden.has(kind)));
  });
}

// Shows the kind's records, or hides them.
function showKind(kind, shownNow) {
  if (shownNow) state.hidden.delete(kind);
  else state.hidden.add(kind);
  syncLegend();
  updateRows();
  for (const listener of legendListeners) listener();
}

// The legend is one stop of the Tab order: the arrows move between its buttons.
export function buildLegend(kinds) {
  kinds.forEach((name, kind) => {
    const item = document.createElement('li');
    item.innerHTML = `<button type="button" class="k${kind}" id="kind${kind}" aria-pressed="true" `
      + `tabindex="${kind === 0 ? 0 : -1}" title="Show or hide the records of this kind">`
      + `<span class="sample lx k${kind}" aria-hidden="true">ab<span class="mark k${kind}">c</span></span>`
      + `${name} <span class="count" id="count${kind}">–</span></button>`;
    $('legend').append(item);
    item.firstChild.addEventListener('click', () => showKind(kind, state.hidden.has(kind)));
  });
  $('legend').addEventListener('keydown', (event) => {
    const buttons = [...$('legend').querySelectorAll('button')];
    const at = buttons.indexOf(document.activeElement);
    const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: buttons.length - 1 }[event.key];
    if (at < 0 || to === undefined) return;
    event.preventDefault();
    const next = buttons[(to + buttons.length) % buttons.length];
    for (const button of buttons) button.tabIndex = button === next ? 0 : -1;
    next.focus();
  });
}

export function showCounts(counts) {
  if (!state.info) return;
  state.info.kinds.forEach((_, kind) => {
    $(`count${kind}`).textContent = counts ? number(counts[kind]) : '–';
  });
}

// ---- The full text of a record -----------------------------------------------------------------

// Opens the selected record's full text, drawn a piece at a time: a text of millions of
// characters would hold the page for seconds drawn at once.
async function showFullText() {
  const { job, selection, info } = state;
  if (!hasDocument() || selection < 0) return;
  const opened = ++state.textsOpened;
  const { bytes, length } = await job.text(selection, maxShownText);
  if (job !== state.job || opened !== state.textsOpened) return;
  $('textTitle').textContent = `Record #${number(recordNumber(state, selection))}: ${info.kinds[job.doc.kinds[selection]]}`;
  const nul = bytes.indexOf(0);
  const notes = [`${number(length)} characters; blanks are shaded, a tab is shown as →.`];
  if (nul >= 0) notes.push(`The listing prints the ${number(nul)} before the first NUL.`);
  if (length > bytes.length) notes.push(`The first ${number(bytes.length)} are shown.`);
  $('textNote').textContent = notes.join(' ');
  const body = $('textBody');
  body.innerHTML = bytes.length === 0 ? '<i>(empty)</i>' : '';
  $('textDialog').showModal();
  for (let from = 0; from < bytes.length;) {
    const to = pieceEnd(bytes, from);
    body.insertAdjacentHTML('beforeend', `<div class="piece">${textHtml(bytes.subarray(from, to), true)}</div>`);
    from = to;
    await new Promise((resolve) => { setTimeout(resolve, 0); });
    if (opened !== state.textsOpened || !$('textDialog').open) return;
  }
}
$('fullText').addEventListener('click', showFullText);

// Copies the selected record's whole text, or its line of JSON Lines as `xmllex
// --format=json` prints it.
async function copyRecord(json) {
  const { job, selection } = state;
  if (!hasDocument() || selection < 0) return;
  const { bytes } = await job.ask({ type: 'record', index: selection, json });
  if (job !== state.job) return;
  const what = json ? 'JSON line' : 'text';
  try {
    await navigator.clipboard.writeText(new TextDecoder('utf-8').decode(json ? bytes.subarray(0, -1) : bytes));
    $('message').textContent = `The ${what} of record #${number(recordNumber(state, selection))} is copied.`;
  } catch {
    $('message').textContent = `The browser would not copy the ${what}.`;
  }
}
$('copyText').addEventListener('click', () => copyRecord(false));
$('copyJson').addEventListener('click', () => copyRecord(true));
$('textDialog').addEventListener('close', () => { ++state.textsOpened; });

// Where the piece of a text from `from` ends: after a line feed near `textPiece` bytes on,
// else at a character's first byte.
function pieceEnd(bytes, from) {
  let end = Math.min(bytes.length, from + textPiece);
  if (end === bytes.length) return end;
  const feed = bytes.indexOf(0x0A, end);
  if (feed >= 0 && feed < end + textPiece) return feed + 1;
  while (end > from + 1 && (bytes[end] & 0xC0) === 0x80) --end;
  return end;
}
