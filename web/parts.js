// A large document, shown a part at a time. Its index (pieces.js) grows in the background
// while its first part shows; each part is a few pieces in a row, which a job of its own
// lists from their bytes, starting at their numbers, so that every view of the part
// shows the numbers of the whole document. Go to reaches any record, line or position of
// what is indexed, the arrows go on into the next part, and both saves list every part in
// turn.
import { $, state } from './state.js';
import { DocumentIndex } from './pieces.js';
import { number, sizeText } from './text.js';
import { hideProblem, replaceBoxText, setHints, setState, showProblem } from './panes.js';
import { baseOf, recordNumber } from './views.js';
import { onBeyondPart, onSelect } from './navigation.js';
import { rememberPlace } from './address.js';
import { Job } from './protocol.js';

// Sizes, which the tests set smaller in the page's query ("?whole=…&piece=…&part=…").
const settings = new URLSearchParams(location.search);
const setting = (name, fallback) => Number(settings.get(name)) || fallback;
export const largeFrom = setting('whole', 128 << 20);  // bytes: a larger document shows in parts
const workers = setting('workers', Math.max(1, Math.min(16, navigator.hardwareConcurrency || 4)));
// the workers of a find through the parts: each holds a part's records while it looks
const searchers = Math.min(4, workers);

// The bytes of a piece and of a part: a part's text and records, some eight times its
// size for the densest documents, fit in the memory the lexer module can have with room
// to spare.
function sizes() {
  const partSize = Math.min(setting('part', 16 << 20), Math.floor(state.info.maxMemory / 32));
  return { pieceSize: Math.min(setting('piece', 2 << 20), partSize), partSize };
}

// What loading.js lends: the first job to list a part in, the views emptied, the address.
let hooks = null;
export const lendHooks = (given) => { hooks = given; };

// Opens `file` in parts: its index starts at once, and its first part shows as soon as
// that part's pieces are counted.
export function openLarge(file, name) {
  stopLarge();
  hooks.dropJob();
  hooks.clearViews();
  hideProblem();
  setHints('', '');
  replaceBoxText('');
  const large = { file, name, started: performance.now(), part: -1, reported: 0, stopped: false };
  state.large = large;
  const { pieceSize, partSize } = sizes();
  large.index = new DocumentIndex(file, {
    kinds: state.info.kinds.length,
    pieceSize,
    piecesPerPart: Math.max(1, Math.round(partSize / pieceSize)),
    workers,
    onGrown: () => grown(large),
    onFailed: (index, message) => {
      if (large !== state.large) return;
      showProblem(`${name} cannot be read: ${message}`,
                  'Check that the file is still there and can be read, then open it again.');
      large.stopped = true;
      // what is indexed stays shown, if a part of it is
      if (large.part >= 0) {
        describeLarge(large);
        return;
      }
      stopLarge();
      setState('failed', 'Not listed.');
    },
  });
  $('progress').value = 0;
  setState('working', `Indexing ${name}… 0 %`);
  hooks.remember(file, name);
}

// Ends the large document's index, if one is growing.
export function stopLarge() {
  if (state.large) state.large.index.stop();
  if (state.searching) for (const job of state.searching.jobs) job.terminate();
  state.searching = null;
  state.large = null;
  $('parts').hidden = true;
}

function grown(large) {
  if (large !== state.large) return;
  const { index } = large;
  if (large.part < 0 && index.partCount > 0) showPart(0);
  // the place the address named, once it is indexed
  const { wanted } = state;
  if (wanted && wanted.name === large.name && wanted.size === large.file.size && large.part >= 0
      && index.covered.records >= wanted.record) {
    state.wanted = null;
    hooks.goTo('record', wanted.record);
  }
  const now = performance.now();
  if (!index.done && now - large.reported < 100) return;
  large.reported = now;
  describeLarge(large);
  describeParts();
  hooks.showCounts(index.counts);
  if (index.done) hooks.redraw();
}

// The status line: how far the index is, or what it found once the part shown is listed.
export function describeLarge(large = state.large) {
  const { index, name, file } = large;
  const records = `${number(index.records)} lexeme${index.records === 1 ? '' : 's'}`;
  const { job } = state;
  if (state.searching) return;
  if (!job || !job.base || !job.doc || job.doc.partial) {
    if (index.done) setState('working', `Listing ${name}, part ${number(large.part + 1)}…`);
    else if (!large.stopped) describeIndex(large, records);
    return;
  }
  if (index.done) {
    large.seconds ||= ((performance.now() - large.started) / 1000).toFixed(2);
    large.listedMessage = `${name}: ${sizeText(file.size)}, ${records}, indexed in ${large.seconds} s.`;
    setState('done', large.listedMessage);
    return;
  }
  const done = Math.floor(100 * index.indexed / file.size);
  if (large.stopped) {
    large.listedMessage = `Indexing of ${name} stopped at ${done} %: the first ${records} can be shown.`;
    setState('cancelled', large.listedMessage);
    return;
  }
  describeIndex(large, records);
}

function describeIndex(large, records) {
  const done = Math.floor(100 * large.index.indexed / large.file.size);
  $('progress').value = done;
  setState('working', `Indexing ${large.name}… ${done} %, ${records} so far`);
}

// Cancel stops the index: the parts indexed so far stay.
export function cancelLarge() {
  const { large } = state;
  if (!large || large.index.done || large.stopped) return false;
  large.index.stop();
  large.stopped = true;
  describeLarge(large);
  describeParts();
  return true;
}

// Lists part `p` in a job of its own; `then(job)` runs once it is listed.
export function showPart(p, then = null) {
  const { large } = state;
  const part = large.index.part(p);
  large.part = p;
  const job = hooks.newJob();
  job.base = { record: part.firstRecord, position: part.first.position, line: part.first.line };
  job.afterListed = then;
  job.split(large.file.slice(part.from, part.to), large.name, { first: part.first, atEnd: part.atEnd });
  describeParts();
  return job;
}

// The part shown, and the buttons to the parts beside it.
function describeParts() {
  const { large } = state;
  if (!large || large.part < 0) return;
  const { index, part: p } = large;
  const part = index.part(p);
  const count = index.partCount;
  const of = index.done ? `${number(count)}` : `at least ${number(count)}`;
  const last = part.firstRecord + part.records;
  $('parts').hidden = false;
  $('partNote').textContent = `Part ${number(p + 1)} of ${of}: records ${number(part.firstRecord + 1)} to `
    + `${number(last)}, bytes ${part.from === 0 ? 0 : sizeText(part.from)} to ${sizeText(part.to)}`;
  $('earlierPart').disabled = p === 0;
  $('laterPart').disabled = p + 1 >= count;
}

// Goes on into the part before (step -1) or after (step 1), selecting its last or first
// record; returns whether there is one.
export function stepPart(step) {
  const { large } = state;
  if (!large || large.part < 0) return false;
  const p = large.part + step;
  if (p < 0 || p >= large.index.partCount) return false;
  showPart(p, (job) => hooks.select(step > 0 ? 0 : job.doc.positions.length - 1));
  return true;
}
onBeyondPart(stepPart);
// the address keeps the place: a link to it goes there once the same file is opened
onSelect(() => {
  const { large } = state;
  if (large && state.selection >= 0) rememberPlace(large.name, large.file.size, recordNumber(state, state.selection));
});
$('earlierPart').addEventListener('click', () => stepPart(-1));
$('laterPart').addEventListener('click', () => stepPart(1));

// Go to in a large document: a record, line or position of another part lists that part
// and goes there; returns what to go to in the part shown ({ value }), or a note.
export function goToInParts(what, value) {
  const { large } = state;
  const { index } = large;
  const base = baseOf(state.job && state.job.doc);
  const { records, numbers, all } = index.covered;
  const known = { record: records, line: numbers.line + (all ? 0 : 1), position: numbers.position }[what];
  if (what === 'record' ? value < 1 || value > known : value >= known) {
    const names = { record: 'records 1', line: 'lines 0', position: 'positions 0' };
    const upTo = what === 'record' ? known : known - 1;
    return {
      note: all ? `There are ${names[what]} to ${number(upTo)}.`
        : `Indexed so far: ${names[what]} to ${number(upTo)}; the rest is not indexed yet.`,
    };
  }
  const p = what === 'record' ? index.partOfRecord(value - 1)
    : what === 'line' ? index.partOfLine(value) : index.partOfPosition(value);
  const local = { record: value - base.record, line: value - base.line, position: value - base.position }[what];
  if (p === large.part && state.job && state.job.doc && !state.job.doc.partial) return { value: local };
  showPart(p, () => hooks.goTo(what, value));
  return { note: `Listing part ${number(p + 1)}…` };
}

// ---- Find past the part shown ---------------------------------------------------------------

// Finds `query` in the parts after the one shown (step 1) or before it (step -1), each part
// in one of a few workers of their own, in order, with its progress and Cancel; the
// nearest part that holds a match of a kind shown is shown, its match selected, once every
// part between holds none. Returns whether there are parts to look in.
export function findInParts(query, step) {
  const { large } = state;
  if (!large || large.part < 0 || state.searching) return Boolean(state.searching);
  const stretches = [];
  for (let p = large.part + step; p >= 0 && p < large.index.partCount; p += step) {
    const { from, to, first, atEnd } = large.index.part(p);
    stretches.push({ p, from, to, first, atEnd });
  }
  if (stretches.length === 0) return false;
  let kinds = 0;
  state.info.kinds.forEach((_, kind) => { if (!state.hidden.has(kind)) kinds |= 1 << kind; });
  const where = step > 0 ? 'after' : 'before';
  const said = (done) => setState('working',
    `Finding “${query}” in the parts ${where} part ${number(large.part + 1)}… ${done} %`);
  const bytes = new TextEncoder().encode(query);
  const search = { jobs: [], answers: new Array(stretches.length).fill(null), handed: 0, settled: 0 };
  // each worker looks in one part at a time, the nearest not handed yet
  const hand = (job) => {
    if (search.handed >= stretches.length) return;
    job.k = search.handed++;
    job.worker.postMessage({ type: 'findStretches', file: large.file, stretches: [stretches[job.k]], query: bytes, kinds, step });
  };
  const settle = () => {
    while (search.settled < stretches.length && search.answers[search.settled]?.p === -1) ++search.settled;
    const answer = search.answers[search.settled];
    if (search.settled < stretches.length && !answer) {
      const done = Math.floor(100 * search.settled / stretches.length);
      $('progress').value = done;
      said(done);
      return;
    }
    endSearch();
    if (answer && answer.failed) $('found').textContent = 'the search failed';
    else if (answer) showPart(answer.p, () => hooks.select(answer.index));
    else $('found').textContent = `no match ${where} this part`;
  };
  for (let w = 0; w < Math.min(searchers, stretches.length); ++w) {
    const job = new Job({
      onAnswer: (from, answer) => {
        if (state.searching !== search) return;
        if (answer.type !== 'foundIn' && answer.type !== 'failed') return;
        search.answers[from.k] = answer.type === 'failed' ? { failed: true } : { p: answer.p >= 0 ? answer.p : -1, index: answer.index };
        hand(from);
        settle();
      },
      onError: () => endSearch(),
    });
    search.jobs.push(job);
    hand(job);
  }
  state.searching = search;
  $('progress').value = 0;
  said(0);
  return true;
}

function endSearch() {
  if (!state.searching) return;
  for (const job of state.searching.jobs) job.terminate();
  state.searching = null;
  if (state.large) describeLarge();
}

// Cancel stops a search through the parts: the part shown stays.
export function cancelSearch() {
  if (!state.searching) return false;
  endSearch();
  $('found').textContent = 'search cancelled';
  return true;
}
