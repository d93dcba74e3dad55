// The JavaScript the web host calls (js_worker_link.cc), linked into the
// program. It runs in the Web Worker, where Module.picked is the File the
// user picked. The output is kept as Blob parts, not as one growing
// buffer, and batches go to the page with postMessage.
//
// The file is read with the browser's asynchronous reads, the program
// waiting for each (Asyncify, see web/web_page.cmake), through one stream
// of the file that fills one buffer of this worker's over and over, each
// part copied into the program's piece. A synchronous read (FileReaderSync)
// would give a new buffer for every piece, which the browser frees only at
// a garbage collection: a worker busy in the scan gets to one so seldom
// that a 1 GiB capture took 1 GiB of memory.
mergeInto(LibraryManager.library, {
  $quorvelOutput: [],

  // The reader of the stream the last read came from and the offset its
  // next byte has; the buffer it reads into, handed back and forth.
  $quorvelSource: {reader: null, at: -1, room: null},
  $QUORVEL_ROOM_SIZE: 1024 * 1024,

  quorvel_read_picked__deps: ['$quorvelSource', '$QUORVEL_ROOM_SIZE'],
  quorvel_read_picked: function(offset, into, count) {
    return Asyncify.handleAsync(async function() {
      var file = Module['picked'];
      if (offset >= file.size) return 0;
      var source = quorvelSource;
      try {
        if (source.reader === null || source.at !== offset) {
          if (source.reader !== null) source.reader.cancel();
          source.reader = null;
          var stream = file.slice(offset).stream();
          try {
            source.reader = stream.getReader({mode: 'byob'});
          } catch (e) {
            // A browser whose file streams give their own buffers: a slice
            // a piece, freed once the collector comes.
            stream.cancel();
            var bytes = await file.slice(offset, offset + count).arrayBuffer();
            HEAPU8.set(new Uint8Array(bytes), into);
            return bytes.byteLength;
          }
          source.at = offset;
        }
        if (source.room === null) source.room = new ArrayBuffer(QUORVEL_ROOM_SIZE);
        var n = 0;
        while (n < count) {
          var got = await source.reader.read(new Uint8Array(
              source.room, 0, Math.min(count - n, source.room.byteLength)));
          if (got.done) break;
          source.room = got.value.buffer;
          HEAPU8.set(got.value, into + n);
          n += got.value.byteLength;
        }
        source.at += n;
        return n;
      } catch (e) {
        source.reader = null;
        return -1;  // changed, moved or removed since it was picked
      }
    });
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

  // The program stops here for good: it sleeps until the page, told of the
  // end, ends the worker.
  quorvel_end_run: function(code) {
    postMessage({type: 'end', code: code});
    Asyncify.handleSleep(function() {});
  }
});
