// The page's views and what they say: the document, the records as a listing or a table,
// the tooltip on a lexeme, the status line, the problem box and the hints.
import { $, state } from './state.js';
import { DocumentView, ListingView, RecordStore, TableView, recordHtml } from './views.js';

export const store = new RecordStore(state, () => {
  documentView.view.redraw();
  recordsView().view.redraw();
  refreshTooltip();
});
export const documentView = new DocumentView($('document'), state);
export const listingView = new ListingView($('listing'), state, store);
export const tableView = new TableView($('table'), state, store);
export const recordsView = () => (state.tableShown ? tableView : listingView);

export const hasDocument = () => Boolean(state.job && state.job.doc);
// whether the document is wholly listed, its text there for the document view
export const listed = () => hasDocument() && !state.job.doc.partial;

// ---- The box ---------------------------------------------------------------------------------

// Puts `text` in the box as an edit of its own, which Ctrl+Z in the box undoes: what the
// box held comes back (and is listed). The box hears no input of it.
export function replaceBoxText(text) {
  const box = $('typed');
  if (box.value === text) return;
  const focused = document.activeElement;
  state.replacingBox = true;
  box.focus({ preventScroll: true });
  box.select();
  if (!document.execCommand(text ? 'insertText' : 'delete', false, text)) box.value = text;
  state.replacingBox = false;
  box.setSelectionRange(0, 0);
  if (focused && focused !== box) focused.focus({ preventScroll: true });
  else if (!focused) box.blur();
}

// ---- Status, problems and hints ---------------------------------------------------------

export function setState(name, message) {
  document.body.dataset.state = name;
  $('message').textContent = message;
  $('progress').hidden = name !== 'working';
  $('cancel').hidden = name !== 'working';
  // while a file lists, screen readers hold back the status's hundred steps for its end
  $('status').setAttribute('aria-busy', String(name === 'working'));
}

// A problem, said in one place: what went wrong and what to do.
export function showProblem(text, help) {
  $('problemText').textContent = text;
  $('problemHelp').textContent = help;
  $('problem').hidden = false;
}
export const hideProblem = () => { $('problem').hidden = true; };

export function setHints(documentHint, listingHint) {
  $('documentHint').textContent = documentHint;
  $('listingHint').textContent = listingHint;
}

export const waitingHints = () => setHints(
  'Open a file, drop one on the page, type above or try the example: the document shows '
    + 'here, each lexeme shaded and the character that completed it marked.',
  'The records show here, as the xmllex program lists them.');

// ---- The tooltip on the lexeme under the pointer -------------------------------------------

function refreshTooltip() {
  const tooltip = $('tooltip');
  const { hovered } = state;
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

export function hideTooltip() {
  state.hovered = null;
  $('tooltip').hidden = true;
}

$('document').addEventListener('mouseover', (event) => {
  const mark = event.target.closest('.mark') || event.target.closest('.lx');
  if (mark === state.hovered) return;
  state.hovered = mark;
  refreshTooltip();
});
$('document').addEventListener('mouseleave', hideTooltip);
$('document').addEventListener('scroll', hideTooltip);
