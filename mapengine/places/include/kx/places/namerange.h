// Name range selection over a place table whose rows are sorted by name:
// the first and last row whose text begins with a key, found with two binary
// searches through a row comparator.
#pragma once

#include <cstdint>
#include <string>

class MainLayRecord;
class ZipCityTbl;

class kxCRowComparator {
 public:
  virtual ~kxCRowComparator() = default;
  // The row's text against the key (< 0, 0, > 0); false when the row cannot
  // be read.
  virtual bool Compare(int32_t row, const char* key, int32_t* result) = 0;
  virtual bool IsEmptyKey(const char* key) const { return !key || !*key; }
};

// The row's name through the place table, whole names or prefixes, first
// level, under the table's collation.
class kxCTableNameComparator : public kxCRowComparator {
 public:
  kxCTableNameComparator(MainLayRecord* table, bool prefix) : m_table(table), m_prefix(prefix) {}
  bool Compare(int32_t row, const char* key, int32_t* result) override;

 private:
  MainLayRecord* m_table;
  bool m_prefix;
};

// Zip/city row n's main name, prefix comparison; a row that cannot be read
// compares greater.
class kxCZipRowNameComparator : public kxCRowComparator {
 public:
  explicit kxCZipRowNameComparator(ZipCityTbl* zip) : m_zip(zip) {}
  bool Compare(int32_t row, const char* key, int32_t* result) override;

 private:
  ZipCityTbl* m_zip;
};

// The zip/city main name of a place table row, prefix comparison; a row
// without a readable zip/city row compares greater.
class kxCRowZipNameComparator : public kxCRowComparator {
 public:
  explicit kxCRowZipNameComparator(MainLayRecord* table) : m_table(table) {}
  bool Compare(int32_t row, const char* key, int32_t* result) override;

 private:
  MainLayRecord* m_table;
};

// Statuses: 1 equal, 2 greater, 3 beyond the range.
bool kxFindFirstRow(const char* key, int32_t a, int32_t b, kxCRowComparator* cmp, int32_t* status,
                    int32_t* row);
bool kxFindLastRow(const char* key, int32_t a, int32_t b, kxCRowComparator* cmp, int32_t* status,
                   int32_t* row);

struct kxCNameRange {
  static constexpr size_t kTextChars = 45;
  int32_t kind = 0;
  MainLayRecord* table = nullptr;
  std::string text;
  int32_t first = -1, last = -1;
  int32_t firstKey = 0, lastKey = -1;

  void Reset();
  // Kinds: 1 name prefix through the name index, 2 name prefix by search,
  // 3 the same name as row a, 4 rows by their zip/city name, 5 zip/city
  // rows. b -1: the row count.
  bool Select(int32_t a, int32_t b, int32_t kind, const char* key);
};
