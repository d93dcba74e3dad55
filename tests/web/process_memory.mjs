// The memory of the browser's processes as the system counts it: the
// anonymous resident memory (RssAnon in /proc/PID/status) of the browser's
// own process and of every process under it: the renderers, where a page
// and its workers run, the helpers, and the browser process that keeps the
// Blobs. What the JavaScript heaps count is only a part of it.
import {readFileSync, readdirSync} from 'node:fs';

function read(path) {
  try {
    return readFileSync(path, 'latin1');
  } catch {
    return '';  // the process has ended since it was listed
  }
}

function kibibytes(status, name) {
  const match = new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status);
  return match ? Number(match[1]) : 0;
}

// The process `root` and every process under it.
function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = kibibytes(read(`/proc/${entry}/status`), 'PPid');
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const tree = [];
  const walk = (pid) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return tree;
}

// Bytes of RssAnon of the browser's processes: their sum, and the largest
// one's with its kind (browser, renderer, gpu-process, utility, ...).
export function browserMemory(browser) {
  let total = 0;
  let largest = {kind: '', bytes: 0};
  for (const pid of processTree(browser.process().pid)) {
    const bytes = 1024 * kibibytes(read(`/proc/${pid}/status`), 'RssAnon');
    total += bytes;
    if (bytes > largest.bytes) {
      const kind = /--type=(\S+)/.exec(read(`/proc/${pid}/cmdline`).replace(/\0/g, ' '));
      largest = {kind: kind ? kind[1] : 'browser', bytes};
    }
  }
  return {total, largest};
}

// Samples the browser's memory every `intervalMs` from now until stop() is
// called, which resolves to the figure at the start, the peak and the
// number of samples.
export function watchMemory(browser, intervalMs = 100) {
  const before = browserMemory(browser);
  let peak = before;
  let samples = 0;
  let watching = true;
  const sampler = (async () => {
    while (watching) {
      const now = browserMemory(browser);
      samples += 1;
      if (now.total > peak.total) peak = now;
      await new Promise((r) => setTimeout(r, intervalMs));
    }
  })();
  return {
    stop: async () => {
      watching = false;
      await sampler;
      const now = browserMemory(browser);
      if (now.total > peak.total) peak = now;
      return {before: before.total, peak: peak.total, largest: peak.largest, samples};
    },
  };
}
