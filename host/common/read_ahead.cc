/*
 * Serves reads and short moves from a buffer for each file, asking the system only when its bytes
 * run out or a move leaves them. Byte 0 of the buffer lies at file offset `start`, `next` is the
 * read position and `end` the end of the data. The input window may move a file's position itself,
 * so reads, moves and closes first take the file back from it; reads and moves then show it again,
 * even after an error.
 */
#include "host/common/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "host/common/allocation.h"
#include "host/common/output.h"

namespace quorvel::host {

Handle ReadAhead::add(std::unique_ptr<SystemFile> system, std::int64_t start) {
  const std::size_t slot = free_slot();
  auto file = make_or_null<File>();
  if (!file) return kInvalidHandle;
  file->system = std::move(system);
  // Only bytes read into it are ever read back: nothing to clear first (a
  // page's piece is 8 MiB).
  auto buffer = largest_buffer(
      piece_size_, std::min(piece_size_, kLeastPiece), [](std::size_t piece) {
        // The history comes on top of the piece, so fill() can keep kHistory bytes and still read
        // a whole piece behind them.
        return make_array_or_null<std::uint8_t>(kHistory + piece);
      });
  if (!buffer.memory) return kInvalidHandle;
  file->bytes = std::move(buffer.memory);
  file->piece = buffer.size;
  file->start = start;
  file->handle = static_cast<Handle>(kFirstHandle + slot);
  // Filled last: a refusal above leaves the slot free.
  files_[slot] = std::move(file);
  return files_[slot]->handle;
}

std::uint16_t ReadAhead::fill(File& file) {
  if (file.end > kHistory) {
    // Were kHistory 512 and `end` 1512, the last 512 bytes would move down by 1000, `start` grow
    // by 1000 and a `next` of 1512 become 512.
    const std::size_t drop = file.end - kHistory;
    std::memmove(file.bytes.get(), file.bytes.get() + drop, kHistory);
    if (file.start != kCannotSeek)
      file.start += static_cast<std::int64_t>(drop);
    file.next -= drop;
    file.end = kHistory;
  }
  const bool may_wait = file.system->may_wait();
  if (output_shown_ || may_wait) output_.flush();
  // A look costs a system call: 3% of a scan that only reads, were it made
  // at every read ahead.
  if (may_wait || ++reads_unlooked_ == kReadsPerLook) {
    reads_unlooked_ = 0;
    output_.look_for_reader(*file.system, may_wait);
  }
  const SystemFile::Piece got = file.system->read_piece(
      file.bytes.get() + file.end, file.piece, may_wait);
  // A failed read leaves `end` alone; at the end of the data it stays too, with no error, and
  // read() gives 0 bytes.
  if (got.error == 0) file.end += got.count;
  return got.error;
}

Transfer ReadAhead::read(Handle handle, std::uint8_t* dest,
                         std::uint16_t count) {
  File* const file = take_from_window(handle);
  if (file == nullptr) return {dos::kInvalidHandle, 0};
  Transfer done;
  if (file->next == file->end) done.error = fill(*file);
  if (done.error == 0) {
    const std::size_t n = std::min<std::size_t>(count, file->end - file->next);
    std::memcpy(dest, file->bytes.get() + file->next, n);
    file->next += n;
    done.count = static_cast<std::uint16_t>(n);
  }
  show(*file);
  return done;
}

std::uint16_t ReadAhead::move_from_current(Handle handle, std::int32_t offset) {
  File* const file = take_from_window(handle);
  if (file == nullptr) return dos::kInvalidHandle;
  std::uint16_t error = 0;
  const auto target = static_cast<std::int64_t>(file->next) + offset;
  // `target` counts from byte 0 of the buffer, so stepping back over kept bytes works even where
  // the file cannot seek. With `start` 1000 and `next` 50, an offset of -60 gives -10: the system
  // seeks to 990.
  if (target >= 0 && target <= static_cast<std::int64_t>(file->end)) {
    file->next = static_cast<std::size_t>(target);
  } else if (file->start == kCannotSeek || file->start + target < 0) {
    error = dos::kSeekError;
  } else {
    error = file->system->seek_to(file->start + target);
    if (error == 0) {
      // Nothing is at hand from the new position on.
      file->start += target;
      file->next = file->end = 0;
    }
  }
  show(*file);
  return error;
}

std::uint16_t ReadAhead::seek_to(Handle handle, std::int64_t offset) {
  File* const file = take_from_window(handle);
  if (file == nullptr) return dos::kInvalidHandle;
  const std::uint16_t error = file->system->seek_to(offset);
  if (error == 0) {
    file->start = offset;
    file->next = file->end = 0;
  }
  show(*file);
  return error;
}

std::uint16_t ReadAhead::close(Handle handle) {
  File* const file = take_from_window(handle);
  if (file == nullptr) return dos::kInvalidHandle;
  const std::uint16_t error = file->system->close();
  // The slot is freed even when the close failed.
  files_[handle - kFirstHandle].reset();
  return error;
}

std::int64_t ReadAhead::position(Handle handle) const {
  const File* const file = find(handle);
  if (file == nullptr || file->start == kCannotSeek) return -1;
  const std::size_t next = file == windowed_ ? shown_next(*file) : file->next;
  return file->start + static_cast<std::int64_t>(next);
}

}  // namespace quorvel::host
