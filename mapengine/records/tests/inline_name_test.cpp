// Type-16 records, shared runs and the key lookup.
#include "kx/records/inline_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests feed raw byte records to the type-16 decoder, then check run sharing and the 16-bit
// key lookup on small tables. Step reads from a position the caller owns, replaces the fields and
// name of the previous record and moves the position on. Name texts come from an allocator set for
// the whole process, so tests that change it must also put a working one back.
TEST(kxCInlineNameDecoder, PayloadLengthsDecideTheIdentifierForm) {
  struct Row {
    const char* legend;
    std::vector<uint8_t> payload;
    uint8_t first, second;
    uint32_t id;
    const char* name;
  } rows[] = {
      {"two identifier bytes: top and lowest", {1, 2, 0x0A, 0x0B}, 1, 2, 0x0A00000B, nullptr},
      {"three identifier bytes", {1, 2, 0x0A, 0x0B, 0x0C}, 1, 2, 0x0A000B0C, nullptr},
      {"four bytes little-endian and an inline name",
       {1, 2, 0x78, 0x56, 0x34, 0x12, 0x41, 0x42},
       1,
       2,
       0x12345678,
       "AB"},
      {"four bytes exactly, no name", {7, 8, 1, 0, 0, 0}, 7, 8, 1, nullptr},
      {"three bytes are too short", {1, 2, 3}, 255, 255, 0xFFFFFFFF, nullptr},
      {"empty", {}, 255, 255, 0xFFFFFFFF, nullptr},
  };
  // One decoder serves all rows, so each row also checks that nothing of the previous record
  // survives, such as the name AB in the row after it.
  std::unique_ptr<kxCInlineNameDecoder> d(kxCreateInlineNameDecoder());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Type(), 16);
  EXPECT_EQ(d->FirstByte(), 255);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // The payload sits after a 3-byte header the common step has passed.
    std::vector<uint8_t> rec = {0xEE, 0xEE, 0xEE};
    rec.insert(rec.end(), r.payload.begin(), r.payload.end());
    // The position is an offset into the whole record, so lengths are counted from here and not
    // from the start of the buffer.
    uint32_t pos = 3;
    d->Step(rec.data(), uint32_t(rec.size()), pos);
    EXPECT_EQ(d->FirstByte(), r.first);
    EXPECT_EQ(d->SecondByte(), r.second);
    // NameId is signed, so the all-ones identifier of a rejected record reads as -1 without this
    // cast.
    EXPECT_EQ(uint32_t(d->NameId()), r.id);
    if (r.name) {
      ASSERT_NE(d->InlineName(), nullptr);
      EXPECT_EQ(std::string(d->InlineName()), r.name);
    } else {
      EXPECT_EQ(d->InlineName(), nullptr) << "the previous name is freed";
    }
    // The end position is checked only for payloads long enough to decode.
    if (r.payload.size() >= 4) {
      EXPECT_EQ(pos, rec.size());
    }
  }
  uint32_t pos = 10;
  const uint8_t two[2] = {1, 2};
  // The length left must not be taken as a plain unsigned difference: 2 - 10 would wrap to
  // 4294967288 and pass as a long record.
  d->Step(two, 2, pos);  // position past the record
  EXPECT_EQ(d->NameId(), -1);
}

TEST(kxCInlineNameDecoder, FailedAllocationLeavesNoNameButConsumesRecord) {
  kxSetNameTextAllocator({[](uint32_t) -> void* { return nullptr; }, [](void*) {}});
  kxCInlineNameDecoder d;
  const uint8_t rec[] = {1, 2, 3, 4, 5, 6, 'x', 'y', 'z'};
  uint32_t pos = 0;
  d.Step(rec, sizeof rec, pos);
  EXPECT_EQ(d.InlineName(), nullptr);
  EXPECT_EQ(pos, sizeof rec);
  // The identifier is complete although the text could not be stored: bytes 3, 4, 5, 6 read with
  // the lowest first.
  EXPECT_EQ(d.NameId(), 0x06050403);
  // The allocator setting outlives this test, so the failing one is replaced before the next
  // decoder runs.
  kxSetNameTextAllocator(
      {[](uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }});
}

// Switching the allocator while a decoder holds a text: the text goes back
// to the heap that made it, the next one comes from the new allocator.
TEST(kxCInlineNameDecoder, ATextIsFreedByTheAllocatorThatMadeIt) {
  // The counters are static because lambdas that become plain function pointers cannot capture
  // locals.
  static int cAllocs, cFrees, engineAllocs, engineFrees;
  // Statics keep their values when the test is repeated in one process, so they are cleared on
  // entry.
  cAllocs = cFrees = engineAllocs = engineFrees = 0;
  const kxNameTextAllocator counted{[](uint32_t n) {
                                      ++cAllocs;
                                      return std::malloc(n);
                                    },
                                    [](void* p) {
                                      ++cFrees;
                                      std::free(p);
                                    }};
  const kxNameTextAllocator engine{[](uint32_t n) {
                                     ++engineAllocs;
                                     return std::malloc(n);
                                   },
                                   [](void* p) {
                                     ++engineFrees;
                                     std::free(p);
                                   }};
  kxSetNameTextAllocator(counted);
  {
    kxCInlineNameDecoder d;
    const uint8_t rec[] = {1, 2, 3, 4, 5, 6, 'a', 'b'};
    uint32_t pos = 0;
    d.Step(rec, sizeof rec, pos);
    ASSERT_STREQ("ab", d.InlineName());
    // The decoder still holds a text from the counted allocator here. The next Step must free it
    // there and allocate through the new one, which gives one count on each side.
    kxSetNameTextAllocator(engine);
    pos = 0;
    d.Step(rec, sizeof rec, pos);
    EXPECT_STREQ("ab", d.InlineName());
    EXPECT_EQ(1, cAllocs);
    EXPECT_EQ(1, cFrees);
    EXPECT_EQ(1, engineAllocs);
    EXPECT_EQ(0, engineFrees);
    // A record without a text frees the held one through its own heap.
    const uint8_t bare[] = {1, 2, 3, 4, 5, 6};
    pos = 0;
    d.Step(bare, sizeof bare, pos);
    EXPECT_EQ(nullptr, d.InlineName());
    EXPECT_EQ(1, engineFrees);
    pos = 0;
    // This leaves a second engine text in the decoder, and the switch that follows makes the
    // destructor run under a different allocator.
    d.Step(rec, sizeof rec, pos);
    kxSetNameTextAllocator(counted);
  }
  // Still 2 allocations, one for each record with a text; the bare record needed none.
  EXPECT_EQ(2, engineAllocs);
  EXPECT_EQ(2, engineFrees) << "the destructor frees through the engine's";
  EXPECT_EQ(1, cFrees);
  // No functions: the C heap again, the counted ones are not called.
  kxSetNameTextAllocator({nullptr, nullptr});
  kxCInlineNameDecoder d;
  const uint8_t rec[] = {1, 2, 3, 4, 5, 6, 'c'};
  uint32_t pos = 0;
  d.Step(rec, sizeof rec, pos);
  EXPECT_STREQ("c", d.InlineName());
  EXPECT_EQ(2, engineAllocs);
  EXPECT_EQ(1, cAllocs);
}

std::vector<kxIntPoint_t> Seq(std::initializer_list<int> v) {
  std::vector<kxIntPoint_t> s;
  // Each number becomes a point on the diagonal, so equal numbers mean equal points.
  for (int x : v) s.push_back({x, x});
  return s;
}

// Two lines share a run when A lies wholly in B, in either direction, or when at least two end
// points overlap so that the lines continue each other. For 5 6 1 2 and 8 7 2 1, reversing B gives
// 5 6 1 2 7 8. For 1 2 5 6 and 8 7 2 1 the reversed B also starts with 1 2, so the lines fork and
// the answer is false.
TEST(kxSharesRun, Cases) {
  struct Row {
    const char* legend;
    std::vector<kxIntPoint_t> a, b;
    bool want;
  } rows[] = {
      {"A lies wholly in B", Seq({1, 2, 3}), Seq({0, 1, 2, 3}), true},
      {"whole run reversed", Seq({1, 2}), Seq({2, 1}), true},
      {"inner run only", Seq({1, 2, 3}), Seq({9, 2, 3, 8}), false},
      {"one element never shares", Seq({1}), Seq({1, 2}), false},
      {"end of A joins start of B", Seq({5, 6, 1, 2}), Seq({1, 2, 7, 8}), true},
      {"start to start, opposite direction", Seq({1, 2, 5, 6}), Seq({2, 1, 7, 8}), true},
      {"end to end, opposite direction", Seq({5, 6, 1, 2}), Seq({8, 7, 2, 1}), true},
      {"start of A on end of B, opposite direction, doubles back", Seq({1, 2, 5, 6}),
       Seq({8, 7, 2, 1}), false},
      {"end to end, same direction is no join", Seq({5, 6, 1, 2}), Seq({7, 8, 1, 2}), false},
      {"single shared point", Seq({1, 2, 3}), Seq({3, 4, 5}), false},
      {"no common point", Seq({1, 2}), Seq({3, 4}), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(kxSharesRun(r.a.data(), uint32_t(r.a.size()), r.b.data(), uint32_t(r.b.size())),
              r.want);
  }
  // Zero lengths have to be settled before either pointer is read.
  EXPECT_FALSE(kxSharesRun(nullptr, 0, nullptr, 0));
}

TEST(kxFindByKey16, FirstOfEqualKeysAndLowBitsOnly) {
  int a = 1, b = 2, c = 3;
  const uint16_t keys[] = {7, 9, 9};
  void* const values[] = {&a, &b, &c};
  const kxKeyTable16 t{3, keys, values};
  EXPECT_EQ(kxFindByKey16(t, 9), &b);
  // Only the low 16 bits take part: 0x10007 becomes 7.
  EXPECT_EQ(kxFindByKey16(t, 0x10007), &a);
  EXPECT_EQ(kxFindByKey16(t, 8), nullptr);
  // The count alone decides what is searched, even though the arrays still hold three entries.
  const kxKeyTable16 empty{0, keys, values};
  EXPECT_EQ(kxFindByKey16(empty, 7), nullptr);
}

}  // namespace
