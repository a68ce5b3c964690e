// Listing documents: each goes to a worker of its own, which hands back its records a piece
// at a time while it lists, so that they show at once; the page keeps its place when typed
// text is listed again, and the views follow the caret in the box.
import { Job } from './protocol.js';
import { $, state } from './state.js';
import { lowerBound, number, sizeText, utf8Length, wrap } from './text.js';
import {
  documentView, hideProblem, hideTooltip, listed, listingView, replaceBoxText, setHints, setState,
  showProblem, store, tableView,
} from './panes.js';
import { buildLegend, nextShown, rowsOf, select, showCounts, shown, updateRows } from './navigation.js';
import { runFind } from './find.js';
import { documentInAddress, rememberInAddress } from './address.js';
import { describeChoice, saved } from './saving.js';
import {
  cancelLarge, cancelSearch, describeLarge, largeFrom, lendHooks, openLarge, stopLarge,
} from './parts.js';

function enableTools(enabled) {
  for (const id of ['find', 'findPrevious', 'findNext', 'gotoWhat', 'goto', 'gotoButton', 'save', 'saveJson']) {
    $(id).disabled = !enabled;
  }
  for (const id of ['fullText', 'copyText', 'copyJson']) $(id).disabled = !enabled || state.selection < 0;
}

// Empties the views; `keepDocument` leaves the document view as it is, until the text
// typed anew is listed.
export function clearViews({ keepDocument = false } = {}) {
  Object.assign(state, {
    selection: -1, found: null, foundList: null, foundHits: null, foundShown: null, foundQuery: '', saving: null,
  });
  store.clear();
  if (!keepDocument) documentView.setDocument(null);
  if (!keepDocument) $('documentHint').classList.remove('beside');
  updateRows();
  showCounts(null);
  enableTools(false);
  describeChoice();
  for (const id of ['found', 'gotoNote', 'announce']) $(id).textContent = '';
  hideTooltip();
}

// ---- The job of each document ---------------------------------------------------------------

// The first module loaded tells what records are like: the legend and the listing's rows
// are made for them.
function adoptInfo(info) {
  if (state.info) return;
  state.info = info;
  listingView.setRecordLines(info.recordLines);
  buildLegend(info.kinds);
  document.body.dataset.ready = 'true';
  openFromAddress();
}

export function startSpare() {
  state.spare = new Job({
    onAnswer: (job, answer) => { if (job === state.job) onAnswer(job, answer); },
    onError: (job, message) => {
      if (job === state.spare) state.spare = null;
      if (job === state.job || !state.job) {
        fail(job, `The page's lexer could not start: ${message}.`,
             'Reload the page; if it happens again, the browser may not run WebAssembly.');
      }
    },
  });
  state.spare.ready.then(adoptInfo);
  return state.spare;
}

// Lists the document `blob` under `name`. `typed` gives the box's text as bytes when it is
// the box's text; any other document empties the box.
export function list(blob, name, { typed = null } = {}) {
  // typed text replacing a file: the file can be opened again at once
  state.replaced = typed ? shownFile : null;
  if (!typed) shownFile = blob instanceof File ? { blob, name } : null;
  $('reopen').hidden = !state.replaced;
  if (state.replaced) $('reopen').textContent = `Back to ${state.replaced.name}`;
  // typed text lists at each pause in the typing: screen readers are not told each time
  $('status').setAttribute('aria-live', typed ? 'off' : 'polite');
  if (!typed && blob.size > largeFrom) {
    openLarge(blob, name);
    return;
  }
  stopLarge();
  state.kept = typed && listed() && state.job.typed ? placeOf(state.job, typed) : null;
  const job = takeSpare();
  job.typed = typed;
  job.typedValue = typed ? $('typed').value : null;
  clearViews({ keepDocument: Boolean(state.kept) });
  hideProblem();
  setHints('', '');
  if (!typed) replaceBoxText('');
  setState('working', `Listing ${name}… 0 %`);
  $('progress').value = 0;
  job.split(blob, name);
  rememberInAddress(blob, name);
}

// The file shown last, which typed text may replace: { blob, name }, or null.
let shownFile = null;

$('reopen').addEventListener('click', () => {
  const { replaced } = state;
  if (replaced) list(replaced.blob, replaced.name);
});

// The job that the next document goes to, in place of the current one.
function takeSpare() {
  if (state.job) state.job.terminate();
  const job = state.spare || startSpare();
  startSpare();
  state.job = job;
  return job;
}

lendHooks({
  dropJob: () => {
    if (state.job) state.job.terminate();
    state.job = null;
  },
  newJob: () => {
    const job = takeSpare();
    clearViews();
    return job;
  },
  clearViews,
  showCounts,
  redraw: () => updateRows({ keepScroll: true }),
  select: (index) => select(index, { reveal: 'records' }),
  goTo: (what, value) => {
    $('gotoWhat').value = what;
    $('goto').value = String(value);
    $('gotoForm').requestSubmit();
  },
  remember: rememberInAddress,
});

// Stops the listing under way: its worker is dropped, and the page is as it was before.
// A large document's index stops instead, keeping what it has.
function cancel() {
  if (cancelSearch() || cancelLarge()) return;
  const { job } = state;
  if (!job || listed() || document.body.dataset.state !== 'working') return;
  job.terminate();
  state.job = null;
  clearViews();
  setHints('The listing was cancelled: open a file, type or try the example.', '');
  setState('cancelled', `Listing of ${job.name} cancelled at ${$('progress').value} %.`);
}
$('cancel').addEventListener('click', cancel);

// Appends `values` to the growing array `grown` ({ buffer, length }); returns all so far.
function append(grown, values) {
  if (grown.length + values.length > grown.buffer.length) {
    const larger = new grown.buffer.constructor(Math.max(4096, 2 * (grown.length + values.length)));
    larger.set(grown.buffer.subarray(0, grown.length));
    grown.buffer = larger;
  }
  grown.buffer.set(values, grown.length);
  grown.length += values.length;
  return grown.buffer.subarray(0, grown.length);
}

// Takes the records the worker has completed since the last: the records views show them
// at once, in order, where they are.
function takeRecords(job, records) {
  if (!job.doc) {
    const grown = () => ({ buffer: null, length: 0 });
    job.grown = { positions: grown(), starts: grown(), kinds: grown() };
    job.grown.positions.buffer = new Int32Array(0);
    job.grown.starts.buffer = new Int32Array(0);
    job.grown.kinds.buffer = new Uint8Array(0);
    job.doc = { partial: true, counts: state.info.kinds.map(() => 0), base: job.base };
  }
  const { doc } = job;
  const from = doc.positions ? doc.positions.length : 0;
  for (const name of ['positions', 'starts', 'kinds']) doc[name] = append(job.grown[name], records[name]);
  for (const kind of records.kinds) ++doc.counts[kind];
  state.rows = rowsOf(doc, from, state.rows);
  for (const view of [listingView, tableView]) view.view.setCount(view.rowCount);
}

// Takes the text the worker has converted since the last: the document view shows its
// whole lines as they come. Typed text listed again keeps the last listing's view instead.
function takeText(job, { bytes, lineStarts, wide, wideFrom }) {
  const { doc } = job;
  if (!job.grown.text) {
    job.grown.text = { buffer: new Uint8Array(job.size + 2), length: 0 };
    job.grown.lineStarts = { buffer: new Int32Array(0), length: 0 };
    job.grown.wideLines = { buffer: new Uint8Array(0), length: 0 };
  }
  const text = append(job.grown.text, bytes);
  const starts = append(job.grown.lineStarts, lineStarts);
  job.grown.wideLines.length = wideFrom;
  const wideLines = append(job.grown.wideLines, wide);
  // the last line until its line feed comes
  const lines = starts.length - 1;
  if (lines < 1 || state.kept) return;
  Object.assign(doc, {
    text: text.subarray(0, starts[lines]), lineStarts: starts.subarray(0, lines), wideLines: wideLines.subarray(0, lines),
  });
  if (documentView.doc !== doc) {
    documentView.setDocument(doc, async (columns) => wrap(doc.text, doc.lineStarts, doc.wideLines, columns));
  } else {
    documentView.extend();
  }
}

function onAnswer(job, answer) {
  if (answer.type === 'progress' && answer.phase === 'saving') {
    $('message').textContent = `Saving the ${state.saving}… ${Math.floor(100 * answer.done / answer.total)} %`;
  } else if (answer.type === 'progress') {
    takeRecords(job, answer.records);
    takeText(job, answer.text);
    // a part of a large document: the status line tells how far its index is
    if (job.base) return;
    // the bar and the figure show the same share of the bytes listed
    const done = Math.floor(answer.total > 0 ? 100 * answer.done / answer.total : 100);
    const records = job.doc.positions.length;
    $('progress').value = done;
    $('message').textContent = `Listing ${job.name}… ${done} %, ${number(records)} `
      + `lexeme${records === 1 ? '' : 's'} so far`;
    showCounts(job.doc.counts);
  } else if (answer.type === 'done') {
    takeRecords(job, answer.records);
    finishDocument(job, answer);
  } else if (answer.type === 'saved') {
    saved(job);
  } else if (answer.type === 'failed') {
    failed(job, answer);
  }
}

// The document wholly listed: its text comes, and with it the document view and the tools.
async function finishDocument(job, answer) {
  const { doc } = job;
  const { text, lineStarts, counts, memory } = answer;
  Object.assign(doc, { partial: false, text, lineStarts, wideLines: null, counts, memory });
  job.grown = null;
  await documentView.setDocument(doc, (columns) => job.wrap(columns));
  if (job !== state.job) return;
  const seconds = ((performance.now() - job.started) / 1000).toFixed(2);
  const records = doc.positions.length;
  updateRows({ keepScroll: true });
  if (state.kept) restorePlace(doc, state.kept);
  showCounts(doc.counts);
  const binary = looksBinary(doc.text);
  $('documentHint').classList.toggle('beside', doc.text.length > 1);
  setHints(doc.text.length <= 1 ? 'The document is empty.'
    : binary ? `This file looks binary (${binary}): it is listed byte by byte, as the program lists it.` : '',
  records === 0 ? 'No lexemes: nothing in this document completes one.' : '');
  enableTools(true);
  describeChoice();
  if (job.base) {
    showCounts(state.large.index.counts);
    describeLarge();
  } else {
    job.listedMessage = `${job.name}: ${sizeText(job.size)}, ${number(records)} `
      + `lexeme${records === 1 ? '' : 's'}, listed in ${seconds} s.`;
    setState('done', job.listedMessage);
  }
  if (job.afterListed) job.afterListed(job);
  if ($('find').value) runFind();
}

function failed(job, answer) {
  const limit = sizeText(answer.maxMemory || 0);
  const tooLarge = ['too-large', 'memory'].includes(answer.reason);
  // a document whose text and records do not fit the lexer module shows in parts
  if (tooLarge && !job.base && !job.typed) {
    job.terminate();
    if (job === state.job) openLarge(job.blob, job.name);
    return;
  }
  // a part of one that does not fit is a lexeme of many MiB: no '<' in them
  const partTooLarge = [`${job.name} holds a stretch of ${sizeText(job.size)} without a '<', which is `
    + `too large for the page: its text would not fit in the ${limit} of memory the page's lexer can have.`,
  'List it with the xmllex program.'];
  const problems = {
    'too-large': partTooLarge,
    unreadable: [`${job.name} cannot be read: ${answer.message}`,
      'Check that the file is still there and can be read, then open it again.'],
    memory: partTooLarge,
  };
  const [text, help] = problems[answer.reason]
    || [`The page's lexer failed: ${answer.message}`, 'Reload the page and try again.'];
  fail(job, text, help);
}

function fail(job, text, help) {
  job.terminate();
  // a part of a large document that cannot be shown: the document is not shown
  if (job.base && job === state.job) stopLarge();
  if (job === state.job) state.job = null;
  clearViews();
  setHints('Nothing is shown: the message above says why.', '');
  setState('failed', 'Not listed.');
  showProblem(text, help);
}

// Why the text looks like no text, if it does: many NULs, or little valid UTF-8 in its
// first mebibyte.
function looksBinary(text) {
  const end = Math.min(text.length, 1 << 20);
  let nuls = 0;
  let foreign = 0;  // bytes of no UTF-8 character
  for (let i = 0; i < end;) {
    const c = text[i];
    if (c === 0) ++nuls;
    const length = c < 0x80 ? 1 : utf8Length(text, i, end);
    if (length === 0) {
      ++foreign;
      ++i;
    } else {
      i += length;
    }
  }
  if (nuls > end / 100) return `${number(nuls)} NUL bytes in its first ${sizeText(end)}`;
  if (foreign > end / 10) return `${Math.round(100 * foreign / end)} % of its first ${sizeText(end)} is no UTF-8`;
  return '';
}

// ---- The place kept when typed text is listed again ------------------------------------------

// The selected lexeme (its kind, its characters and where it was) and the views' scroll,
// with where the box's text changed: `typed` are its new bytes.
function placeOf(job, typed) {
  const { doc } = job;
  const old = job.typed;
  let at = 0;  // the first byte that changed
  while (at < old.length && at < typed.length && old[at] === typed[at]) ++at;
  const views = [documentView, listingView, tableView];
  const place = {
    tops: views.map((view) => view.view.top), changedAt: at, shift: typed.length - old.length, selection: null,
  };
  const index = state.selection;
  if (index >= 0) {
    place.selection = {
      kind: doc.kinds[index], position: doc.positions[index],
      span: doc.text.slice(doc.starts[index], doc.positions[index] + 1),
      // how far below the top of each view its row stands
      offsets: views.map((view, k) => rowOfRecord(view, index) * view.view.rowHeight - place.tops[k]),
    };
  }
  return place;
}

const rowOfRecord = (view, index) => (view === documentView
  ? documentView.rowOf(state.job.doc.positions[index]) : view.rowOf(index));

// Selects the lexeme that was selected (of the same kind and characters, the nearest to
// where it would stand after the change) where it stood in each view; with none, the views
// scroll back to where they were.
function restorePlace(doc, kept) {
  state.kept = null;
  const views = [documentView, listingView, tableView];
  views.forEach((view, k) => view.view.scrollTo(kept.tops[k]));
  const was = kept.selection;
  if (!was) return;
  const expected = was.position >= kept.changedAt ? was.position + kept.shift : was.position;
  const near = lowerBound(doc.positions, expected);
  let best = -1;
  for (let r = Math.max(0, near - 64); r < Math.min(doc.positions.length, near + 64); ++r) {
    if (doc.kinds[r] !== was.kind || !sameSpan(doc, r, was.span)) continue;
    if (best < 0 || Math.abs(doc.positions[r] - expected) < Math.abs(doc.positions[best] - expected)) best = r;
  }
  if (best < 0) return;
  state.selection = best;
  views.forEach((view, k) => view.view.scrollTo(rowOfRecord(view, best) * view.view.rowHeight - was.offsets[k]));
  select(best, { follow: true, announce: false });
}

function sameSpan(doc, r, span) {
  const start = doc.starts[r];
  if (doc.positions[r] + 1 - start !== span.length) return false;
  for (let i = 0; i < span.length; ++i) if (doc.text[start + i] !== span[i]) return false;
  return true;
}

// After a short pause, the lexeme under the caret in the box is selected and shown, when
// the caret moves: typing keeps the place instead.
const movesCaret = (event) => event.type !== 'keyup' || /^(Arrow|Home|End|Page)/.test(event.key);
function followCaret(event) {
  if (!movesCaret(event)) return;
  clearTimeout(state.caretTimer);
  state.caretTimer = setTimeout(() => {
    const box = $('typed');
    if (!listed() || !state.job.typed || state.job.typedValue !== box.value) return;
    const offset = new TextEncoder().encode(box.value.slice(0, box.selectionStart)).length;
    const { positions } = state.job.doc;
    let index = documentView.recordHolding(offset);
    if (index < 0 || !shown(index)) {
      index = lowerBound(positions, offset);
      if (index < positions.length && !shown(index)) index = nextShown(index, 1);
    }
    if (index >= 0 && index < positions.length) select(index, { announce: false });
  }, 300);
}
for (const event of ['keyup', 'click']) $('typed').addEventListener(event, followCaret);

// ---- Where documents come from ------------------------------------------------------------------

$('file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) list(file, file.name);
  event.target.value = '';
});

const typedBytes = () => new TextEncoder().encode($('typed').value);
const listTyped = (name) => {
  const bytes = typedBytes();
  list(new Blob([bytes]), name, { typed: bytes });
};
$('typed').addEventListener('input', () => {
  if (state.replacingBox) return;
  clearTimeout(state.typingTimer);
  state.typingTimer = setTimeout(() => listTyped('typed text'), 250);
});

$('example').addEventListener('click', async () => {
  try {
    const response = await fetch('example.xml');
    if (!response.ok) throw new Error(response.statusText);
    replaceBoxText(await response.text());
    clearTimeout(state.typingTimer);
    listTyped('the example');
  } catch (error) {
    showProblem(`The example could not be loaded: ${error.message || error}.`,
                'Check that the page is still served, then try again.');
  }
});

const carriesFile = (event) => Array.from(event.dataTransfer.types).includes('Files');
addEventListener('dragenter', (event) => {
  if (!carriesFile(event)) return;
  ++state.dragDepth;
  $('drop').hidden = false;
});
addEventListener('dragleave', () => {
  if (--state.dragDepth <= 0) {
    state.dragDepth = 0;
    $('drop').hidden = true;
  }
});
addEventListener('dragover', (event) => {
  if (carriesFile(event)) event.preventDefault();
});
addEventListener('drop', (event) => {
  event.preventDefault();
  state.dragDepth = 0;
  $('drop').hidden = true;
  const file = event.dataTransfer.files[0];
  if (file) list(file, file.name);
});

// Lists the document in the address, if it holds one: in the box when its bytes are text.
function openFromAddress() {
  const linked = documentInAddress();
  if (!linked) return;
  if (linked.place) {
    const { name, record } = linked.place;
    state.wanted = linked.place;
    setHints(`Open ${name} to go to record ${number(record)}.`, '');
    return;
  }
  if (linked.damaged) {
    showProblem('The page\'s address holds a document it cannot read: the link is damaged or cut short.',
                'Ask for the link again, or open the file itself; the address is made anew for it.');
    return;
  }
  const { bytes } = linked;
  let text = null;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch { /* not text */ }
  const typed = text !== null && !text.includes('\r');
  if (typed) $('typed').value = text;
  const name = linked.name || (typed ? 'typed text' : 'the linked document');
  list(new Blob([bytes]), name, { typed: typed ? bytes : null });
}
addEventListener('hashchange', openFromAddress);
