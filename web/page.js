// The page: picks or takes a dropped capture file, runs the scan on it in
// a Web Worker (worker.js), and draws what the worker posts: the screen
// (as text, never as markup), the cursor and how far the file has been
// read, at most once per animation frame. The output comes as Blob parts,
// which "Save output" offers as one file once the run has ended.
//
// The body tells the state: data-state is "idle" until a file is picked,
// "running" while a scan runs and "done" once it has ended and its last
// screen and output are on the page (data-outcome: "complete", "stopped"
// or "failed"), with data-elapsed-ms, the time from the pick to the end;
// data-run counts the runs. The cursor's element gives its cell in
// data-row and data-column, from 0, as the PC's BIOS counts them.
'use strict';

(function() {
  const ROWS = 25;
  const COLUMNS = 80;
  const BLANK_SCREEN = Array(ROWS).fill(' '.repeat(COLUMNS)).join('\n');

  const body = document.body;
  const picker = document.getElementById('capture');
  const stopButton = document.getElementById('stop');
  const save = document.getElementById('save');
  const progress = document.getElementById('progress');
  const progressText = document.getElementById('progress-text');
  const status = document.getElementById('status');
  const display = document.getElementById('display');
  const screen = document.getElementById('screen');
  const cursor = document.getElementById('cursor');

  let run = 0;
  let worker = null;
  let picked = null;        // the File of the current run
  let parts = [];           // the output the worker has sent, in order
  let latest = null;        // the last batch, not drawn yet
  let ending = null;        // how the run ended, not shown yet
  let frameAsked = false;
  let saveUrl = null;
  let startedAt = 0;

  function amount(bytes) {
    if (bytes < 1e5) return bytes.toLocaleString('en') + ' bytes';
    return (bytes / 1e6).toFixed(1) + ' MB';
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
    progressText.textContent =
        amount(batch.read) + ' of ' + amount(batch.size) + ' (' + percent + '%)';
  }

  function offerOutput() {
    if (saveUrl) URL.revokeObjectURL(saveUrl);
    const output = new Blob(parts, {type: 'application/octet-stream'});
    saveUrl = URL.createObjectURL(output);
    save.href = saveUrl;
    save.download = picked.name + '.quorvel.txt';
    save.textContent = 'Save output (' + output.size.toLocaleString('en') + ' bytes)';
    save.hidden = false;
  }

  function draw() {
    frameAsked = false;
    if (latest) {
      drawBatch(latest);
      latest = null;
    }
    if (ending) {
      offerOutput();
      stopButton.disabled = true;
      const elapsed = performance.now() - startedAt;
      status.textContent = ending.message + ' (' + (elapsed / 1000).toFixed(1) + ' s).';
      body.dataset.elapsedMs = Math.round(elapsed);
      body.dataset.outcome = ending.outcome;
      body.dataset.state = 'done';
      ending = null;
    }
  }

  function endWorker() {
    if (worker) worker.terminate();
    worker = null;
  }

  // The run is over: the worker goes, and once what it sent is drawn, the
  // page says so.
  function finish(outcome, message) {
    endWorker();
    ending = {outcome: outcome, message: message};
    askFrame();
  }

  function start(file) {
    endWorker();
    run += 1;
    picked = file;
    parts = [];
    ending = null;
    latest = {screen: BLANK_SCREEN, row: 0, column: 0, read: 0, size: file.size};
    save.hidden = true;
    save.removeAttribute('href');
    if (saveUrl) URL.revokeObjectURL(saveUrl);
    saveUrl = null;
    stopButton.disabled = false;
    status.textContent = 'Scanning ' + file.name + '.';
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
        latest = message;
        askFrame();
      } else if (message.type === 'end') {
        finish('complete', 'Done: ' + file.name + ' scanned');
      } else if (message.type === 'failed') {
        finish('failed', 'The scan could not run: ' + message.reason);
      }
    };
    own.onerror = function(event) {
      if (worker !== own) return;
      event.preventDefault();
      finish('failed', 'The scan could not run: ' + event.message);
    };
    own.postMessage({file: file});
  }

  picker.addEventListener('change', function() {
    if (picker.files.length > 0) start(picker.files[0]);
  });

  stopButton.addEventListener('click', function() {
    if (!worker) return;
    finish('stopped', 'Stopped: the output up to here is kept');
  });

  display.addEventListener('dragover', function(event) {
    if (!event.dataTransfer.types.includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    display.classList.add('dropping');
  });
  display.addEventListener('dragleave', function() {
    display.classList.remove('dropping');
  });
  display.addEventListener('drop', function(event) {
    event.preventDefault();
    display.classList.remove('dropping');
    const files = event.dataTransfer.files;
    if (files.length > 0) start(files[0]);
  });

  // A file dropped beside the screen would make the browser leave the page
  // to show it.
  window.addEventListener('dragover', function(event) {
    event.preventDefault();
    if (!display.contains(event.target)) event.dataTransfer.dropEffect = 'none';
  });
  window.addEventListener('drop', function(event) {
    event.preventDefault();
  });

  screen.textContent = BLANK_SCREEN;
})();
