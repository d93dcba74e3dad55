// The JavaScript the web host calls (js_worker_link.cc), linked into the
// program. It runs in the Web Worker, where Module.picked is the File the
// user picked: reads are synchronous (FileReaderSync on a slice of it for
// each piece the host reads), the output is kept as Blob parts, not as one
// growing buffer, and batches go to the page with postMessage.
mergeInto(LibraryManager.library, {
  $quorvelOutput: [],

  quorvel_read_picked: function(offset, into, count) {
    var file = Module['picked'];
    if (offset >= file.size) return 0;
    var bytes;
    try {
      bytes = new FileReaderSync().readAsArrayBuffer(
          file.slice(offset, Math.min(file.size, offset + count)));
    } catch (e) {
      return -1;  // changed, moved or removed since it was picked
    }
    var n = bytes.byteLength;
    HEAPU8.set(new Uint8Array(bytes), into);
    // Let go of the slice at once, not when the collector comes: its memory
    // is outside the heap, which the collector would let grow to many
    // slices first.
    if (bytes.transfer) bytes.transfer(0);
    return n;
  },

  quorvel_add_output__deps: ['$quorvelOutput'],
  quorvel_add_output: function(bytes, count) {
    quorvelOutput.push(new Blob([HEAPU8.subarray(bytes, bytes + count)]));
  },

  quorvel_post_batch__deps: ['$quorvelOutput'],
  quorvel_post_batch: function(rows, length, row, column, bytesRead) {
    var screen = new TextDecoder('utf-16le').decode(
        HEAPU8.subarray(rows, rows + 2 * length));
    var output = new Blob(quorvelOutput);
    quorvelOutput.length = 0;
    postMessage({
      type: 'batch',
      output: output,
      screen: screen,
      row: row,
      column: column,
      read: bytesRead,
      size: Module['picked'].size
    });
  },

  quorvel_now_ms: function() {
    return performance.now();
  },

  quorvel_end_run: function(code) {
    postMessage({type: 'end', code: code});
  }
});
