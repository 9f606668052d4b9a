/*
 * Finds names in a numbered, sorted list and leaves a cursor on the result. Find and FindExact cut
 * the key to a fixed length, narrow the search to the entries of its first character's letter
 * class, and bisect there with names read through the source. The bisection holds only if the
 * source delivers names in ascending order of the collation. Entry numbers start at 1, because 0
 * stands for an empty range or an unplaced cursor. The index owns its cursor and hands it each
 * range it is given, so a range must be set before a search.
 */
#include "kx/names/nameindex.h"

#include <cstring>
#include <new>

#include "kx/heap.h"

namespace {

// The key as the index compares it: at most 42 characters.
struct Key {
  explicit Key(const char* key) {
    // strncpy writes no terminator when the key fills all kNameChars, so the zeroed extra
    // character ends the text. A null key stays the empty string.
    if (key) std::strncpy(text, key, kxCNameIndex::kNameChars);
  }
  char text[kxCNameIndex::kNameChars + 1] = {};
};

}  // namespace

// A run is a stretch of positions with the same second. The loop overshoots by one and steps back
// with Next; if Previous fails first, the cursor is already at the run's start. The position {0,
// 0} counts as unplaced and answers false.
bool kxCIndexCursor::RewindRun() {
  kxIndexPos_t p0, p;
  GetPosition(&p0);
  if (p0.first == 0 && p0.second == 0) return false;
  while (Previous()) {
    if (GetPosition(&p)->second != p0.second) {
      Next();
      break;
    }
  }
  return true;
}

bool kxCIndexCursor::AdvanceRun() {
  kxIndexPos_t p0, p;
  GetPosition(&p0);
  if (p0.first == 0 && p0.second == 0) return false;
  while (Next()) {
    if (GetPosition(&p)->second != p0.second) {
      Previous();
      break;
    }
  }
  return true;
}

bool kxCRangeCursor::Seek(const kxIndexPos_t& position) {
  if (position.first < m_first || position.first > m_last) return false;
  m_current = position.first;
  return true;
}

// Next does not start a walk: with m_current 0 it fails until First, Last or a Seek has placed the
// cursor.
bool kxCRangeCursor::Next() {
  if (m_current == 0 || m_current >= m_last) return false;
  ++m_current;
  return true;
}

bool kxCRangeCursor::Previous() {
  if (m_current == 0 || m_current <= m_first) return false;
  --m_current;
  return true;
}

bool kxCRangeCursor::First() {
  if (m_first == 0) return false;
  m_current = m_first;
  return true;
}

bool kxCRangeCursor::Last() {
  if (m_last == 0) return false;
  m_current = m_last;
  return true;
}

kxIndexPos_t* kxCRangeCursor::GetPosition(kxIndexPos_t* out) {
  out->first = m_current;
  // A constant second makes the whole range one run, so AdvanceRun from entry 7 of 5 to 9 ends on
  // 9.
  out->second = 0;
  return out;
}

bool kxCRangeCursor::Reset() {
  m_current = 0;
  return true;
}

bool kxCRangeCursor::GoTo(uint32_t entry) { return Seek(kxIndexPos_t{entry, 0}); }

bool kxCMappedCursor::GoTo(uint32_t entry) {
  if (!m_owner || entry < m_first || entry > m_last) return false;
  uint32_t w0 = 0, w1 = 0;
  // A failed read clears the position, while an entry out of range or a missing owner leaves the
  // old one standing.
  if (!m_owner->ReadMapping(entry, &w0, &w1)) {
    m_position = kxIndexPos_t{};
    return false;
  }
  // The entry goes into second, which Next, Previous and Seek step by; first holds the mapped
  // value, and a 0 there makes them refuse to move.
  m_position = kxIndexPos_t{w1, entry};
  return true;
}

bool kxCMappedCursor::Seek(const kxIndexPos_t& position) {
  if (position.first == 0 || m_first == 0 || m_last == 0 || position.second < m_first ||
      position.second > m_last)
    return false;
  return GoTo(position.second);
}

bool kxCMappedCursor::Next() {
  if (m_position.first == 0 || m_last == 0 || m_position.second >= m_last) return false;
  return GoTo(m_position.second + 1);
}

bool kxCMappedCursor::Previous() {
  if (m_position.first == 0 || m_first == 0 || m_position.second <= m_first) return false;
  return GoTo(m_position.second - 1);
}

bool kxCMappedCursor::First() { return m_first != 0 && GoTo(m_first); }

bool kxCMappedCursor::Last() { return m_last != 0 && GoTo(m_last); }

kxIndexPos_t* kxCMappedCursor::GetPosition(kxIndexPos_t* out) {
  *out = m_position;
  return out;
}

kxCNameIndex::kxCNameIndex() { collation.Select(kxCCollation::kNoCase); }

kxCNameIndex::~kxCNameIndex() { delete m_cursor; }

kxCNameIndex* kxCNameIndex::Create() {
  void* memory = kxMemAlloc(sizeof(kxCNameIndex), 1);
  return memory ? new (memory) kxCNameIndex() : nullptr;
}

void kxCNameIndex::Destroy(kxCNameIndex* index) {
  if (!index) return;
  // The object was built by placement new in kxMemAlloc memory, so the destructor is called by
  // hand and plain delete must not be used.
  index->~kxCNameIndex();
  kxMemFree(index);
}

void kxCNameIndex::SetCursor(kxCIndexCursor* cursor) {
  // Setting the same cursor again must not delete it, since it stays in use. Any other one
  // replaced here is destroyed.
  if (cursor != m_cursor) delete m_cursor;
  m_cursor = cursor;
  if (m_cursor && m_first != 0 && m_last >= m_first) {
    m_cursor->SetRange(m_first, m_last);
    m_cursor->Reset();
  }
}

void kxCNameIndex::SetRange(uint32_t first, uint32_t last) {
  m_first = first;
  m_last = last;
  if (!m_cursor) return;
  if (last < first) {
    m_cursor->SetRange(0, 0);
    return;
  }
  m_cursor->SetRange(first, last);
  m_cursor->Reset();
}

kxIndexPos_t kxCNameIndex::GetPosition() const {
  kxIndexPos_t p;
  if (m_cursor) m_cursor->GetPosition(&p);
  return p;
}

// Sets r below zero when entry n sorts before the key. False means the name could not be read and
// r is unchanged, so callers must test the result first.
bool kxCNameIndex::CompareEntry(uint32_t n, const char* key, int32_t* r) {
  char name[kNameChars + 1] = {};
  if (!m_source || !m_source->ReadName(n, name, kNameChars, 0, nameParameter)) return false;
  name[kNameChars] = 0;
  *r = collation.Compare(name, key, primaryOnly != 0);
  return true;
}

const kxLetterRange_t* kxCNameIndex::Ranges() {
  return m_letterRanges ? m_letterRanges->Ranges(m_letterRangeKey) : nullptr;
}

bool kxCNameIndex::GetLetterRange(uint8_t c, uint32_t* lo, uint32_t* hi) {
  if (m_first == 0 || m_last < m_first) return false;
  const kxLetterRange_t* ranges = Ranges();
  if (!ranges) {
    *lo = m_first;
    *hi = m_last;
    return true;
  }
  const kxLetterRange_t& r = ranges[collation.GetCharClass(c) % kxLetterClassCount];
  // A class without entries, such as {0, 0}, fails here because m_first is at least 1. Find then
  // turns to a neighbouring class.
  if (r.first < m_first || r.last > m_last || r.last < r.first) return false;
  *lo = r.first;
  *hi = r.last;
  return true;
}

// Skips empty classes above that of c and answers the first entry of the next filled one. m_last +
// 1 means there is none, which Find reads as past the end.
uint32_t kxCNameIndex::NextClassStart(uint8_t c) {
  uint32_t result = m_last + 1;
  const kxLetterRange_t* ranges = Ranges();
  const int32_t k = collation.GetCharClass(c);
  if (!ranges || k >= kxLetterClassCount - 1) return result;
  for (int32_t j = k + 1; j < kxLetterClassCount; ++j)
    if (ranges[j].first != 0 && ranges[j].last >= ranges[j].first) return ranges[j].first;
  return result;
}

uint32_t kxCNameIndex::PreviousClassEnd(uint8_t c) {
  uint32_t result = m_first - 1;
  const kxLetterRange_t* ranges = Ranges();
  const int32_t k = collation.GetCharClass(c);
  if (!ranges || k <= 0) return result;
  for (int32_t j = k - 1; j >= 0; --j)
    if (ranges[j].last != 0 && ranges[j].last >= ranges[j].first) return ranges[j].last;
  return result;
}

// Finds the first entry not below the key, or b + 1 if all are below; a must not exceed b. With
// entries 10 to 14 where 12 and 13 equal the key, the probes are 12 (count becomes 2) and 11 (a
// becomes 12), so the first duplicate wins.
bool kxCNameIndex::LowerBound(uint32_t a, uint32_t b, const char* key, uint32_t* pos, bool* exact) {
  int32_t r = 0;
  if (!CompareEntry(a, key, &r)) return false;
  if (r >= 0) {
    *pos = a;
    *exact = r == 0;
    return true;
  }
  if (!CompareEntry(b, key, &r)) return false;
  if (r < 0) {
    *pos = b + 1;
    *exact = false;
    return true;
  }
  uint32_t count = b - a + 1;
  while (count > 0) {
    const uint32_t half = count / 2;
    if (!CompareEntry(a + half, key, &r)) return false;
    if (r < 0) {
      a += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // The last probe may have been another entry, so the landing place is compared again to set
  // exact.
  if (!CompareEntry(a, key, &r) || r < 0) return false;
  *pos = a;
  *exact = r == 0;
  return true;
}

// The mirror search over the same ascending names: the last entry not above the key, or a - 1 if
// all are above. In the example of LowerBound it probes 12, 13 and 14 and ends on 13, the last
// duplicate.
bool kxCNameIndex::LowerBoundDescending(uint32_t a, uint32_t b, const char* key, uint32_t* pos,
                                        bool* exact) {
  int32_t r = 0;
  if (!CompareEntry(b, key, &r)) return false;
  if (r <= 0) {
    *pos = b;
    *exact = r == 0;
    return true;
  }
  if (!CompareEntry(a, key, &r)) return false;
  if (r > 0) {
    *pos = a - 1;
    *exact = false;
    return true;
  }
  uint32_t count = b - a + 1;
  while (count > 0) {
    const uint32_t half = count / 2;
    if (!CompareEntry(b - half, key, &r)) return false;
    if (r <= 0) {
      count = half;
    } else {
      b -= half + 1;
      count -= half + 1;
    }
  }
  if (!CompareEntry(b, key, &r) || r > 0) return false;
  *pos = b;
  *exact = r == 0;
  return true;
}

bool kxCNameIndex::Find(const char* text, int32_t* status) {
  int32_t st = kNotPositioned;
  // Written before any early return, so a failed search reports kNotPositioned.
  if (status) *status = st;
  if (m_first == 0 || m_last < m_first) return false;
  const Key key(text);
  const uint8_t c = static_cast<uint8_t>(key.text[0]);
  uint32_t lo = 0, hi = 0, pos = 0;
  bool exact = false;
  const bool down = descending != 0;
  if (GetLetterRange(c, &lo, &hi)) {
    const bool ok = down ? LowerBoundDescending(lo, hi, key.text, &pos, &exact)
                         : LowerBound(lo, hi, key.text, &pos, &exact);
    if (!ok) return false;
  } else {
    pos = down ? PreviousClassEnd(c) : NextClassStart(c);
  }
  if (exact) {
    st = kEqual;
  } else if (!down) {
    // The status is taken before pos is pulled back into the range. For entries 1 to 50 and a key
    // above them all, pos 51 gives kAfterAll and then becomes 50.
    st = pos > m_last ? kAfterAll : kAfterKey;
    if (pos > m_last) pos = m_last;
  } else {
    st = pos < m_first ? kDescendingBeforeAll : kDescendingAfterKey;
    if (pos < m_first) pos = m_first;
  }
  if (status) *status = st;
  if (!m_cursor) return true;
  if (!m_cursor->GoTo(pos)) return false;
  // Past every entry: on to the end of the last entry's run. A descending
  // run stays where the search put it (the run step would carry a range
  // cursor to the end of the run).
  return !down && st == kAfterAll ? m_cursor->AdvanceRun() : true;
}

// Searches upwards whatever descending says, so it lands on the first equal entry at or after
// from.
bool kxCNameIndex::FindExact(const char* text, uint32_t from) {
  if (m_first == 0 || m_last < m_first || m_last < from) return false;
  const Key key(text);
  uint32_t lo = 0, hi = 0, pos = 0;
  if (!GetLetterRange(static_cast<uint8_t>(key.text[0]), &lo, &hi) || hi < from) return false;
  // The test above ensured from <= hi, so the raised lo cannot pass hi. In a class of 20 to 30,
  // from 25 searches 25 to 30.
  if (from >= lo) lo = from;
  bool exact = false;
  if (!LowerBound(lo, hi, key.text, &pos, &exact) || !exact) return false;
  return m_cursor ? m_cursor->GoTo(pos) : true;
}
