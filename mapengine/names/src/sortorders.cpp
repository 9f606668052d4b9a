// The table of sort orders loaded from files. Records are held by pointer in
// an array growing by 10, so growing never moves a record a collation
// points into.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "ce/bytes.h"
#include "derive.h"
#include "kx/enginefile.h"
#include "kx/names/collation.h"
#include "kx/tarray.h"

namespace {

constexpr int32_t kGrowStep = 10;
constexpr uint32_t kSection = 256;
// A count byte, three tables of one byte per character and 256 two-byte code points come before
// the code page.
constexpr uint32_t kCodePageAt = 1 + 3 * kSection + 2 * kSection;  // 1281

// FromFile holds this from the lookup through to the Add, so two threads cannot load the same path
// twice.
std::mutex g_lock;
// Records left at program exit go with the table.
struct Table {
  ~Table() {
    for (int32_t i = 0; i < records.GetCount(); ++i) delete records[i];
  }
  kxTArray<kxSortOrder_t*> records{kGrowStep};
};
kxTArray<kxSortOrder_t*>& Records() {
  static Table table;
  return table.records;
}

// Everything before the code page; the code page itself is optional.
uint32_t MinimumLength(int32_t sections) {
  // The fourth section has two bytes per character, so the plain formula, which gives 513 for two
  // sections, would come out 256 short for four.
  return sections == 4 ? kCodePageAt : 1 + static_cast<uint32_t>(sections) * kSection;
}

// The whole file, or empty with ok false.
bool ReadWhole(const char* path, std::vector<uint8_t>& data) {
  kxCEngineFile file;
  if (!kxCEngineFile::Register(path, &file) || !kxCEngineFile::Open(&file)) return false;
  bool ok = false;
  const int32_t length = kxCEngineFile::Seek(&file, 2, 0);
  if (length >= 0) {
    data.assign(static_cast<size_t>(length) + 1, 0);
    // An empty file counts as read; Build then refuses it because its section count is taken as 0.
    ok = length == 0 ||
         kxCEngineFile::ReadAt(&file, 0, 0, static_cast<uint32_t>(length), data.data()) == length;
    data.resize(static_cast<size_t>(length));
  }
  kxCEngineFile::Close(&file);
  return ok;
}

kxSortOrder_t* Build(const char* path, const std::vector<uint8_t>& data) {
  // Read as signed, so a first byte of 128 or more turns negative and fails the range test.
  const int32_t sections = static_cast<int8_t>(data.empty() ? 0 : data[0]);
  if (sections < 1 || sections > 4 || data.size() < MinimumLength(sections)) return nullptr;
  auto* r = new (std::nothrow) kxSortOrder_t;
  if (!r) return nullptr;
  r->name.InitCrt(path);
  r->sections = static_cast<uint16_t>(sections);
  const uint8_t* p = data.data() + 1;
  std::memcpy(r->primary, p, kSection);
  if (sections >= 2) std::memcpy(r->secondary, p + kSection, kSection);
  // A failed derivation leaves the classes partly written, so they are cleared and every character
  // falls in class 0.
  if (!kxDeriveClassesFrom(r->primary, r->classes)) std::memset(r->classes, 0, kSection);
  if (sections >= 3) std::memcpy(r->normalise, p + 2 * kSection, kSection);
  if (sections == 4) {
    for (uint32_t c = 0; c < kSection; ++c)
      r->toUnicode[c] = ce::get_le16(p + 3 * kSection + 2 * c);
    // The index is sorted from toUnicode, which must be filled first.
    kxBuildUnicodeIndex(r->toUnicode, r->unicodeIndex);
    if (data.size() >= kCodePageAt + 4)
      r->codePage = static_cast<int32_t>(ce::get_le32(data.data() + kCodePageAt));
  }
  return r;
}

}  // namespace

// Answers kFirstLoaded plus the record's place, or -1 on failure. Paths match by exact text, so
// two spellings of one file load twice. A failed load is not remembered and the next call tries
// again.
int32_t kxCSortOrderTable::FromFile(const char* path) {
  if (!path) return -1;
  std::lock_guard<std::mutex> hold(g_lock);
  kxTArray<kxSortOrder_t*>& records = Records();
  for (int32_t i = 0; i < records.GetCount(); ++i)
    if (std::strcmp(records[i]->name.c_str(), path) == 0) return i + kxCCollation::kFirstLoaded;
  std::vector<uint8_t> data;
  if (!ReadWhole(path, data)) return -1;
  kxSortOrder_t* r = Build(path, data);
  if (!r) return -1;
  if (!records.Add(r)) {
    delete r;
    return -1;
  }
  // The new record is the last one: with three records the answer is kFirstLoaded + 2.
  return records.GetCount() + kxCCollation::kFirstLoaded - 1;
}

int32_t kxCSortOrderTable::Count() {
  std::lock_guard<std::mutex> hold(g_lock);
  return Records().GetCount();
}

// The pointer is used after the lock is released and stays valid until Clear or program exit.
const kxSortOrder_t* kxCSortOrderTable::At(int32_t index) {
  std::lock_guard<std::mutex> hold(g_lock);
  kxTArray<kxSortOrder_t*>& records = Records();
  return index >= 0 && index < records.GetCount() ? records[index] : nullptr;
}

// Ends the life of every record given out by At, and numbers from FromFile start again at
// kFirstLoaded, so no collation may still use a loaded order.
void kxCSortOrderTable::Clear() {
  std::lock_guard<std::mutex> hold(g_lock);
  kxTArray<kxSortOrder_t*>& records = Records();
  for (int32_t i = 0; i < records.GetCount(); ++i) delete records[i];
  records.Clear();
}
