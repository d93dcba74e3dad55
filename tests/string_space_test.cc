// The string space from outside: where a value is cut, when 14 is recorded,
// what compaction keeps, the limit of values alive at once, and moves.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "machine_test.h"
#include "runtime/process_frame.h"
#include "runtime/string_value.h"

namespace quorvel::runtime {
namespace {

using testing::MachineTest;
// This file's tests, run apart from the other files' by this name.
class StringSpaceTest : public MachineTest {};
constexpr std::uint32_t kSize = StringSpace::kSize;
constexpr std::uint32_t kMostValues = StringSpace::kMostValues;

// The room a value of `length` bytes takes.
constexpr std::uint32_t taken_by(std::uint32_t length) {
  return length == 0 ? 0 : length + StringSpace::kOverhead;
}

// Bytes that tell values and positions apart.
std::string pattern(std::size_t length, int seed) {
  std::string s(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    s[i] =
        static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13) % 251);
  }
  return s;
}

// A value made when the room left, once the values no longer in use are
// taken back, is `room`: it is whole, cut to the room less its head, or
// finds no room at all. `hole` of that room is of a dropped value between
// two live ones (its length plus 2), the rest is free at the top.
struct CutCase {
  std::uint32_t room;
  std::uint32_t hole;
  std::uint16_t wanted;
  std::uint16_t length;  // of the new value
  bool full;             // 14 recorded
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << "room " << c.room << " (hole " << c.hole << "), " << c.wanted
      << " wanted";
}

class CutTest : public MachineTest,
                public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutTest, ValueIsCutAtTheExactByte) {
  const CutCase& c = GetParam();
  const std::uint32_t hole_length = c.hole == 0 ? 0 : c.hole - 2;
  const std::uint32_t high_length = kSize - taken_by(100) - c.room - 2;
  const String low(pattern(100, 1));
  String dropped(pattern(hole_length, 2));
  const String high(pattern(high_length, 3));
  dropped = String();
  ASSERT_EQ(ErrorStatus, 0);
  ASSERT_EQ(string_space().free_at_top(), c.room - c.hole);
  raise_error(2);
  const String value(pattern(c.wanted, 4));
  EXPECT_EQ(value.length(), c.length);
  EXPECT_EQ(value.view(), pattern(c.length, 4));
  EXPECT_EQ(value.did_not_fit(), c.full && c.length == 0);
  EXPECT_EQ(ErrorStatus, c.full ? kErrorStringSpaceFull : 2);  // replaces
  EXPECT_EQ(low.view(), pattern(100, 1));
  EXPECT_EQ(high.view(), pattern(high_length, 3));
  EXPECT_EQ(string_space().reclaim(), c.room - taken_by(c.length));
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, CutTest,
    ::testing::Values(
        CutCase{20, 0, 18, 18, false},  // exactly its room
        CutCase{20, 0, 19, 18, true},   // one byte over
        CutCase{20, 0, 1000, 18, true},
        CutCase{20, 20, 18, 18, false},  // all of it a hole
        CutCase{20, 20, 19, 18, true},
        CutCase{20, 12, 18, 18, false},  // a hole and the top together
        CutCase{20, 12, 19, 18, true},
        CutCase{3, 0, 1, 1, false},  // the least room a value takes
        CutCase{3, 3, 1, 1, false}, CutCase{3, 0, 2, 1, true},
        CutCase{3, 3, 2, 1, true},
        CutCase{2, 0, 1, 0, true},  // only a head's room
        CutCase{1, 0, 1, 0, true}, CutCase{0, 0, 1, 0, true},
        CutCase{0, 0, 0, 0, false}),  // an empty value needs no room
    [](const auto& info) {
      const CutCase& c = info.param;
      return "Room" + std::to_string(c.room) + "Hole" + std::to_string(c.hole) +
             "Wants" + std::to_string(c.wanted);
    });

// Values alive at once are limited to the space's table: with every entry
// in use a new value finds no room, as in a full space, whatever room the
// bytes have; an empty value needs no entry.
TEST_F(StringSpaceTest, ValueBeyondTheMostAliveAtOnceDoesNotFit) {
  std::array<String, kMostValues> held;
  for (std::uint32_t i = 0; i < kMostValues; ++i) {
    held[i] = String(pattern(3, static_cast<int>(i)));
  }
  ASSERT_EQ(ErrorStatus, 0);
  EXPECT_EQ(string_space().free_at_top(), 0u);
  EXPECT_EQ(string_space().reclaim(), 0u);

  raise_error(2);
  const String more("more");
  EXPECT_TRUE(more.did_not_fit());
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
  EXPECT_TRUE(substring(held[0], 1, 2).did_not_fit());
  assign(held[1], String("new"));
  EXPECT_EQ(held[1].view(), pattern(3, 1));  // the assignment left it

  clear_error();
  const String nothing("");
  EXPECT_FALSE(nothing.did_not_fit());
  EXPECT_EQ(ErrorStatus, 0);

  held[7] = String();  // one entry free again
  const String fits("fits");
  EXPECT_EQ(fits.view(), "fits");
  EXPECT_EQ(ErrorStatus, 0);
  for (std::uint32_t i = 0; i < kMostValues; ++i) {
    if (i != 7) {
      EXPECT_EQ(held[i].view(), pattern(3, static_cast<int>(i)));
    }
  }
}

// Compaction slides the live values down over the room of the dropped
// ones, in the order of their places, whatever order they were placed and
// dropped in; a value placed in an entry freed before lies above the
// values of the entries after it.
struct HoleCase {
  const char* name;
  // A number above 0 places a value of that many bytes; -n drops the n-th
  // value placed, counted from 0.
  std::vector<int> steps;
};

void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

class CompactionTest : public MachineTest,
                       public ::testing::WithParamInterface<HoleCase> {};

TEST_P(CompactionTest, LiveValuesKeepTheirBytesAndDroppedOnesTheirRoom) {
  std::vector<String> values;
  std::vector<std::string> expected;
  for (const int step : GetParam().steps) {
    if (step > 0) {
      const int seed = static_cast<int>(values.size());
      values.emplace_back(pattern(static_cast<std::size_t>(step), seed));
      expected.push_back(pattern(static_cast<std::size_t>(step), seed));
    } else {
      values.at(static_cast<std::size_t>(-step)) = String();
      expected[static_cast<std::size_t>(-step)].clear();
    }
  }
  std::uint32_t live_room = 0;
  for (const std::string& s : expected) live_room += taken_by(s.size());
  ASSERT_EQ(ErrorStatus, 0);
  EXPECT_EQ(string_space().reclaim(), kSize - live_room);
  // A value that takes all the room left lands right above the live ones.
  const String all(pattern(kSize - live_room - 2, 99));
  EXPECT_EQ(ErrorStatus, 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].view(), expected[i]) << "value " << i;
  }
  EXPECT_EQ(all.view(), pattern(kSize - live_room - 2, 99));
}

INSTANTIATE_TEST_SUITE_P(
    Holes, CompactionTest,
    ::testing::Values(
        HoleCase{"NothingDropped", {10, 20, 30}},
        HoleCase{"AllDropped", {10, 20, 30, -0, -1, -2}},
        HoleCase{"LowestDropped", {10, 20, 30, -0}},
        HoleCase{"HighestDropped", {10, 20, 30, -2}},
        HoleCase{"EveryOther", {1, 2, 3, 4, 5, 6, 7, 8, -1, -3, -5, -7}},
        HoleCase{"RunsOfDropped", {9, 4, 4, 9, 4, 4, 9, 4, -1, -2, -4, -5}},
        HoleCase{"ValuesOverlapTheirOldPlace", {3, 5000, 5000, 3, -0, -2}},
        // The freed entries are taken again by values placed higher up.
        HoleCase{"EntriesTakenAgain", {10, 20, 30, -0, 40, -1, 50, -3}},
        HoleCase{"EntriesTakenAgainInTurn",
                 {5, 6, 7, 8, -2, 9, -1, 10, -0, 11, -5, 12, -4}},
        HoleCase{"OneByteValues",
                 {1, 1, 1, 1, 1, 1, 1, 1, -0, -2, -5, -6, 1, 1, -7, -9}}),
    [](const auto& info) { return std::string(info.param.name); });

// After moves into and out of Strings, and values made again in freed
// entries, compaction still finds every value where its String looks.
TEST_F(StringSpaceTest, MovedStringsFollowTheirValues) {
  String a(pattern(100, 1));
  String gap(pattern(20000, 2));
  String b(pattern(200, 3));
  String c(std::move(b));  // moved into a new String
  String d("old d");
  d = std::move(c);  // into one that held a value, which is dropped
  String& same = d;
  d = std::move(same);  // onto itself: no change
  String e(pattern(300, 4));
  std::swap(a, e);
  gap = String();
  // Fits only once the hole is taken back.
  const String big(pattern(32768 - 102 - 202 - 302 - 2, 5));
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(a.view(), pattern(300, 4));
  EXPECT_EQ(e.view(), pattern(100, 1));
  EXPECT_EQ(d.view(), pattern(200, 3));
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(big.length(), 32768 - 102 - 202 - 302 - 2);
}

// Every String gone, whatever was moved: all the room and every entry is
// free again, so no value was dropped twice or kept by an empty String.
TEST_F(StringSpaceTest, EveryEntryAndAllTheRoomComeBack) {
  {
    std::vector<String> values(kMostValues);
    for (std::uint32_t i = 0; i < kMostValues; ++i) {
      values[i] = String(pattern(i + 1, static_cast<int>(i)));
    }
    String moved(std::move(values[3]));
    values[5] = std::move(values[6]);
    values[6] = std::move(moved);
  }
  EXPECT_EQ(string_space().reclaim(), kSize);
  std::vector<String> again(kMostValues);
  for (std::uint32_t i = 0; i < kMostValues; ++i) {
    again[i] = String("x");
  }
  EXPECT_EQ(ErrorStatus, 0);
}

// Many values made, moved, cut and dropped at random, against a model of
// the space that knows only the rule: each value that is not empty takes
// its length plus 2 bytes, a value is cut to the room left less its head,
// with 14, and one that finds not even a byte, or no free entry, leaves an
// assignment's target as it was. Short and long values mixed, and more
// holders than entries, fill both the bytes and the table now and then.
class Model {
 public:
  static constexpr std::size_t kHolders = kMostValues + 8;

  explicit Model(unsigned seed) : random_(seed) {}

  void step() {
    const std::size_t to = pick(kHolders);
    const std::size_t from = pick(kHolders);
    clear_error();
    switch (pick(8)) {
      case 0:
      case 1:
      case 2:
      case 3: {  // a new value
        const auto length =
            static_cast<std::uint16_t>(pick(4) == 0 ? pick(8000) : pick(8));
        const std::string text = pattern(length, static_cast<int>(pick(250)));
        expect_made(to, text, length);
        assign(held_[to], String(text));
        break;
      }
      case 4:
      case 5: {  // a substring of a value held, from 0 to past its end
        const std::string& s = model_[from];
        const auto start = static_cast<std::uint16_t>(pick(s.size() + 2));
        const auto count = static_cast<std::uint16_t>(pick(3000));
        const std::string part = start == 0 || start > s.size()
                                     ? std::string()
                                     : s.substr(start - 1, count);
        expect_made(to, part, static_cast<std::uint16_t>(part.size()));
        assign(held_[to], substring(held_[from], start, count));
        break;
      }
      case 6:  // a move, or onto itself, which changes nothing
        held_[to] = std::move(held_[from]);
        if (to != from) {
          model_[to] = std::move(model_[from]);
          model_[from].clear();
        }
        expected_error_ = 0;
        break;
      case 7:  // a drop
        held_[to] = String();
        model_[to].clear();
        expected_error_ = 0;
        break;
    }
  }

  // Looks at every value without compacting, so the room of values
  // dropped stays in holes between live ones until a value needs it.
  void check() const {
    for (std::size_t i = 0; i < kHolders; ++i) {
      ASSERT_EQ(held_[i].view(), model_[i]) << "holder " << i;
    }
    ASSERT_EQ(ErrorStatus, expected_error_);
  }
  // Compacts, and the room freed must be all the model leaves free.
  void check_reclaim() const { ASSERT_EQ(string_space().reclaim(), room()); }

 private:
  std::size_t pick(std::size_t n) { return random_() % n; }
  std::uint32_t live_room() const {
    std::uint32_t room = 0;
    for (const std::string& s : model_) room += taken_by(s.size());
    return room;
  }
  // The room a new value finds: none while every entry is in use.
  std::uint32_t room() const {
    std::uint32_t values = 0;
    for (const std::string& s : model_) values += s.empty() ? 0 : 1;
    return values < kMostValues ? kSize - live_room() : 0;
  }
  // The new value is made while every held value, its target's included,
  // is still alive.
  void expect_made(std::size_t to, const std::string& text,
                   std::uint16_t wanted) {
    const std::uint32_t room = this->room();
    expected_error_ = 0;
    if (wanted == 0) {
      model_[to].clear();
    } else if (taken_by(wanted) <= room) {
      model_[to] = text;
    } else {
      expected_error_ = kErrorStringSpaceFull;
      if (room > StringSpace::kOverhead) {
        model_[to] = text.substr(0, room - StringSpace::kOverhead);
      }
    }
  }

  std::minstd_rand random_;
  std::array<String, kHolders> held_;
  std::array<std::string, kHolders> model_;
  std::uint16_t expected_error_ = 0;
};

TEST_F(StringSpaceTest, ManyValuesMadeMovedAndDroppedMatchTheModel) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    start("");
    Model model(seed);
    for (int i = 0; i < 5000; ++i) {
      model.step();
      model.check();
      if (i % 100 == 99) model.check_reclaim();
      if (::testing::Test::HasFatalFailure()) {
        FAIL() << "seed " << seed << ", step " << i;
      }
    }
  }
}

TEST_F(StringSpaceTest, EachValueTakesItsLengthPlusTwo) {
  const String big(std::string(32766, 'a'));  // exactly the whole space
  EXPECT_EQ(big.length(), 32766);
  EXPECT_EQ(ErrorStatus, 0);
  const String more("b");
  EXPECT_TRUE(more.empty());
  EXPECT_TRUE(more.did_not_fit());
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
}

TEST_F(StringSpaceTest, FullSpaceCutsTheValueAndReplacesTheErrorNumber) {
  const String big(std::string(32768 - 2 - 100, 'a'));  // leaves 100 bytes
  raise_error(2);
  const String cut(std::string(200, 'c'));
  EXPECT_EQ(cut.length(), 98);
  EXPECT_EQ(cut.view(), std::string(98, 'c'));
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
}

TEST_F(StringSpaceTest, RoomOfDroppedValuesIsTakenBack) {
  String keep("kept");
  for (int i = 0; i < 1000; ++i) {
    String a(std::string(1000, static_cast<char>('a' + i % 26)));
    assign(keep, substring(a, 1, 4));
  }
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(keep.view(), std::string(4, static_cast<char>('a' + 999 % 26)));
}

TEST_F(StringSpaceTest, SubstringTakesItsBytesFromWhereCompactionMovedThem) {
  // The new value fits only after compaction, which slides the source
  // down and lays the filler over where the source was.
  String gap(std::string(10000, 'g'));
  const String source("0123456789");
  const String filler(std::string(32768 - 10002 - 12 - 2 - 3, 'f'));
  gap = String();
  const String part = substring(source, 3, 4);
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(part.view(), "2345");
  EXPECT_EQ(source.view(), "0123456789");
}

TEST_F(StringSpaceTest, ValuesSurviveCompaction) {
  String a("first"), gap(std::string(20000, 'g')), b("second");
  String moved_into(String("third"));
  String moved_out_of("fourth");
  String later(std::move(moved_out_of));
  gap = String();                             // leaves a hole below b
  const String big(std::string(20000, 'h'));  // fits only once b moves down
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(a.view(), "first");
  EXPECT_EQ(b.view(), "second");
  EXPECT_EQ(moved_into.view(), "third");
  EXPECT_EQ(later.view(), "fourth");
  EXPECT_EQ(moved_out_of.length(), 0);
  EXPECT_EQ(big.view(), std::string(20000, 'h'));
}

TEST_F(StringSpaceTest, ManyShortLivedValuesFitAgainAndAgain) {
  // Far more values than the space could hold at once, each dropped soon,
  // in the pattern of the scan: the space is compacted many times over.
  String held("h");
  String last;
  for (int i = 0; i < 100000; ++i) {
    const String one(std::string(1, static_cast<char>('a' + i % 26)));
    assign(last, substring(one, 1, 1));
    assign(held, String(std::string(i % 7 + 1, 'x')));
  }
  EXPECT_EQ(ErrorStatus, 0);
  EXPECT_EQ(last.view(), std::string(1, static_cast<char>('a' + 99999 % 26)));
  EXPECT_EQ(held.view(), std::string(99999 % 7 + 1, 'x'));
}

TEST_F(StringSpaceTest, AssignmentKeepsItsTargetWhenNothingFits) {
  String target("old");
  const String filler(std::string(32768 - 2 - 5 - 1, 'f'));  // 1 byte left
  assign(target, String("new value"));
  EXPECT_EQ(target.view(), "old");
  EXPECT_EQ(ErrorStatus, kErrorStringSpaceFull);
}

struct SubstringCase {
  std::uint16_t start, count;
  std::string expected;
};

void PrintTo(const SubstringCase& c, std::ostream* os) {
  *os << "(" << c.start << ", " << c.count << ")";
}

class SubstringTest : public MachineTest,
                      public ::testing::WithParamInterface<SubstringCase> {};

TEST_P(SubstringTest, TakesAtMostWhatRemains) {
  const String s("123456789");
  EXPECT_EQ(substring(s, GetParam().start, GetParam().count).view(),
            GetParam().expected);
  EXPECT_EQ(s.view(), "123456789");
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SubstringTest,
    ::testing::Values(SubstringCase{1, 4, "1234"}, SubstringCase{6, 4, "6789"},
                      SubstringCase{8, 4, "89"}, SubstringCase{9, 1, "9"},
                      SubstringCase{0, 4, ""}, SubstringCase{10, 1, ""},
                      SubstringCase{3, 0, ""}),
    [](const auto& info) {
      return "at" + std::to_string(info.param.start) + "count" +
             std::to_string(info.param.count);
    });

TEST_F(StringSpaceTest, EqualityComparesEveryByteAsItIs) {
  EXPECT_TRUE(equal(String("0042"), String("0042")));
  EXPECT_FALSE(equal(String("abcd"), String("ABCD")));
  EXPECT_FALSE(equal(String("abc"), String("abc ")));
  EXPECT_TRUE(equal(String(""), String("")));
  EXPECT_FALSE(
      equal(String(std::string("a\0b", 3)), String(std::string("a\0c", 3))));
}

}  // namespace
}  // namespace quorvel::runtime
