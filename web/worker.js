// The Web Worker that runs one scan: the page posts it the picked File (and
// whether to read its LF line ends as CR LF), and the program (quorvel.js
// and quorvel.wasm) runs on it with the file's name as its one argument.
// The program's host posts the batches and the end
// (host/web/worker_link.js). One run a worker: the page ends the worker
// when the run is over or stopped, as a worker busy with a synchronous scan
// hears no message but while it waits for a read of the file.
'use strict';

// A failure inside the program surfaces as a rejected promise, which the
// page would never hear of.
self.addEventListener('unhandledrejection', function(event) {
  postMessage({type: 'failed', reason: String(event.reason)});
});

self.onmessage = function(event) {
  // What the page posts next: empty chunks for the output (worker_link.js),
  // made while the worker scans, their memory already taken from the
  // system there.
  self.onmessage = function(spare) {
    self.Module.spareChunks.push(new Uint8Array(spare.data.spare));
    self.Module.sparesHeard += 1;
  };
  const file = event.data.file;
  self.Module = {
    picked: file,
    spareChunks: [],
    sparesHeard: 0,
    lfAsCrLf: Boolean(event.data.lfAsCrLf),
    arguments: [file.name],
    // The program writes only through its host; nothing goes to a console.
    print: function() {},
    printErr: function() {},
    onAbort: function(what) {
      postMessage({type: 'failed', reason: String(what)});
    },
  };
  importScripts('quorvel.js');
};
