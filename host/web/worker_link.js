// The JavaScript the web host calls (web_start.cc), linked into the program
// and run in the Web Worker, where Module.picked is the File the user
// picked; batches of the output and the screen go to the page by postMessage.
//
// The program waits (Asyncify, see web/web_page.cmake) for each of the
// browser's asynchronous reads, through one stream of the file that fills
// one buffer of this worker's over and over, each part copied into the
// program's piece. FileReaderSync would give a new buffer for every piece,
// freed only at a garbage collection, which a worker busy in the scan gets
// to so seldom that a 1 GiB capture took 1 GiB of memory.
//
// A stream already open reads on after the file has changed or gone: the
// browser refuses only a read begun since. So a read begun now and then,
// and at the end, tells whether the file is still as it was picked, and a
// stream that ends before the file's end is a file cut short.
//
// With Module.lfAsCrLf set, every LF that does not follow a CR is read as a
// CR: the program then frames lines as if each had CR LF, and the offsets
// stay the file's.
mergeInto(LibraryManager.library, {
  // The output goes to the page in chunks that are filled in place and
  // transferred to it, never copied: each one as soon as it is full, and
  // the last one of a batch, cut to its bytes, just before the batch, so
  // that the page can keep the output up to the screen it shows. The page
  // makes them into one Blob only when the user reaches for "Save output":
  // a Blob copies every byte into fresh memory, in the worker and in the
  // browser's Blob storage, which cost a scan of the 20 M records about as
  // much as the scan itself. `chunk` holds `filled` bytes; beside it, the 4
  // bytes before each CR of the output, by which the page lists the reports
  // without reading the output back, and how many of them there are. (The
  // arrays are made at the first use: a library's values are written into
  // the program as text.)
  $quorvelOutput: {chunk: null, filled: 0, before: null, beforeCount: 0},
  $QUORVEL_CHUNK_SIZE: 4 * 1024 * 1024,

  // An empty chunk: one the page has sent (worker.js), whose memory it has
  // already taken from the system, where the copy into a fresh one would
  // fault in every page of it; or a fresh one, and short of memory for a
  // whole one, half of one, and so on down to 512 bytes, before the run
  // fails.
  $quorvelNewChunk__deps: ['$QUORVEL_CHUNK_SIZE'],
  $quorvelNewChunk: function() {
    var spare = Module['spareChunks'];
    if (spare && spare.length > 0) return spare.pop();
    for (var size = QUORVEL_CHUNK_SIZE; ; size /= 2) {
      try {
        return new Uint8Array(size);
      } catch (e) {
        if (size <= 512) throw e;
      }
    }
  },

  // The bytes of the chunk, sent to the page.
  $quorvelSendChunk__deps: ['$quorvelOutput'],
  $quorvelSendChunk: function() {
    var output = quorvelOutput;
    if (output.filled === 0) return;
    var whole = output.chunk.buffer;
    var full = output.filled === whole.byteLength;
    var bytes;
    if (full) {
      bytes = whole;
      output.chunk = null;
    } else if (typeof whole.transfer === 'function') {
      // The rest of the chunk given back, its bytes kept where they are
      // where the browser can.
      bytes = whole.transfer(output.filled);
      output.chunk = null;
    } else {
      bytes = whole.slice(0, output.filled);  // and the chunk used again
    }
    output.filled = 0;
    // A full chunk asks the page for an empty one like it, with how many
    // the worker has had and has left, so that the page sends no more than
    // it needs.
    postMessage({type: 'output', bytes: bytes, full: full,
                 sparesHeard: Module['sparesHeard'], sparesLeft: Module['spareChunks'].length},
                [bytes]);
  },

  // The reader of the stream the last read came from and the offset its
  // next byte has; the buffer it reads into, handed back and forth; when
  // the file was last found as it was picked; whether a read has failed;
  // the file's byte before the offset lastAt, where the next read goes on.
  $quorvelSource: {reader: null, at: -1, room: null, checkedAt: 0, failed: false,
                   last: -1, lastAt: 0},
  $QUORVEL_ROOM_SIZE: 1024 * 1024,
  $QUORVEL_CHECK_INTERVAL_MS: 250,

  // Reads the LFs of `bytes` not after a CR as CRs, last first so the byte
  // before each is the file's; `before` is the file's byte before, or -1.
  $quorvelLfAsCr: function(bytes, before) {
    var at = bytes.lastIndexOf(10);
    while (at >= 0) {
      if ((at === 0 ? before : bytes[at - 1]) !== 13) bytes[at] = 13;
      // A negative start would count from the end.
      at = at === 0 ? -1 : bytes.lastIndexOf(10, at - 1);
    }
  },

  quorvel_read_picked__deps: ['$quorvelSource', '$QUORVEL_CHECK_INTERVAL_MS',
                              '$quorvelLfAsCr', '$quorvelReadAt'],
  quorvel_read_picked: function(offset, into, count) {
    return Asyncify.handleAsync(async function() {
      var file = Module['picked'];
      var source = quorvelSource;
      try {
        var due = performance.now() - source.checkedAt >= QUORVEL_CHECK_INTERVAL_MS;
        if (offset >= file.size || due) {
          // Throws when the file has changed or gone since it was picked.
          await file.slice(0, 1).arrayBuffer();
          source.checkedAt = performance.now();
        }
        if (offset >= file.size) return 0;
        // The program has taken in the file up to the piece it asks for:
        // the page's progress bar.
        postMessage({type: 'reading', offset: offset});
        var n = await quorvelReadAt(file, offset, into, count);
        if (Module['lfAsCrLf']) {
          var before = -1;
          if (source.lastAt === offset) {
            before = source.last;
          } else if (offset > 0) {
            var byte = await file.slice(offset - 1, offset).arrayBuffer();
            before = new Uint8Array(byte)[0];
          }
          var read = HEAPU8.subarray(into, into + n);
          source.last = n > 0 ? read[n - 1] : before;
          source.lastAt = offset + n;
          quorvelLfAsCr(read, before);
        }
        return n;
      } catch (e) {
        source.reader = null;
        source.failed = true;
        return -1;
      }
    });
  },

  // Reads `count` bytes from `offset` into the program's memory at `into`,
  // or fewer at the file's end; throws when the browser refuses.
  $quorvelReadAt__deps: ['$quorvelSource', '$QUORVEL_ROOM_SIZE'],
  $quorvelReadAt: async function(file, offset, into, count) {
    var source = quorvelSource;
    if (source.reader === null || source.at !== offset) {
      if (source.reader !== null) source.reader.cancel();
      source.reader = null;
      var stream = file.slice(offset).stream();
      try {
        source.reader = stream.getReader({mode: 'byob'});
      } catch (e) {
        // A browser whose file streams give their own buffers: a slice a
        // piece, freed once the collector comes.
        stream.cancel();
        var bytes = await file.slice(offset, offset + count).arrayBuffer();
        HEAPU8.set(new Uint8Array(bytes), into);
        return bytes.byteLength;
      }
      source.at = offset;
    }
    // Short of memory for the whole room, half of it, and so on down to
    // 512 bytes, before the read fails.
    for (var size = QUORVEL_ROOM_SIZE; source.room === null; size /= 2) {
      try {
        source.room = new ArrayBuffer(size);
      } catch (e) {
        if (size <= 512) throw e;
      }
    }
    var n = 0;
    while (n < count) {
      var got = await source.reader.read(new Uint8Array(
          source.room, 0, Math.min(count - n, source.room.byteLength)));
      if (got.done) {
        if (source.at + n < file.size) throw new Error('the file is shorter now');
        break;
      }
      source.room = got.value.buffer;
      HEAPU8.set(got.value, into + n);
      n += got.value.byteLength;
    }
    source.at += n;
    return n;
  },

  quorvel_add_output__deps: ['$quorvelOutput', '$quorvelNewChunk', '$quorvelSendChunk'],
  quorvel_add_output: function(bytes, count) {
    var output = quorvelOutput;
    while (count > 0) {
      if (output.chunk === null) output.chunk = quorvelNewChunk();
      var n = Math.min(count, output.chunk.length - output.filled);
      output.chunk.set(HEAPU8.subarray(bytes, bytes + n), output.filled);
      output.filled += n;
      bytes += n;
      count -= n;
      if (output.filled === output.chunk.length) quorvelSendChunk();
    }
  },

  quorvel_add_before_carriage_returns__deps: ['$quorvelOutput'],
  quorvel_add_before_carriage_returns: function(bytes, count) {
    var output = quorvelOutput;
    if (output.before === null) output.before = new Uint8Array(64 * 1024);
    if (output.beforeCount + count > output.before.length) {
      var size = output.before.length;
      while (output.beforeCount + count > size) size *= 2;
      var more = new Uint8Array(size);
      more.set(output.before.subarray(0, output.beforeCount));
      output.before = more;
    }
    output.before.set(HEAPU8.subarray(bytes, bytes + count), output.beforeCount);
    output.beforeCount += count;
  },

  quorvel_post_batch__deps: ['$quorvelOutput', '$quorvelSendChunk'],
  quorvel_post_batch: function(rows, length, row, column, bytesRead, linesTaken) {
    var screen = new TextDecoder('utf-16le').decode(
        HEAPU8.subarray(rows, rows + 2 * length));
    quorvelSendChunk();
    var before = quorvelOutput.before === null ? new Uint8Array(0) :
                 quorvelOutput.before.slice(0, quorvelOutput.beforeCount);
    quorvelOutput.beforeCount = 0;
    postMessage({
      type: 'batch',
      beforeCarriageReturns: before,
      screen: screen,
      row: row,
      column: column,
      read: bytesRead,
      size: Module['picked'].size,
      // How many lines the scan took many at a time: for the page's tests.
      linesTaken: linesTaken
    });
  },

  quorvel_now_ms: function() {
    return performance.now();
  },

  // The program stops here for good: it sleeps until the page, told of the
  // end and whether a read of the file failed before it, ends the worker.
  quorvel_end_run__deps: ['$quorvelSource'],
  quorvel_end_run: function(code) {
    postMessage({type: 'end', code: code, readFailed: quorvelSource.failed});
    Asyncify.handleSleep(function() {});
  }
});
