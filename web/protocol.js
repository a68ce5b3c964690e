// The page's side of the worker protocol. A job is one document handed to a worker of its
// own, which splits it with the lexer module and then answers requests for its records.
// Each job's worker is started before its document comes, so that the module is loaded by
// then; it says first what the module's records are like.

let nextRequest = 1;

export class Job {
  // `onAnswer(job, answer)` hears what the worker says unasked: progress, done, failed,
  // saved. `onError(job, message)` hears that the worker could not start.
  constructor({ onAnswer, onError }) {
    this.worker = new Worker('worker.js', { type: 'module' });
    // what the page keeps of the job's document
    this.doc = null;           // its records as they come, then its text: see loading.js
    this.grown = null;         // the arrays that the records grow in while it lists
    this.name = '';
    this.size = 0;
    this.started = 0;          // when it was handed over, in ms
    this.typed = null;         // the bytes of the box's text, when it is that
    this.typedValue = null;    // and the box's text
    this.listedMessage = '';   // what the status line says once it is listed
    this.base = null;          // where its records stand in a large document: see views.js
    this.afterListed = null;   // what to do once it is listed
    this.answers = new Map();
    // the kinds' names and the lines of a record in the listing
    this.ready = new Promise((resolve) => { this.resolveReady = resolve; });
    this.worker.onmessage = (event) => {
      const answer = event.data;
      const resolve = answer.id !== undefined && this.answers.get(answer.id);
      if (resolve) {
        this.answers.delete(answer.id);
        resolve(answer);
      } else if (answer.type === 'ready') {
        this.resolveReady(answer);
      } else {
        onAnswer(this, answer);
      }
    };
    this.worker.onerror = (event) => onError(this, event.message);
  }

  // Hands the worker the document to split: a whole one, or a part of a large one that
  // starts at a '<' whose numbers are `first` and ends before one unless `atEnd`.
  split(blob, name, { first = undefined, atEnd = true } = {}) {
    this.name = name;
    this.blob = blob;
    this.size = blob.size;
    this.started = performance.now();
    this.worker.postMessage({ type: 'split', blob, first, atEnd });
  }

  // Sends `request` and resolves to the worker's answer to it.
  ask(request, transfer = []) {
    return new Promise((resolve) => {
      const id = nextRequest++;
      this.answers.set(id, resolve);
      this.worker.postMessage({ ...request, id }, transfer);
    });
  }

  // The listing of records [from, to), texts cut at `maxText` characters: its bytes, each
  // record's printed length, and each record's line and column (`numbers`, two a record).
  listing(from, to, maxText) {
    return this.ask({ type: 'listing', from, to, maxText });
  }

  // The records whose printed text holds `query`, in any case, in order (`found`), and
  // where the first match of each stands in the document (`hits`: first byte and length,
  // or -1 and 0 where the record's text is not the document's own characters).
  find(query) {
    return this.ask({ type: 'find', query: new TextEncoder().encode(query) });
  }

  // The first byte of each row of the document view, its lines wrapped at `columns`
  // characters, and the text's length after the last.
  async wrap(columns) {
    return (await this.ask({ type: 'wrap', columns })).rows;
  }

  // The text of record `index`: its first `most` bytes, and its whole length.
  text(index, most) {
    return this.ask({ type: 'text', index, most });
  }

  // Hands the worker `port`, through which it sends the records of the kinds in `kinds` (a
  // bit a kind), as the listing or as JSON Lines (`json`), a piece at a time.
  save(port, { json = false, kinds = ~0 } = {}) {
    this.worker.postMessage({ type: 'save', port, json, kinds }, [port]);
  }

  // The same for a large document, whose parts (`stretches` of `file`: { from, to, atEnd,
  // first }) the worker lists in turn.
  saveStretches(port, file, stretches, { json = false, kinds = ~0 } = {}) {
    this.worker.postMessage({ type: 'saveStretches', port, file, stretches, json, kinds }, [port]);
  }

  terminate() {
    this.worker.terminate();
  }
}
