// The page: picks, takes a dropped, or fetches the example capture file,
// runs the scan on it in a Web Worker (worker.js), and draws what the
// worker posts: the screen (as text, never as markup), the cursor, how far
// the file has been read and how many records have been located, at most
// once per animation frame. The output comes as Blob parts, which "Save
// output" offers as one file once the run has ended, named as partial when
// the run did not reach the file's end. A file with LF line ends but no CR
// gets a hint, and an offer to scan it with its LF read as CR LF; the file
// as it is stays what a pick scans.
//
// The body tells the state: data-state is "idle" until a file is picked,
// "running" while a scan runs and "done" once it has ended and its last
// screen and output are on the page, with data-outcome: "complete",
// "stopped" (by Stop), "read-failed" (the file could not be read to its
// end) or "failed" (the program could not run), and data-elapsed-ms, the
// time from the pick to the end; data-run counts the runs. The cursor's
// element gives its cell in data-row and data-column, from 0, as the PC's
// BIOS counts them.
'use strict';

(function() {
  const ROWS = 25;
  const COLUMNS = 80;
  const BLANK_SCREEN = Array(ROWS).fill(' '.repeat(COLUMNS)).join('\n');
  // The CR bytes of the banner block; each report adds one, as nothing
  // else the program writes holds a CR (a line's bytes never do).
  const BANNER_CARRIAGE_RETURNS = 3;
  // How much of the file's start is looked at for its line ends.
  const SAMPLE_SIZE = 64 * 1024;

  const body = document.body;
  const picker = document.getElementById('capture');
  const exampleButton = document.getElementById('example');
  const stopButton = document.getElementById('stop');
  const save = document.getElementById('save');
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

  let run = 0;
  let worker = null;
  let picked = null;        // the File of the current run
  let lfAsCrLf = false;     // whether that run reads LF as CR LF
  let parts = [];           // the output the worker has sent, in order
  let carriageReturns = 0;  // CR bytes in those parts
  let lfOnly = null;        // whether the file's start has LF but no CR
  let latest = null;        // the last batch, not drawn yet
  let ending = null;        // how the run ended, not shown yet
  let frameAsked = false;
  let saveUrl = null;
  let startedAt = 0;

  function amount(bytes) {
    if (bytes < 1e5) return bytes.toLocaleString('en') + ' bytes';
    return (bytes / 1e6).toFixed(1) + ' MB';
  }

  function recordsLocated() {
    return Math.max(0, carriageReturns - BANNER_CARRIAGE_RETURNS);
  }

  function located() {
    const n = recordsLocated();
    return n.toLocaleString('en') + (n === 1 ? ' record' : ' records') + ' located';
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

  function drawBatch(batch) {
    screen.textContent = batch.screen;
    const onScreen = batch.row < ROWS && batch.column < COLUMNS;
    cursor.hidden = !onScreen;
    cursor.dataset.row = batch.row;
    cursor.dataset.column = batch.column;
    cursor.style.setProperty('--row', batch.row);
    cursor.style.setProperty('--column', batch.column);
    progress.max = Math.max(batch.size, 1);
    progress.value = batch.read;
    const percent = batch.size > 0 ? Math.floor(100 * batch.read / batch.size) : 100;
    progressText.textContent = amount(batch.read) + ' of ' + amount(batch.size) +
                               ' (' + percent + '%), ' + located();
  }

  // What the program wrote, whole or up to where the run ended.
  function offerOutput(partial) {
    if (saveUrl) URL.revokeObjectURL(saveUrl);
    const output = new Blob(parts, {type: 'application/octet-stream'});
    saveUrl = URL.createObjectURL(output);
    save.href = saveUrl;
    save.download = picked.name + (lfAsCrLf ? '.lf-as-crlf' : '') +
                    (partial ? '.partial' : '') + '.quorvel.txt';
    save.textContent = (partial ? 'Save partial output (' : 'Save output (') +
                       output.size.toLocaleString('en') + ' bytes)';
    save.hidden = false;
  }

  function endMessage(outcome, reason) {
    switch (outcome) {
      case 'complete':
        return 'Done: ' + picked.name + ' scanned' + readAs() + ', ' + located();
      case 'stopped':
        return 'Stopped: ' + located() + ' so far; the output up to here is kept';
      case 'read-failed':
        return picked.name + ' could not be read: it has changed or been removed ' +
               'since it was picked. ' + located() + ' before that; the output up ' +
               'to there is kept. Pick it again to scan it as it is now';
      default:
        return 'The scan could not run: ' + reason;
    }
  }

  // Whether to say that the file was read as one long line: it has LF but
  // no CR, and nothing was located.
  function showsLfHint(outcome) {
    return (outcome === 'complete' || outcome === 'stopped') && !lfAsCrLf &&
           lfOnly === true && recordsLocated() === 0;
  }

  function draw() {
    frameAsked = false;
    if (latest) {
      drawBatch(latest);
      latest = null;
    }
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

  // The run is over: the worker goes, and once what it sent is drawn, and
  // the file's line ends are known, the page says so.
  function finish(outcome, reason) {
    endWorker();
    const ended = run;
    Promise.resolve(lfOnly).then(function(known) {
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

  // Starts a run on `file`, read as it is or with LF read as CR LF.
  function start(file, readLfAsCrLf = false) {
    endWorker();
    run += 1;
    picked = file;
    lfAsCrLf = readLfAsCrLf;
    parts = [];
    carriageReturns = 0;
    lfOnly = lineEndsOf(file);
    ending = null;
    latest = {screen: BLANK_SCREEN, row: 0, column: 0, read: 0, size: file.size};
    // At once, not at the next frame: nothing of the run before is shown
    // as this one's.
    drawBatch(latest);
    save.hidden = true;
    save.removeAttribute('href');
    if (saveUrl) URL.revokeObjectURL(saveUrl);
    saveUrl = null;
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
      if (message.type === 'batch') {
        if (message.output.size > 0) parts.push(message.output);
        carriageReturns = message.carriageReturns;
        latest = message;
        askFrame();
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

  screen.textContent = BLANK_SCREEN;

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
