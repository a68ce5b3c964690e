// Finding records by their text, and going to a record, a line or a position.
import { $, state } from './state.js';
import { lowerBound, number } from './text.js';
import { documentView, hasDocument, recordsView } from './panes.js';
import { onKindsChanged, onSelect, select, shown, syncLegend, updateRows } from './navigation.js';
import { findInParts, goToInParts } from './parts.js';

// Finds the records whose text holds the box's text; resolves when the views show them.
export async function runFind() {
  const query = $('find').value;
  const { job } = state;
  const asked = ++state.finding;
  if (!query || !hasDocument()) {
    Object.assign(state, { found: null, foundList: null, foundHits: null, foundShown: null, foundQuery: '' });
    $('found').textContent = '';
    if (hasDocument()) documentView.view.redraw();
    if (hasDocument()) recordsView().view.redraw();
    return;
  }
  const { found, hits } = await job.find(query);
  if (asked !== state.finding || job !== state.job) return;
  const flags = new Uint8Array(job.doc.positions.length);
  for (const index of found) flags[index] = 1;
  Object.assign(state, { found: flags, foundList: found, foundHits: hits, foundQuery: query });
  keepFoundShown();
  describeFound();
  documentView.view.redraw();
  recordsView().view.redraw();
}

// The records found of the kinds shown, worked out once for each search and each change of
// the kinds: a step then takes no longer with millions of matches than with a few.
function keepFoundShown() {
  const list = state.foundList;
  state.foundShown = !list || state.hidden.size === 0 ? list : list.filter((index) => shown(index));
}

// "3 of 12": the selected record among the records found of the kinds shown.
function describeFound() {
  const list = state.foundShown;
  if (!list) return;
  const at = lowerBound(list, state.selection);
  const count = list.length;
  $('found').textContent = count === 0 ? 'no match'
    : list[at] === state.selection ? `${number(at + 1)} of ${number(count)}`
      : `${number(count)} match${count === 1 ? '' : 'es'}`;
}
onSelect(describeFound);
onKindsChanged(() => {
  keepFoundShown();
  describeFound();
});

// Selects the next (step 1) or previous (step -1) record found, of a shown kind.
async function findStep(step) {
  if (!hasDocument() || !$('find').value) return;
  if (state.foundQuery !== $('find').value) {
    clearTimeout(state.findTimer);
    await runFind();
  }
  const list = state.foundShown;
  if (!list) return;
  const from = state.selection;
  let i = step > 0 ? lowerBound(list, from + 1) : lowerBound(list, from) - 1;
  // past the part's last match (or before its first), a large document's other parts
  if ((i >= list.length || i < 0) && findInParts($('find').value, step)) return;
  if (list.length === 0) return;
  if (i >= list.length) i = 0;
  if (i < 0) i = list.length - 1;
  select(list[i], { reveal: 'records' });
  documentView.view.reveal(documentView.rowOf(state.job.doc.positions[list[i]]));
}

$('find').addEventListener('input', () => {
  clearTimeout(state.findTimer);
  // the count of the last search is no count of this one
  $('found').textContent = $('find').value && hasDocument() ? 'finding…' : '';
  state.findTimer = setTimeout(runFind, 200);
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
  // "/" goes to the find box from anywhere but a place where one types
  const typing = event.target.closest && event.target.closest('input, textarea, select, [contenteditable]');
  if (event.key === '/' && !typing && !event.ctrlKey && !event.metaKey && !event.altKey && !$('find').disabled) {
    event.preventDefault();
    $('find').focus();
    $('find').select();
  }
});

// ---- Go to ----------------------------------------------------------------------------------

// The record a go-to number names: a record's number, the first record completed on a
// line, or the lexeme whose span holds a position (else the first completed after it).
// `value` counts in the records and text the job holds, and `shift` more in the document.
function recordFor(what, value, shift = 0) {
  const said = (n) => number(n + shift);
  const { positions, lineStarts, text } = state.job.doc;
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
      return [-1, `No lexeme is completed on line ${said(value)}.`];
    }
    return [index, ''];
  }
  if (value >= text.length) return [-1, `There are positions 0 to ${number(text.length - 1)}.`];
  const index = documentView.recordHolding(value);
  if (index >= 0) return [index, ''];
  const after = lowerBound(positions, value);
  if (after < count) return [after, `No lexeme holds position ${said(value)}: the next one after it.`];
  return [-1, `No lexeme holds position ${said(value)} or comes after it.`];
}

$('gotoForm').addEventListener('submit', (event) => {
  event.preventDefault();
  if (!hasDocument()) return;
  const raw = $('goto').value.replace(/[\s,]/g, '');
  if (!/^\d+$/.test(raw)) {
    $('gotoNote').textContent = 'Type a whole number.';
    return;
  }
  const what = $('gotoWhat').value;
  let value = Number(raw);
  if (state.large) {
    const inPart = goToInParts(what, value);
    if (inPart.value === undefined) {
      $('gotoNote').textContent = inPart.note;
      return;
    }
    value = inPart.value;
  }
  const [index, note] = recordFor(what, value, Number(raw) - value);
  $('gotoNote').textContent = note;
  if (index < 0) return;
  if (!shown(index)) {
    state.hidden.delete(state.job.doc.kinds[index]);
    syncLegend();
    updateRows();
    keepFoundShown();
  }
  select(index, { reveal: 'records' });
  documentView.view.reveal(documentView.rowOf(state.job.doc.positions[index]));
});
