// The page: hands each document to a worker that splits it with the lexer module, then
// shows the document, each lexeme shaded, beside its records, as a listing or a table.
// The modules run one way: this one starts the others; loading.js lists documents through
// protocol.js, whose worker loads the lexer module; navigation.js, find.js, saving.js and
// address.js do what their names say; panes.js holds the views of views.js; state.js holds
// the page's state.
import { state } from './state.js';
import { documentView, listingView, tableView, waitingHints } from './panes.js';
import { clearViews, startSpare } from './loading.js';

clearViews();
waitingHints();
startSpare();
// for the tests: the state and the views, which they read
globalThis.xmllexPage = { state, documentView, listingView, tableView };
