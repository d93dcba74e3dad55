// The page: picks, takes a dropped (where there is a fine pointer to drag
// with), or fetches the example capture file, runs the scan on it in a Web
// Worker (worker.js), and draws what the worker posts: the screen (as
// text, never as markup), the cursor, how much of the file the program has
// taken in, and the list of reports with their count, at most once per
// animation frame. The output comes in chunks, kept up to the screen each
// batch brings, which "Save output" offers as one file once the run has
// ended, named as partial when the run did not reach the file's end; each
// batch brings the 4 bytes before each CR of its output too, the reports'
// sectors, so that the page never reads the output back, and "Save
// reports" offers their lines alone. Each file is made only when the user
// reaches for its link. A file with LF
// line ends but no CR gets a hint, and an offer to scan it with its LF
// read as CR LF; the file as it is stays what a pick scans.
//
// The body tells the state: data-state is "idle" until a file is picked,
// "running" while a scan runs and "done" once it has ended and its last
// screen and output are on the page, with data-outcome: "complete",
// "stopped" (by Stop), "read-failed" (the file could not be read to its
// end) or "failed" (the program could not run), and data-elapsed-ms, the
// time from the pick to the end; data-run counts the runs. The cursor's
// element gives its cell in data-row and data-column, from 0, as the PC's
// BIOS counts them. The report list draws only the rows in its view, so
// that a list of millions scrolls as one of ten.
'use strict';

(function() {
  const ROWS = 25;
  const COLUMNS = 80;
  const BLANK_SCREEN = Array(ROWS).fill(' '.repeat(COLUMNS)).join('\n');
  // The CR bytes of the banner block; each report adds one, as nothing
  // else the program writes holds a CR (a line's bytes never do), and the
  // report's sector is the 4 bytes before its CR.
  const BANNER_CARRIAGE_RETURNS = 3;
  const REPORT = 'Quorvel located in sector ';
  const SECTOR_SIZE = 4;
  // A report's line in "Save reports": the report, its sector and CR LF.
  const REPORT_LINE_SIZE = REPORT.length + SECTOR_SIZE + 2;
  // Rows of the report list drawn beyond its view, above and below.
  const LIST_SPARE_ROWS = 10;
  // The tallest the list's scrolled area is made: browsers cap an
  // element's height (Chromium at about 33 million px), so a longer list
  // scrolls through its rows in proportion.
  const LIST_MAX_HEIGHT = 8e6;
  // The most empty chunks for its output the worker is given ahead.
  const SPARE_CHUNKS = 2;
  // A frame for the progress bar alone once the program has taken in an
  // eighth of the file more, or PROGRESS_INTERVAL_MS after the bar was last
  // drawn: each frame costs the scan a millisecond or two of the processor
  // (more where the browser draws without a GPU), and the pieces of a fast
  // scan come faster than an eye follows a bar.
  const PROGRESS_STEPS = 8;
  const PROGRESS_INTERVAL_MS = 100;
  // How much of the file's start is looked at for its line ends.
  const SAMPLE_SIZE = 64 * 1024;
  // The most output kept in the page's own memory: past it, each chunk
  // goes into the browser's Blob storage, which can put it on disk but
  // copies every byte.
  const KEPT_IN_PAGE = 128 * 1024 * 1024;

  const body = document.body;
  const picker = document.getElementById('capture');
  const exampleButton = document.getElementById('example');
  const stopButton = document.getElementById('stop');
  const save = document.getElementById('save');
  const saveReports = document.getElementById('save-reports');
  const progress = document.getElementById('progress');
  const progressText = document.getElementById('progress-text');
  const status = document.getElementById('status');
  const hint = document.getElementById('hint');
  const hintText = document.getElementById('hint-text');
  const lfAsCrLfButton = document.getElementById('lf-as-crlf');
  const again = document.getElementById('again');
  const pickAgain = document.getElementById('pick-again');
  const screen = document.getElementById('screen');
  const cursor = document.getElementById('cursor');
  const reportCount = document.getElementById('report-count');
  const reportList = document.getElementById('report-list');
  const reportRows = document.getElementById('report-rows');
  // Whether there is a pointer that can drag a file onto the page: a touch
  // screen alone has none, and is offered the picker only.
  const canDrop = matchMedia('(any-pointer: fine)').matches;

  let run = 0;
  let worker = null;
  let picked = null;        // the File of the current run
  let lfAsCrLf = false;     // whether that run reads LF as CR LF
  let parts = [];           // the output kept, in order: chunks and Blobs
  let inPage = 0;           // bytes of it in chunks
  let outputSize = 0;       // bytes of it in all
  let unshown = [];         // chunks after the last batch's screen
  let sparesSent = 0;       // empty chunks sent to the worker
  let offers = new Map();   // each link shown: what makes its file, or null
  let consumed = 0;         // bytes of the file the program has taken in
  let done = false;         // whether the run read the whole file
  let lfOnly = null;        // whether the file's start has LF but no CR
  let latest = null;        // the last batch, not drawn yet
  let ending = null;        // how the run ended, not shown yet
  let frameAsked = false;
  let progressDrawn = {taken: 0, at: 0};  // the bar as last drawn, and when
  let progressTimer = null;
  let saveUrl = null;
  let reportsUrl = null;
  let startedAt = 0;

  function amount(bytes) {
    if (bytes < 1e5) return bytes.toLocaleString('en') + ' bytes';
    return (bytes / 1e6).toFixed(1) + ' MB';
  }

  // The reports' sectors, 4 bytes each, of the output so far.
  const reports = {
    sectors: new Uint8Array(64 * SECTOR_SIZE),
    count: 0,
    carriageReturns: 0,

    clear() {
      this.count = 0;
      this.carriageReturns = 0;
    },

    // Takes in the 4 bytes before each of the output's next CRs.
    take(beforeEach) {
      let from = 0;
      while (from < beforeEach.length && this.carriageReturns < BANNER_CARRIAGE_RETURNS) {
        this.carriageReturns += 1;
        from += SECTOR_SIZE;
      }
      const n = (beforeEach.length - from) / SECTOR_SIZE;
      this.carriageReturns += n;
      if ((this.count + n) * SECTOR_SIZE > this.sectors.length) {
        let size = this.sectors.length;
        while ((this.count + n) * SECTOR_SIZE > size) size *= 2;
        const more = new Uint8Array(size);
        more.set(this.sectors.subarray(0, this.count * SECTOR_SIZE));
        this.sectors = more;
      }
      this.sectors.set(beforeEach.subarray(from), this.count * SECTOR_SIZE);
      this.count += n;
    },

    // Report `i`'s sector as text: printable ASCII as it is, any other
    // byte as \xNN.
    sector(i) {
      let text = '';
      for (let k = 0; k < SECTOR_SIZE; k += 1) {
        const byte = this.sectors[i * SECTOR_SIZE + k];
        text += byte >= 0x20 && byte < 0x7f && byte !== 0x5c ? String.fromCharCode(byte) :
                '\\x' + byte.toString(16).padStart(2, '0');
      }
      return text;
    },

    // The size of the report lines.
    size() {
      return this.count * REPORT_LINE_SIZE;
    },

    // The report lines, CR LF after each, in Blob parts of a few MB.
    lines() {
      const perPart = 65536;
      const prefix = new TextEncoder().encode(REPORT);
      const blobParts = [];
      for (let first = 0; first < this.count; first += perPart) {
        const n = Math.min(perPart, this.count - first);
        const part = new Uint8Array(n * REPORT_LINE_SIZE);
        for (let i = 0; i < n; i += 1) {
          const at = i * REPORT_LINE_SIZE;
          part.set(prefix, at);
          const sector = (first + i) * SECTOR_SIZE;
          part.set(this.sectors.subarray(sector, sector + SECTOR_SIZE), at + prefix.length);
          part[at + REPORT_LINE_SIZE - 2] = 13;
          part[at + REPORT_LINE_SIZE - 1] = 10;
        }
        blobParts.push(part);
      }
      return new Blob(blobParts, {type: 'text/plain'});
    },
  };

  function reportsWord(n) {
    return n.toLocaleString('en') + (n === 1 ? ' report' : ' reports');
  }

  // How the run reads the file, when that is not as it is.
  function readAs() {
    return lfAsCrLf ? ' with its LF line ends read as CR LF' : '';
  }

  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(draw);
  }

  // The report list: its count, and the rows in its view.
  const list = {
    drawnCount: -1,
    drawnFirst: -1,
    rowHeight: 0,

    draw() {
      const n = reports.count;
      if (n !== this.drawnCount) {
        reportCount.textContent = reportsWord(n);
        reportList.hidden = n === 0;
        // Measured once the list is shown: a hidden one has no rows' height.
        if (n > 0 && !this.rowHeight) this.rowHeight = this.measureRow();
        reportRows.style.height = Math.min(n * this.height(), LIST_MAX_HEIGHT) + 'px';
      }
      if (n === 0) {
        this.drawnCount = 0;
        reportRows.replaceChildren();
        return;
      }
      const view = reportList.clientHeight;
      const scrolled = reportRows.offsetHeight - view;
      const rowHeight = this.height();
      const inView = Math.ceil(view / rowHeight) + 1;
      // The first row in view: by the scroll position, in proportion where
      // the list is taller than its scrolled area.
      const fraction = scrolled > 0 ? Math.min(1, reportList.scrollTop / scrolled) : 0;
      const top = Math.floor(fraction * Math.max(0, n - inView + 1));
      const first = Math.max(0, top - LIST_SPARE_ROWS);
      if (n === this.drawnCount && first === this.drawnFirst) return;
      this.drawnCount = n;
      this.drawnFirst = first;
      const last = Math.min(n, top + inView + LIST_SPARE_ROWS);
      const rows = [];
      for (let i = first; i < last; i += 1) {
        const row = document.createElement('li');
        row.textContent = reports.sector(i);
        row.value = i + 1;
        row.setAttribute('aria-setsize', n);
        row.setAttribute('aria-posinset', i + 1);
        // Where the row stands in the scrolled area: its own place, or in
        // proportion to the scroll.
        const at = scrolled > 0 && n * rowHeight > LIST_MAX_HEIGHT ?
                   reportList.scrollTop + (i - top) * rowHeight : i * rowHeight;
        row.style.top = at + 'px';
        rows.push(row);
      }
      reportRows.replaceChildren(...rows);
    },

    // A row's height, or a guess where the page is not laid out.
    height() {
      return this.rowHeight || 24;
    },

    measureRow() {
      const probe = document.createElement('li');
      probe.textContent = '0000';
      reportRows.replaceChildren(probe);
      const height = probe.getBoundingClientRect().height;
      reportRows.replaceChildren();
      return height;
    },

    clear() {
      this.drawnCount = -1;
      this.drawnFirst = -1;
      reportList.scrollTop = 0;
    },
  };

  // How much of the file the program has taken in: all of it only once
  // the run is done.
  function drawProgress() {
    const size = picked ? picked.size : 0;
    const taken = done ? size : Math.min(consumed, size);
    progressDrawn = {taken, at: performance.now()};
    progress.max = Math.max(size, 1);
    progress.value = done ? progress.max : taken;
    const percent = done ? 100 : Math.floor(100 * taken / Math.max(size, 1));
    progressText.textContent = amount(taken) + ' of ' + amount(size) + ' (' + percent + '%)';
  }

  function drawBatch(batch) {
    screen.textContent = batch.screen;
    const onScreen = batch.row < ROWS && batch.column < COLUMNS;
    cursor.hidden = !onScreen;
    cursor.dataset.row = batch.row;
    cursor.dataset.column = batch.column;
    cursor.style.setProperty('--row', batch.row);
    cursor.style.setProperty('--column', batch.column);
  }

  // Takes in a chunk of the output: kept as it is while the run's output
  // in the page's own memory stays within KEPT_IN_PAGE bytes, and past them
  // copied into a Blob, in the browser's storage, which frees the chunk
  // itself to be filled again. Gives what is kept, and the chunk if free.
  function takeChunk(chunk) {
    if (inPage + chunk.byteLength <= KEPT_IN_PAGE) {
      inPage += chunk.byteLength;
      return {kept: chunk, free: null};
    }
    return {kept: new Blob([chunk]), free: chunk};
  }

  // Keeps a part of the output the screen has shown.
  function keep(part) {
    parts.push(part);
    outputSize += part instanceof Blob ? part.size : part.byteLength;
  }

  // The output kept, as one Blob, from now on its only part.
  function outputFile() {
    parts = [new Blob(parts, {type: 'application/octet-stream'})];
    inPage = 0;
    return parts[0];
  }

  // Gives `link` the address of its file, made now if it is not yet: each
  // is made only once the user points at, focuses or follows its link, as
  // making one copies every byte.
  function realize(link) {
    const make = offers.get(link);
    if (!make) return;
    offers.set(link, null);
    const url = URL.createObjectURL(make());
    if (link === save) saveUrl = url;
    else reportsUrl = url;
    link.href = url;
  }

  // What the program wrote, whole or up to where the run ended, and its
  // report lines alone.
  function offerOutput(partial) {
    if (saveUrl) URL.revokeObjectURL(saveUrl);
    if (reportsUrl) URL.revokeObjectURL(reportsUrl);
    saveUrl = null;
    reportsUrl = null;
    const name = picked.name + (lfAsCrLf ? '.lf-as-crlf' : '') + (partial ? '.partial' : '');
    // Until its file is made, a link leads to itself: it is a link, which
    // the keyboard reaches.
    save.href = '#save';
    save.download = name + '.quorvel.txt';
    save.textContent = (partial ? 'Save partial output (' : 'Save output (') +
                       outputSize.toLocaleString('en') + ' bytes)';
    save.hidden = false;
    offers.set(save, outputFile);
    saveReports.href = '#save-reports';
    saveReports.download = name + '.reports.txt';
    saveReports.textContent = (partial ? 'Save partial reports (' : 'Save reports (') +
                              reports.size().toLocaleString('en') + ' bytes)';
    saveReports.hidden = false;
    offers.set(saveReports, () => reports.lines());
  }

  function endMessage(outcome, reason) {
    switch (outcome) {
      case 'complete':
        return 'Done: ' + picked.name + ' scanned' + readAs();
      case 'stopped':
        return 'Stopped: the output and the reports up to here are kept';
      case 'read-failed':
        return picked.name + ' could not be read: it has changed or been removed ' +
               'since it was picked. The output and the reports up to there are ' +
               'kept. Pick it again to scan it as it is now';
      default:
        return 'The scan could not run: ' + reason;
    }
  }

  // Whether to say that the file was read as one long line: it has LF but
  // no CR, and nothing was located.
  function showsLfHint(outcome) {
    return (outcome === 'complete' || outcome === 'stopped') && !lfAsCrLf &&
           lfOnly === true && reports.count === 0;
  }

  function draw() {
    frameAsked = false;
    if (latest) {
      drawBatch(latest);
      latest = null;
    }
    if (ending) done = ending.outcome === 'complete';
    drawProgress();
    list.draw();
    if (ending) {
      const outcome = ending.outcome;
      if (outcome !== 'failed') offerOutput(outcome !== 'complete');
      // Stop is no place for the keyboard once the run is over.
      const focusWasOnStop = document.activeElement === stopButton;
      stopButton.disabled = true;
      const elapsed = performance.now() - startedAt;
      status.textContent = endMessage(outcome, ending.reason) + ' (' +
                           (elapsed / 1000).toFixed(1) + ' s).';
      hint.hidden = !showsLfHint(outcome);
      again.hidden = outcome !== 'read-failed';
      if (focusWasOnStop) (save.hidden ? picker : save).focus();
      body.dataset.elapsedMs = Math.round(elapsed);
      body.dataset.outcome = outcome;
      body.dataset.state = 'done';
      ending = null;
    }
  }

  function endWorker() {
    if (worker) worker.terminate();
    worker = null;
  }

  // The run is over: the worker goes, and once what it sent is drawn and
  // the file's line ends are known, the page says so.
  function finish(outcome, reason) {
    endWorker();
    const ended = run;
    lfOnly.then(function(known) {
      if (run !== ended) return;  // a new run began meanwhile
      lfOnly = known;
      ending = {outcome: outcome, reason: reason};
      askFrame();
    });
  }

  // Whether the file's start has LF line ends but no CR: quorvel would read
  // it as one line.
  function lineEndsOf(file) {
    return file.slice(0, SAMPLE_SIZE).arrayBuffer().then(function(buffer) {
      const bytes = new Uint8Array(buffer);
      return bytes.includes(10) && !bytes.includes(13);
    }, function() {
      return false;
    });
  }

  // Gives the worker a chunk of `size` bytes to fill with its output: `free`,
  // one it sent whose bytes are kept elsewhere now, or a new one, each of
  // whose pages is written once here, so that the system gives the memory
  // while the worker scans, not when it copies into the chunk; none where
  // memory is short.
  function sendSpare(to, size, free) {
    let spare = free;
    if (spare === null) {
      try {
        spare = new ArrayBuffer(size);
      } catch (e) {
        return false;
      }
      const bytes = new Uint8Array(spare);
      for (let at = 0; at < size; at += 4096) bytes[at] = 0;
    }
    to.postMessage({spare: spare}, [spare]);
    return true;
  }

  // A frame for the bar, now or once PROGRESS_INTERVAL_MS have gone by.
  function askProgress() {
    if (consumed - progressDrawn.taken >= picked.size / PROGRESS_STEPS) {
      askFrame();
      return;
    }
    if (progressTimer !== null) return;
    const wait = progressDrawn.at + PROGRESS_INTERVAL_MS - performance.now();
    progressTimer = setTimeout(function() {
      progressTimer = null;
      askFrame();
    }, Math.max(0, wait));
  }

  // Starts a run on `file`, read as it is or with LF read as CR LF.
  function start(file, readLfAsCrLf = false) {
    endWorker();
    run += 1;
    picked = file;
    lfAsCrLf = readLfAsCrLf;
    parts = [];
    inPage = 0;
    outputSize = 0;
    unshown = [];
    sparesSent = 0;
    offers = new Map();
    reports.clear();
    list.clear();
    consumed = 0;
    done = false;
    lfOnly = lineEndsOf(file);
    ending = null;
    latest = {screen: BLANK_SCREEN, row: 0, column: 0, read: 0, size: file.size};
    // At once, not at the next frame: nothing of the run before is shown
    // as this one's.
    drawBatch(latest);
    drawProgress();
    list.draw();
    for (const link of [save, saveReports]) {
      link.hidden = true;
      link.removeAttribute('href');
    }
    if (saveUrl) URL.revokeObjectURL(saveUrl);
    if (reportsUrl) URL.revokeObjectURL(reportsUrl);
    saveUrl = null;
    reportsUrl = null;
    hint.hidden = true;
    hintText.textContent = file.name + ' has LF line ends but no CR. quorvel ' +
        'expects the CR LF line ends of DOS (or a CR alone), and takes an LF alone ' +
        'as part of a line: it read this file as one long line, which is no record.';
    again.hidden = true;
    stopButton.disabled = false;
    status.textContent = 'Scanning ' + file.name + readAs() + '.';
    delete body.dataset.outcome;
    delete body.dataset.elapsedMs;
    startedAt = performance.now();
    body.dataset.run = run;
    body.dataset.state = 'running';
    askFrame();

    const own = new Worker('worker.js');
    worker = own;
    own.onmessage = function(event) {
      if (worker !== own) return;  // a message from a run that was ended
      const message = event.data;
      if (message.type === 'output') {
        const size = message.bytes.byteLength;
        const {kept, free} = takeChunk(message.bytes);
        unshown.push(kept);
        // At most SPARE_CHUNKS on their way or unused: the worker takes a
        // fresh chunk when none has come, and one more would be left over.
        if (message.full && sparesSent - message.sparesHeard + message.sparesLeft < SPARE_CHUNKS) {
          if (sendSpare(own, size, free)) sparesSent += 1;
        }
      } else if (message.type === 'batch') {
        for (const chunk of unshown) keep(chunk);
        unshown = [];
        reports.take(message.beforeCarriageReturns);
        latest = message;
        askFrame();
      } else if (message.type === 'reading') {
        consumed = message.offset;
        askProgress();
      } else if (message.type === 'end') {
        finish(message.readFailed ? 'read-failed' : 'complete');
      } else if (message.type === 'failed') {
        finish('failed', message.reason);
      }
    };
    own.onerror = function(event) {
      if (worker !== own) return;
      event.preventDefault();
      finish('failed', event.message);
    };
    own.postMessage({file: file, lfAsCrLf: lfAsCrLf});
  }

  picker.addEventListener('change', function() {
    if (picker.files.length === 0) return;
    const file = picker.files[0];
    // Forgotten at once, so that picking the same file again (after it
    // has changed, say) is a change too.
    picker.value = '';
    start(file);
  });

  pickAgain.addEventListener('click', function() {
    picker.click();
  });

  lfAsCrLfButton.addEventListener('click', function() {
    start(picked, true);
  });

  exampleButton.addEventListener('click', function() {
    fetch('examples/capture.txt').then(function(response) {
      if (!response.ok) throw new Error('HTTP status ' + response.status);
      return response.blob();
    }).then(function(blob) {
      start(new File([blob], 'capture.txt'));
    }, function(error) {
      status.textContent = 'The example could not be loaded: ' + error.message + '.';
    });
  });

  stopButton.addEventListener('click', function() {
    if (!worker) return;
    finish('stopped');
  });

  // The whole page takes a dropped file.
  function carriesFiles(event) {
    return event.dataTransfer && event.dataTransfer.types.includes('Files');
  }
  window.addEventListener('dragover', function(event) {
    // A file dropped anywhere would otherwise make the browser leave the
    // page to show it.
    event.preventDefault();
    if (!carriesFiles(event)) {
      event.dataTransfer.dropEffect = 'none';
      return;
    }
    event.dataTransfer.dropEffect = 'copy';
    body.classList.add('dropping');
  });
  window.addEventListener('dragleave', function(event) {
    // Only when the drag leaves the window, not each element in it.
    if (event.relatedTarget === null) body.classList.remove('dropping');
  });
  window.addEventListener('drop', function(event) {
    event.preventDefault();
    body.classList.remove('dropping');
    const files = event.dataTransfer.files;
    if (files.length > 0) start(files[0]);
  });

  // Whatever the user does with a link (points at it, presses it, opens
  // its menu, focuses it), it has its file before the browser follows it.
  for (const link of [save, saveReports]) {
    for (const type of ['pointerenter', 'pointerdown', 'focus', 'click', 'contextmenu']) {
      link.addEventListener(type, function() {
        realize(link);
      });
    }
  }

  reportList.addEventListener('scroll', function() {
    list.draw();
  });
  window.addEventListener('resize', function() {
    list.drawnFirst = -1;
    list.draw();
  });

  if (!canDrop) status.textContent = 'Pick a capture file or try the example.';
  screen.textContent = BLANK_SCREEN;
  list.draw();

  // How wide a cell is, in the font's size, so that the screen scales to
  // the window's width (style.css).
  const cellWidth = screen.getBoundingClientRect().width / COLUMNS /
                    parseFloat(getComputedStyle(screen).fontSize);
  if (cellWidth > 0) document.documentElement.style.setProperty('--cell-width', cellWidth);
})();

// The page's own files kept for when the network is off (service_worker.js).
// Where the browser has no service worker for the page (one served neither
// over HTTPS nor from this machine), the page works as before, online.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('service_worker.js').catch(function() {});
}
