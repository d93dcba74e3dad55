// Captures built piece by piece for the tests, each with the output the
// program gives for it, written alongside: records where the test wants
// them (at a given offset, across a read boundary), and filler lines that
// are no records between them.
import {BANNER, REPORT} from './harness.mjs';

export class Capture {
  constructor() {
    this.parts = [];
    this.length = 0;
    this.output = BANNER;
  }

  // Bytes as they are (a string of code units 0 to 255), and the output
  // they add.
  raw(text, output = '') {
    this.parts.push(Buffer.from(text, 'latin1'));
    this.length += text.length;
    this.output += output;
    return this;
  }

  // A record line, 9 bytes and CR LF: its progress value, and its report
  // when the fields are equal.
  record(line) {
    if (line.length !== 9) throw new Error(`not a record: ${line}`);
    const first = line.slice(0, 4);
    const report = first === line.slice(5, 9) ? REPORT + first + '\r\n' : '';
    return this.raw(line + '\r\n', first + report);
  }

  // Lines that are no records (of 100 bytes, and shorter ones to end
  // exactly there) up to `offset`.
  fillTo(offset) {
    let n = offset - this.length;
    if (n < 0) throw new Error(`already past ${offset}`);
    const line = (size) => (size === 1 ? '\r' : 'x'.repeat(size - 2) + '\r\n');
    const lines = [];
    while (n > 200) {
      lines.push(line(100));
      n -= 100;
    }
    if (n === 11) {
      lines.push(line(6), line(5));
    } else if (n > 100) {
      lines.push(line(50), line(n - 50));
    } else if (n > 0) {
      lines.push(line(n));
    }
    return this.raw(lines.join(''));
  }

  // The output once the data has ended: the erase of the last progress
  // value.
  expected() {
    return this.output + '    ';
  }

  bytes() {
    return Buffer.concat(this.parts);
  }
}
