// The JavaScript the web host calls (js_worker_link.cc), linked into the
// program. It runs in the Web Worker, where Module.picked is the File the
// user picked: reads are synchronous (FileReaderSync on slices of it), the
// output is kept as Blob parts, not as one growing buffer, and batches go
// to the page with postMessage.
mergeInto(LibraryManager.library, {
  // A slice of the picked file at hand, so that the host's pieces cost one
  // read of the browser's per slice, not one each.
  $quorvelSlice: {start: 0, bytes: null},
  $quorvelOutput: [],

  quorvel_read_picked__deps: ['$quorvelSlice'],
  quorvel_read_picked: function(offset, into, count) {
    var file = Module['picked'];
    var SLICE = 8 * 1024 * 1024;
    if (offset >= file.size) return 0;
    var wanted = Math.min(count, file.size - offset);
    var slice = quorvelSlice;
    if (slice.bytes === null || offset < slice.start ||
        offset + wanted > slice.start + slice.bytes.length) {
      // The slice before goes at once, not when the collector comes: its
      // memory is outside the heap, which the collector would let grow to
      // many slices first.
      if (slice.bytes !== null && slice.bytes.buffer.transfer) {
        slice.bytes.buffer.transfer(0);
      }
      try {
        var end = Math.min(file.size, offset + Math.max(count, SLICE));
        slice.bytes = new Uint8Array(
            new FileReaderSync().readAsArrayBuffer(file.slice(offset, end)));
        slice.start = offset;
      } catch (e) {
        // Changed, moved or removed since it was picked.
        slice.bytes = null;
        return -1;
      }
    }
    var from = offset - slice.start;
    var n = Math.min(wanted, slice.bytes.length - from);
    HEAPU8.set(slice.bytes.subarray(from, from + n), into);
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
