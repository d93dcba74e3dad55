#include "host/common/pieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "host/common/allocation.h"

namespace quorvel::host {

namespace {

constexpr std::size_t kPage = 4096;

// A piece's output. Piece i takes slot i % slots, once the writer is done
// with piece i - slots.
struct Slot {
  std::unique_ptr<std::uint8_t[]> out;
  std::condition_variable changed;
  std::int64_t owner = 0;   // the piece that may use it
  bool ready = false;       // its piece is scanned
  std::int64_t offset = 0;  // the file offset of the outcome's resume 0
  PieceScanner::Outcome outcome;
};

struct Run {
  SystemFile& file;
  const PieceScanner& scanner;
  std::int64_t start;
  std::int64_t size;
  std::size_t piece;
  std::size_t part;
  std::int64_t pieces;
  std::size_t out_size;
  std::span<Slot> slots;
  std::mutex lock{};
  std::atomic<std::int64_t> next{0};
  bool stop = false;

  // Where the bytes read for a piece or part from `begin` on start.
  std::int64_t read_from(std::int64_t begin) const {
    return std::max(start, begin - std::int64_t{PieceScanner::kBefore});
  }

  // Reads [begin, end) of the file with the bytes around it a piece is
  // given into `room`, and scans it, writing its output to `out`.
  PieceScanner::Outcome scan_part(std::int64_t begin, std::int64_t end,
                                  std::uint8_t* room,
                                  std::span<std::uint8_t> out) {
    const std::int64_t from = read_from(begin);
    const std::int64_t to =
        std::min(end + static_cast<std::int64_t>(scanner.after()), size);
    const auto want = static_cast<std::size_t>(to - from);
    // The bytes go as far into a page as they lie in the file: the
    // system's copy from its cache is far slower between places that are
    // not so aligned (docs/performance.md).
    const auto address = reinterpret_cast<std::uintptr_t>(room);
    std::uint8_t* const bytes =
        room + (kPage - address % kPage) % kPage +
        static_cast<std::size_t>(from % static_cast<std::int64_t>(kPage));
    std::size_t got = 0;
    while (got < want) {
      const SystemFile::Piece read = file.read_at(
          from + static_cast<std::int64_t>(got), bytes + got, want - got);
      if (read.error != 0 || read.count == 0) break;
      got += read.count;
    }
    const auto own = static_cast<std::size_t>(begin - from);
    // The file is shorter now: the data ended before this part.
    if (got <= own) return {0, -1, true};
    // A short read ends what may be read at once, as the file's end does.
    return scanner.scan({bytes, got}, own,
                        std::min(static_cast<std::size_t>(end - from), got),
                        got < want || to == size, out);
  }

  // Scans piece `index` into `slot`, a part at a time, with the outcomes
  // of the parts put together as the writer puts the pieces' together.
  void scan(std::int64_t index, Slot& slot, std::uint8_t* room) {
    const std::int64_t begin = start + index * static_cast<std::int64_t>(piece);
    const std::int64_t end =
        std::min(begin + static_cast<std::int64_t>(piece), size);
    PieceScanner::Outcome outcome;
    slot.offset = read_from(begin);
    for (std::int64_t at = begin; at < end && !outcome.last;
         at += static_cast<std::int64_t>(part)) {
      const PieceScanner::Outcome done = scan_part(
          at, std::min(at + static_cast<std::int64_t>(part), end), room,
          {slot.out.get() + outcome.written, out_size - outcome.written});
      outcome.written += done.written;
      if (done.resume >= 0)
        outcome.resume = read_from(at) - slot.offset + done.resume;
      outcome.last = done.last;
    }
    slot.outcome = outcome;
  }

  void work(std::uint8_t* room) {
    for (;;) {
      const std::int64_t index = next.fetch_add(1);
      if (index >= pieces) return;
      Slot& slot = slots[static_cast<std::size_t>(index) % slots.size()];
      {
        std::unique_lock held(lock);
        slot.changed.wait(held, [&] { return stop || slot.owner == index; });
        if (stop) return;
      }
      scan(index, slot, room);
      {
        std::lock_guard held(lock);
        slot.ready = true;
      }
      slot.changed.notify_all();  // the writer, and no worker yet
    }
  }
};

// A worker's thread and the room it reads its parts into.
struct Worker {
  std::unique_ptr<std::uint8_t[]> room;
  std::thread thread;
};

}  // namespace

std::int64_t Workers::run(SystemFile& file, std::int64_t start,
                          std::int64_t size, const PieceScanner& scanner,
                          Output& output) {
  Limits limits = this->limits();
  const unsigned threads = count();
  if (threads < 2 || size <= start || limits.piece == 0) return -1;
  const auto piece = limits.piece;
  if (limits.part == 0 || limits.part > piece) limits.part = piece;
  const std::int64_t pieces =
      (size - start + static_cast<std::int64_t>(piece) - 1) /
      static_cast<std::int64_t>(piece);
  // Room to place the bytes anywhere in a page too.
  const std::size_t room_size =
      PieceScanner::kBefore + limits.part + scanner.after() + 2 * kPage;
  const std::size_t out_size = scanner.most_output(limits.part) *
                               ((piece + limits.part - 1) / limits.part);
  // The budget takes one slot and as many workers' rooms as it holds,
  // then slots, up to 4 a thread.
  if (limits.budget < room_size + out_size) return -1;
  const auto wanted_workers = static_cast<unsigned>(std::min<std::int64_t>(
      {threads, pieces,
       static_cast<std::int64_t>((limits.budget - out_size) / room_size)}));
  const std::size_t rooms = std::size_t{wanted_workers} * room_size;
  const std::size_t wanted = std::min<std::int64_t>(
      {std::int64_t{4} * threads,
       static_cast<std::int64_t>((limits.budget - rooms) / out_size), pieces});
  // Refused memory makes fewer slots, each one piece in flight, and fewer
  // workers.
  const auto all_slots = make_array_or_null<Slot>(wanted);
  const auto workers = make_array_or_null<Worker>(wanted_workers);
  if (!all_slots || !workers) return -1;
  std::size_t usable = 0;
  for (; usable < wanted; ++usable) {
    Slot& slot = all_slots[usable];
    // Only the bytes written into them are ever read back: nothing to
    // clear.
    slot.out = make_array_or_null<std::uint8_t>(out_size);
    if (!slot.out) break;
    slot.owner = static_cast<std::int64_t>(usable);
  }
  if (usable == 0) return -1;
  const std::span<Slot> slots(all_slots.get(), usable);

  Run run{.file = file,
          .scanner = scanner,
          .start = start,
          .size = size,
          .piece = limits.piece,
          .part = limits.part,
          .pieces = pieces,
          .out_size = out_size,
          .slots = slots};
  unsigned started = 0;
  block_endings();
  for (; started < wanted_workers; ++started) {
    Worker& worker = workers[started];
    worker.room = make_array_or_null<std::uint8_t>(room_size);
    if (!worker.room) break;
    try {
      worker.thread =
          std::thread([&run, room = worker.room.get()] { run.work(room); });
    } catch (...) {
      break;  // refused: as many as started will do
    }
  }
  unblock_endings();
  if (started == 0) return -1;

  std::int64_t resume = start;
  for (std::int64_t index = 0; index < pieces; ++index) {
    Slot& slot = slots[static_cast<std::size_t>(index) % slots.size()];
    {
      std::unique_lock held(run.lock);
      slot.changed.wait(held,
                        [&] { return slot.owner == index && slot.ready; });
    }
    const PieceScanner::Outcome done = slot.outcome;
    output.write_through(slot.out.get(), done.written);
    // A piece is read as a file that cannot wait is: the output's look for
    // a gone reader comes after each, 1 MiB or so.
    output.look_for_reader(file, false);
    if (done.resume >= 0) resume = slot.offset + done.resume;
    if (done.last) break;
    {
      std::lock_guard held(run.lock);
      slot.ready = false;
      slot.owner = index + static_cast<std::int64_t>(slots.size());
    }
    slot.changed.notify_all();  // the worker of that piece alone
  }
  {
    std::lock_guard held(run.lock);
    run.stop = true;
  }
  for (Slot& slot : slots) slot.changed.notify_all();
  for (unsigned i = 0; i < started; ++i) workers[i].thread.join();
  return resume;
}

}  // namespace quorvel::host
