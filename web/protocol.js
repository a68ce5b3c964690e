// The page's side of the worker protocol: a job is one document handed to a worker of its
// own, which splits it with the lexer module and then answers requests for its records.

let nextRequest = 1;

export class Job {
  // `onAnswer(job, answer)` hears what the worker says unasked: progress, done, failed,
  // saved. `onError(job, message)` hears that the worker could not start.
  constructor(blob, name, { onAnswer, onError }) {
    this.worker = new Worker('worker.js');
    this.name = name;
    this.size = blob.size;
    this.started = performance.now();
    this.doc = null;
    this.answers = new Map();
    this.worker.onmessage = (event) => {
      const answer = event.data;
      const resolve = answer.id !== undefined && this.answers.get(answer.id);
      if (resolve) {
        this.answers.delete(answer.id);
        resolve(answer);
      } else {
        onAnswer(this, answer);
      }
    };
    this.worker.onerror = (event) => onError(this, event.message);
    this.worker.postMessage({ type: 'split', blob });
  }

  // Sends `request` and resolves to the worker's answer to it.
  ask(request) {
    return new Promise((resolve) => {
      const id = nextRequest++;
      this.answers.set(id, resolve);
      this.worker.postMessage({ ...request, id });
    });
  }

  // The listing of records [from, to), texts cut at `maxText` characters: its bytes and
  // each record's printed length.
  listing(from, to, maxText) {
    return this.ask({ type: 'listing', from, to, maxText });
  }

  // Hands the worker `port`, through which it sends the whole listing a piece at a time.
  save(port) {
    this.worker.postMessage({ type: 'save', port }, [port]);
  }

  terminate() {
    this.worker.terminate();
  }
}
