#include "runtime/string_space.h"

#include <algorithm>
#include <cstring>

namespace quorvel::runtime {

namespace {
StringSpace the_space;
}  // namespace

StringSpace& string_space() { return the_space; }

void StringSpace::reset() {
  for (String* s = first_; s != nullptr;) {
    String* next = s->next_;
    s->prev_ = s->next_ = nullptr;
    s->offset_ = s->length_ = 0;
    s = next;
  }
  first_ = last_ = nullptr;
  top_ = live_ = 0;
}

std::uint32_t StringSpace::reclaim() {
  if (top_ != live_) {
    // Values are kept in address order, so sliding each one down over the
    // gaps before it never overwrites a value not yet moved.
    std::uint32_t to = 0;
    for (String* s = first_; s != nullptr; s = s->next_) {
      const std::uint32_t from = s->offset_ - kOverhead;
      const std::uint32_t size = s->length_ + kOverhead;
      if (from != to) std::memmove(bytes_.data() + to, bytes_.data() + from, size);
      s->offset_ = static_cast<std::uint16_t>(to + kOverhead);
      to += size;
    }
    top_ = to;
  }
  return kSize - top_;
}

void StringSpace::link_at_top(String& owner, std::uint16_t length) {
  owner.offset_ = static_cast<std::uint16_t>(top_ + kOverhead);
  owner.length_ = length;
  owner.did_not_fit_ = false;
  owner.prev_ = last_;
  owner.next_ = nullptr;
  (last_ != nullptr ? last_->next_ : first_) = &owner;
  last_ = &owner;
  top_ += length + kOverhead;
  live_ += length + kOverhead;
}

std::uint8_t* StringSpace::place(String& owner, std::uint16_t wanted) {
  if (wanted == 0) return nullptr;
  const std::uint32_t needed = wanted + kOverhead;
  std::uint32_t room = kSize - top_;
  if (room < needed) room = reclaim();
  if (room < needed) {
    ErrorStatus = kErrorStringSpaceFull;
    if (room <= kOverhead) {
      owner.did_not_fit_ = true;
      return nullptr;
    }
    wanted = static_cast<std::uint16_t>(room - kOverhead);
  }
  link_at_top(owner, wanted);
  return bytes_.data() + owner.offset_;
}

void StringSpace::adopt(String& owner, std::uint16_t length) {
  if (length > 0) link_at_top(owner, length);
}

void StringSpace::unlink(String& value) {
  if (value.length_ == 0) return;
  (value.prev_ != nullptr ? value.prev_->next_ : first_) = value.next_;
  (value.next_ != nullptr ? value.next_->prev_ : last_) = value.prev_;
  live_ -= value.length_ + kOverhead;
  // Room freed at the top is free at once; gaps lower down wait for reclaim.
  if (value.offset_ + value.length_ == top_)
    top_ = last_ != nullptr ? last_->offset_ + last_->length_ : 0;
  value.prev_ = value.next_ = nullptr;
  value.offset_ = value.length_ = 0;
}

void StringSpace::replace(String& old_node, String& new_node) {
  new_node.offset_ = old_node.offset_;
  new_node.length_ = old_node.length_;
  new_node.prev_ = old_node.prev_;
  new_node.next_ = old_node.next_;
  if (new_node.length_ != 0) {
    (new_node.prev_ != nullptr ? new_node.prev_->next_ : first_) = &new_node;
    (new_node.next_ != nullptr ? new_node.next_->prev_ : last_) = &new_node;
  }
  old_node.prev_ = old_node.next_ = nullptr;
  old_node.offset_ = old_node.length_ = 0;
}

// --- String ---------------------------------------------------------------

String::String(std::string_view text) {
  const auto wanted = static_cast<std::uint16_t>(
      std::min<std::size_t>(text.size(), StringSpace::kSize));
  std::uint8_t* to = the_space.place(*this, wanted);
  if (to != nullptr) std::memcpy(to, text.data(), length_);
}

String::String(String&& other) noexcept : did_not_fit_(other.did_not_fit_) {
  the_space.replace(other, *this);
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    the_space.unlink(*this);
    did_not_fit_ = other.did_not_fit_;
    the_space.replace(other, *this);
  }
  return *this;
}

String::~String() { the_space.unlink(*this); }

const std::uint8_t* String::data() const { return the_space.at(offset_); }

std::string_view String::view() const {
  return {reinterpret_cast<const char*>(data()), length_};
}

void assign(String& target, String&& value) {
  if (!value.did_not_fit()) target = std::move(value);
}

String substring(const String& s, std::uint16_t start, std::uint16_t count) {
  String result;
  if (start == 0 || start > s.length()) return result;
  const auto wanted = std::min<std::uint16_t>(
      count, static_cast<std::uint16_t>(s.length() - start + 1));
  // Placing the new value may compact the space, so s is read afterwards.
  std::uint8_t* to = the_space.place(result, wanted);
  if (to != nullptr) std::memcpy(to, s.data() + start - 1, result.length());
  return result;
}

bool equal(const String& a, const String& b) {
  return a.length() == b.length() &&
         (a.length() == 0 || std::memcmp(a.data(), b.data(), a.length()) == 0);
}

}  // namespace quorvel::runtime
