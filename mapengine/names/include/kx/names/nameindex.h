// Sorted name index: a binary search over a run of consecutive entry numbers
// whose names a name source reads, under the run's collation, narrowed by
// first-letter ranges when the place database keeps them, with a cursor
// holding the current position. Names are compared on at most 42
// characters.
#pragma once

#include <cstdint>

#include "kx/names/collation.h"

// Reads the name of an entry: at most size characters, terminated.
class kxCNameSource {
 public:
  virtual ~kxCNameSource() = default;
  virtual bool ReadName(uint32_t entry, char* buffer, int32_t size, int32_t flags,
                        int32_t parameter) = 0;
};

// First and last entry of one character class; first 0 = an empty class.
struct kxLetterRange_t {
  uint32_t first;
  uint32_t last;
};
constexpr int32_t kxLetterClassCount = 39;

// Where the place database keeps the letter ranges of its runs.
class kxLetterRangeCache {
 public:
  virtual ~kxLetterRangeCache() = default;
  // The 39 ranges kept under a key; null when it keeps none.
  virtual const kxLetterRange_t* Ranges(uint32_t key) = 0;
};

// A range cursor's position is {entry, 0}; a mapped cursor's {target row,
// index entry}.
struct kxIndexPos_t {
  uint32_t first = 0;
  uint32_t second = 0;
};

class kxCIndexCursor {
 public:
  virtual ~kxCIndexCursor() = default;
  virtual bool Seek(const kxIndexPos_t& position) = 0;
  virtual bool Next() = 0;
  virtual bool Previous() = 0;
  virtual bool First() = 0;
  virtual bool Last() = 0;
  virtual kxIndexPos_t* GetPosition(kxIndexPos_t* out) = 0;
  virtual bool Reset() = 0;
  virtual bool GoTo(uint32_t entry) = 0;
  // Back (on) to the first (last) position whose second word equals the
  // current one.
  virtual bool RewindRun();
  virtual bool AdvanceRun();

  void SetRange(uint32_t first, uint32_t last) {
    m_first = first;
    m_last = last;
  }
  uint32_t RangeFirst() const { return m_first; }
  uint32_t RangeLast() const { return m_last; }

 protected:
  uint32_t m_first = 0;
  uint32_t m_last = 0;
};

// Entries are the index's entry numbers; current 0 = none.
class kxCRangeCursor : public kxCIndexCursor {
 public:
  bool Seek(const kxIndexPos_t& position) override;
  bool Next() override;
  bool Previous() override;
  bool First() override;
  bool Last() override;
  kxIndexPos_t* GetPosition(kxIndexPos_t* out) override;
  bool Reset() override;
  bool GoTo(uint32_t entry) override;

 private:
  uint32_t m_current = 0;
};

// Reads mapping record n of a mapping record type: two words, the second
// naming the target row.
class kxIMappingSource {
 public:
  virtual ~kxIMappingSource() = default;
  virtual bool ReadMapping(uint32_t entry, uint32_t* w0, uint32_t* w1) = 0;
};

// Entries are mapping records, each naming a target row.
class kxCMappedCursor : public kxCIndexCursor {
 public:
  explicit kxCMappedCursor(kxIMappingSource* owner) : m_owner(owner) {}
  bool Seek(const kxIndexPos_t& position) override;
  bool Next() override;
  bool Previous() override;
  bool First() override;
  bool Last() override;
  kxIndexPos_t* GetPosition(kxIndexPos_t* out) override;
  bool Reset() override { return true; }
  bool GoTo(uint32_t entry) override;

 private:
  kxIMappingSource* m_owner;
  kxIndexPos_t m_position;
};

class kxCNameIndex {
 public:
  static constexpr int32_t kNameChars = 42;

  // Statuses of Find.
  enum : int32_t {
    kNotPositioned = 0,
    kEqual = 1,
    kAfterKey = 2,
    kAfterAll = 3,
    kDescendingAfterKey = 4,
    kDescendingBeforeAll = 5,
  };

  // From the engine heap; null when it is short.
  static kxCNameIndex* Create();
  // Destroys the cursor and frees the index.
  static void Destroy(kxCNameIndex* index);

  // Takes ownership; the previous cursor is destroyed.
  void SetCursor(kxCIndexCursor* cursor);
  void SetRange(uint32_t first, uint32_t last);
  void SetSource(kxCNameSource* source) { m_source = source; }
  void SetLetterRanges(kxLetterRangeCache* cache, uint32_t key) {
    m_letterRanges = cache;
    m_letterRangeKey = key;
  }

  // Positions on the key; status as above (0 when false).
  bool Find(const char* key, int32_t* status);
  // Positions on an entry equal to the key at or after entry `from`.
  bool FindExact(const char* key, uint32_t from);

  kxIndexPos_t GetPosition() const;
  bool Seek(const kxIndexPos_t& position) { return m_cursor && m_cursor->Seek(position); }
  bool Next() { return m_cursor && m_cursor->Next(); }
  bool Previous() { return m_cursor && m_cursor->Previous(); }
  bool First() { return m_first != 0 && m_cursor && m_cursor->First(); }
  bool Last() { return m_last != 0 && m_cursor && m_cursor->Last(); }

  uint32_t FirstEntry() const { return m_first; }
  uint32_t LastEntry() const { return m_last; }
  kxCIndexCursor* Cursor() const { return m_cursor; }

  // Set by the owners.
  kxCCollation collation;
  int32_t primaryOnly = 1;
  int32_t nameParameter = 0;
  int32_t descending = 0;

 private:
  kxCNameIndex();
  ~kxCNameIndex();

  // name(n) against the key, -1/0/1; false when the name cannot be read.
  bool CompareEntry(uint32_t n, const char* key, int32_t* r);
  bool GetLetterRange(uint8_t c, uint32_t* lo, uint32_t* hi);
  uint32_t NextClassStart(uint8_t c);
  uint32_t PreviousClassEnd(uint8_t c);
  const kxLetterRange_t* Ranges();
  bool LowerBound(uint32_t a, uint32_t b, const char* key, uint32_t* pos, bool* exact);
  bool LowerBoundDescending(uint32_t a, uint32_t b, const char* key, uint32_t* pos, bool* exact);

  kxCNameSource* m_source = nullptr;
  kxCIndexCursor* m_cursor = nullptr;
  uint32_t m_first = 0;
  uint32_t m_last = 0;
  kxLetterRangeCache* m_letterRanges = nullptr;
  uint32_t m_letterRangeKey = 0;
};
