// The page's state, all of it, in one place. The modules of the page read and change it;
// nothing else holds what the page is doing.
export const state = {
  // the document
  job: null,        // the current document's job (protocol.js); its `doc` once records come
  spare: null,      // the job that the next document goes to, its module loading
  info: null,       // what the module's records are like: the kinds' names, a record's lines
  kept: null,       // what a re-list of typed text keeps: the selected lexeme, the views' scroll
  large: null,      // a large document shown a part at a time (parts.js): its file, index, part
  // what the views show
  selection: -1,    // the selected record, or -1
  hidden: new Set(),  // the kinds whose records are not shown
  rows: null,       // the records shown, rising (null: all of them)
  tableShown: false,  // the records as a table, not as the listing
  hovered: null,    // the lexeme under the pointer, which the tooltip tells
  textsOpened: 0,   // the full texts opened: a piece drawn late knows when its text is gone
  // find
  found: null,      // a flag a record: whether the search found it
  foundList: null,  // the records found, rising
  foundHits: null,  // where each one's first match stands in the document: first byte, length
  foundShown: null, // those of them of the kinds shown
  foundQuery: '',   // the search they were found for
  finding: 0,       // the searches started
  searching: null,  // a find through a large document's other parts, its workers (parts.js)
  // timers and counters of the input
  findTimer: 0,
  typingTimer: 0,
  caretTimer: 0,
  dragDepth: 0,
  replacingBox: false,  // whether the page itself is changing the box's text
  replaced: null,   // the file that typed text replaced: { blob, name }, which can be reopened
  addressed: '',    // the fragment of the address that the page set last
  wanted: null,     // the place in a large document that the address named: { name, size, record }
  saving: null,     // what is being saved ("the listing", "JSON Lines"), or null
};

export const $ = (id) => document.getElementById(id);
