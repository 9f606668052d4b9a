// Segment files of fixed-size records with their function header.
#include "stow_segment.h"

#include <ce/bytes.h>
#include <ce/cedb_wire.h>
#include <ce/wstr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stowvol {
namespace {

uint64_t g_nextSerial = 1;

// Lent record buffers: the address handed out and the block that holds it.
std::map<void*, std::pair<std::shared_ptr<CacheBlock>, int>>& Lent() {
  static auto* lent = new std::map<void*, std::pair<std::shared_ptr<CacheBlock>, int>>;
  return *lent;
}

int NaturalWidth(WORD type) {
  switch (type) {
    case CEVT_I2:
    case CEVT_UI2: return 2;
    case CEVT_I4:
    case CEVT_BOOL:
    case CEVT_UI4: return 4;
    case CEVT_R8:
    case CEVT_FILETIME: return 8;
    default: return 0;
  }
}

// Packing descriptors of the packed form: exponent in bits 23..16, stored
// type in bits 15..0.
DWORD PackingFor(int ordinal) {
  switch (ordinal) {
    case 2:
    case 3: return 0x00050003;  // 1e-5 units in 32 bits
    case 4: return 0x00000002;  // units of 1 in 16 bits
    case 5: return 0x00020002;  // 0.01 units in 16 bits
    default: return 0;
  }
}

bool ZeroExtended(WORD type) { return type == CEVT_UI2 || type == CEVT_UI4 || type == 64; }

// x * 10^e rounded half away from zero, saturated to the stored type.
int64_t Scale(double x, int e, WORD type) {
  if (!std::isfinite(x)) return 0;
  double t = std::trunc(x * std::pow(10.0, e + 1));
  t = std::clamp(t, -9.0e18, 9.0e18);
  const int64_t ti = static_cast<int64_t>(t);
  int64_t r = (std::llabs(ti) + 5) / 10;
  if (ti < 0) r = -r;
  const int width = NaturalWidth(type == 64 ? CEVT_R8 : type);
  if (width >= 8) return r;
  const int bits = width * 8;
  const int64_t lo = ZeroExtended(type) ? 0 : -(int64_t{1} << (bits - 1));
  const int64_t hi = ZeroExtended(type) ? (int64_t{1} << bits) - 1 : (int64_t{1} << (bits - 1)) - 1;
  return std::clamp(r, lo, hi);
}

}  // namespace

void LendBlock(void* ptr, std::shared_ptr<CacheBlock> block) {
  auto& e = Lent()[ptr];
  e.first = std::move(block);
  ++e.second;
}

bool ReturnLentBlock(void* ptr) {
  auto it = Lent().find(ptr);
  if (it == Lent().end()) return false;
  if (--it->second.second <= 0) Lent().erase(it);
  return true;
}

void ClearLentBlocks() { Lent().clear(); }

ovnCSequentialStorage::ovnCSequentialStorage(const Schema* schema, std::u16string folder,
                                             std::u16string baseName)
    : m_schema(schema),
      m_folder(std::move(folder)),
      m_baseName(std::move(baseName)),
      m_serial(g_nextSerial++) {}

ovnCSequentialStorage::~ovnCSequentialStorage() = default;

bool ovnCSequentialStorage::FunctionFound(const std::u16string& name, const WORD* ordinals,
                                          int count) {
  // A function over an ordinal the database lacks (0 included) would read
  // past the record: it is not registered.
  for (int i = 0; i < count; ++i)
    if (ordinals[i] < 1 || ordinals[i] > m_schema->Count()) return true;
  if (_wcsicmp(name.c_str(), u"bbox") == 0)
    Register(&m_bbox, ordinals, count);
  else if (_wcsicmp(name.c_str(), u"distance") == 0)
    Register(&m_length, ordinals, count);
  return true;
}

void ovnCSequentialStorage::Register(IStgFunction* fn, const WORD* ordinals, int count) {
  Slot& s = m_slots[fn->Slot()];
  s = Slot{};
  s.fn = fn;
  s.count = std::min(count, kMaxOrdinals);
  for (int i = 0; i < s.count; ++i) s.ordinals[i] = ordinals[i];
}

DWORD ovnCSequentialStorage::BlockOffset(int slot) const {
  DWORD offset = 4;
  for (int s = 0; s < kMaxSlots && m_slots[s].fn; ++s) {
    const DWORD size = static_cast<DWORD>(m_slots[s].fn->ResultCount() + 1) * 16;
    if (offset + size > m_dwHeader) return 0;  // blocks never pass the header
    if (s == slot) return offset;
    offset += size;
  }
  return 0;
}

void ovnCSequentialStorage::LoadResults(DWORD offset, int resultCount, BYTE* control,
                                        CEPROPVAL* results) const {
  *control = m_header[offset];
  for (int k = 0; k < resultCount; ++k)
    ReadPropVal32(&m_header[offset + 16 + 16 * static_cast<DWORD>(k)], &results[k]);
}

void ovnCSequentialStorage::StoreResults(DWORD offset, int resultCount, BYTE control,
                                         const CEPROPVAL* results) {
  m_header[offset] = control;
  for (int k = 0; k < resultCount; ++k)
    WritePropVal32(&m_header[offset + 16 + 16 * static_cast<DWORD>(k)], results[k]);
}

void ovnCSequentialStorage::InitFunctions() {
  for (int s = 0; s < kMaxSlots && m_slots[s].fn; ++s) {
    const DWORD offset = BlockOffset(s);
    if (!offset) break;
    BYTE control = 1;
    CEPROPVAL results[kMaxResults] = {};
    m_slots[s].fn->Init(&control, m_dwKey, results);
    StoreResults(offset, m_slots[s].fn->ResultCount(), control, results);
  }
}

bool ovnCSequentialStorage::UpdateFunctions(DWORD number, bool isNew, const CEPROPVAL* expanded) {
  for (int s = 0; s < kMaxSlots && m_slots[s].fn; ++s) {
    const DWORD offset = BlockOffset(s);
    if (!offset) break;
    IStgFunction* fn = m_slots[s].fn;
    BYTE control;
    CEPROPVAL results[kMaxResults] = {};
    LoadResults(offset, fn->ResultCount(), &control, results);
    if (!fn->Update(number, isNew, m_slots[s].ordinals, m_slots[s].count, expanded + 1,
                    m_schema->Count(), &control, results))
      return false;
    StoreResults(offset, fn->ResultCount(), control, results);
  }
  return true;
}

void ovnCSequentialStorage::ComputeLayout() {
  const int n = m_schema->Count();
  m_width.assign(static_cast<size_t>(n + 1), 0);
  m_offset.assign(static_cast<size_t>(n + 1), 0);
  m_packing.assign(static_cast<size_t>(n + 1), 0);
  if (m_version < 2) {
    m_dwStored = static_cast<DWORD>(n + 1) * 16;
    return;
  }
  int at = 0;
  for (int k = 1; k <= n; ++k) {
    const WORD type = TypeFromPropID(m_schema->props[static_cast<size_t>(k - 1)]);
    int width = 0;
    if (k != m_schema->keyOrdinal) {
      const DWORD packing = PackingFor(k);
      if (packing && type == CEVT_R8) {
        m_packing[static_cast<size_t>(k)] = packing;
        width = NaturalWidth(static_cast<WORD>(packing & 0xFFFF));
      } else {
        width = NaturalWidth(type);
      }
    }
    m_offset[static_cast<size_t>(k)] = at;
    m_width[static_cast<size_t>(k)] = width;
    at += width;
  }
  m_dwStored = static_cast<DWORD>(at);
}

void ovnCSequentialStorage::Expand(const uint8_t* stored, CEPROPVAL* out) const {
  const int n = m_schema->Count();
  if (m_version < 2) {
    for (int k = 0; k <= n; ++k) ReadPropVal32(stored + 16 * k, &out[k]);
    return;
  }
  out[0] = CEPROPVAL{};
  for (int k = 1; k <= n; ++k) {
    const size_t i = static_cast<size_t>(k);
    CEPROPVAL& v = out[k];
    v = CEPROPVAL{};
    v.propid = m_schema->props[i - 1];
    if (k == m_schema->keyOrdinal) {
      v.val.ulVal = m_dwKey;
      continue;
    }
    const uint8_t* p = stored + m_offset[i];
    const int w = m_width[i];
    if (m_packing[i]) {
      const WORD type = static_cast<WORD>(m_packing[i] & 0xFFFF);
      const int e = static_cast<int>((m_packing[i] >> 16) & 0xFF);
      int64_t raw = 0;
      if (w == 2)
        raw = ZeroExtended(type) ? ce::get_le16(p) : static_cast<int16_t>(ce::get_le16(p));
      else if (w == 4)
        raw = ZeroExtended(type) ? int64_t{ce::get_le32(p)}
                                 : int64_t{static_cast<int32_t>(ce::get_le32(p))};
      else if (w == 8)
        raw = static_cast<int64_t>(ce::get_le64(p));
      v.val.dblVal = static_cast<double>(raw) / std::pow(10.0, e);
    } else if (w > 0) {
      uint8_t wire[16] = {};
      ce::put_le32(wire, v.propid);
      std::memcpy(wire + 8, p, static_cast<size_t>(w));
      ReadPropVal32(wire, &v);
      v.wFlags = 0;
    }
  }
}

void ovnCSequentialStorage::Pack(const CEPROPVAL& value, int ordinal, uint8_t* stored) const {
  const size_t i = static_cast<size_t>(ordinal);
  uint8_t* p = stored + m_offset[i];
  const int w = m_width[i];
  if (w == 0) return;
  if (m_packing[i] && TypeFromPropID(value.propid) == CEVT_R8) {
    const WORD type = static_cast<WORD>(m_packing[i] & 0xFFFF);
    const int e = static_cast<int>((m_packing[i] >> 16) & 0xFF);
    const uint64_t r = static_cast<uint64_t>(Scale(value.val.dblVal, e, type));
    if (w == 2) ce::put_le16(p, static_cast<uint16_t>(r));
    if (w == 4) ce::put_le32(p, static_cast<uint32_t>(r));
    if (w == 8) ce::put_le64(p, r);
    return;
  }
  uint8_t wire[16];
  WritePropVal32(wire, value);
  std::memcpy(p, wire + 8, static_cast<size_t>(w));
}

bool ovnCSequentialStorage::WriteHeader() {
  return m_file.WriteAt(0, m_header.data(), static_cast<DWORD>(m_header.size()));
}

LONG ovnCSequentialStorage::Open(DWORD key, const std::u16string& layout, DWORD disposition) {
  if (m_file.IsOpen()) return kErrAlreadyOpen;
  m_dwKey = key;
  const std::u16string stem = m_folder + m_baseName + u"_" + ce::format(u"%08x", key);
  if (!m_file.Open(stem + u".db", FILE_SHARE_READ | FILE_SHARE_WRITE, disposition)) return kErrFile;
  m_deleteList = {stem + u".db", stem + u".log"};
  const int n = m_schema->Count();
  const DWORD plain = static_cast<DWORD>(n + 1) * 16;
  const int64_t size = m_file.Size();
  uint8_t word[4] = {};
  const bool haveWord = size >= 4 && m_file.ReadAt(0, word, 4) == 4;
  int version = 2;
  if (haveWord) {
    version = ce::get_le32(word) >> 24;
    if (version == 0xFF) version = 0;
  }
  const DWORD h = version < 2 ? 10 * plain : kHeaderSizeV2;
  m_bFresh = !haveWord || version > 2 || size < static_cast<int64_t>(h);
  if (m_bFresh) {
    m_version = 2;
    m_dwHeader = kHeaderSizeV2;
    m_header.assign(kHeaderSizeV2, 0x01);
    ce::put_le32(m_header.data(), 0x02FFFFFFu);
    if (!m_file.Truncate(0) || !WriteHeader()) {
      m_file.Close();
      return kErrFile;
    }
  } else {
    m_version = version;
    m_dwHeader = h;
    m_header.assign(h, 0);
    if (m_file.ReadAt(0, m_header.data(), h) != static_cast<int64_t>(h)) {
      m_file.Close();
      return kErrFile;
    }
  }
  ComputeLayout();
  for (Slot& s : m_slots) s = Slot{};
  ParseLayout(layout, this);
  Register(&m_count, nullptr, 0);
  Register(&m_timeMark, nullptr, 0);
  if (m_bFresh) {
    // On disk at once, so that a crash before the first flush leaves
    // initialised blocks.
    InitFunctions();
    if (!WriteHeader()) {
      m_file.Close();
      return kErrFile;
    }
  }
  m_record.assign(m_dwStored, 0);
  return kOk;
}

LONG ovnCSequentialStorage::WriteRecord(HandleState* h, DWORD* number, const CEPROPVAL* values,
                                        int count) {
  if (!m_file.IsOpen()) return kErrNotOpen;
  if (count <= 0 || !values || !number) return kErrBadArgument;
  if (m_dwStored == 0) return kErrBadArgument;
  DWORD n = *number;
  const bool isNew = n == 0;
  if (!isNew) {
    if (n < kFirstRecord || n > kMaxRecord) return kErrNoRecord;
    if (m_file.ReadAt(RecordOffset(n), m_record.data(), m_dwStored) !=
        static_cast<int64_t>(m_dwStored))
      return kErrFile;
  } else {
    const int64_t size = m_file.Size();
    if (size < 0) return kErrFile;
    const uint64_t body = size > m_dwHeader ? static_cast<uint64_t>(size) - m_dwHeader : 0;
    if (body / m_dwStored > kMaxRecord - kFirstRecord) return kErrBadArgument;  // id bits full
    n = static_cast<DWORD>(body / m_dwStored) + kFirstRecord;
  }
  const int props = m_schema->Count();
  for (int i = 0; i < count; ++i) {
    const int ordinal = static_cast<int>(values[i].propid >> 16);
    if (ordinal < 1 || ordinal > props) continue;
    if (m_version >= 2) {
      if (ordinal != m_schema->keyOrdinal) Pack(values[i], ordinal, m_record.data());
    } else {
      CEPROPVAL v = values[i];
      if (v.wFlags & CEDB_PROPDELETE) v.wFlags = CEDB_PROPNOTFOUND;
      WritePropVal32(&m_record[16 * static_cast<size_t>(ordinal)], v);
    }
  }
  if (m_version < 2) m_record[0] = 0;  // a written record is live
  if (!m_file.WriteAt(RecordOffset(n), m_record.data(), m_dwStored)) return kErrFile;
  std::vector<CEPROPVAL> expanded(static_cast<size_t>(props + 1));
  Expand(m_record.data(), expanded.data());
  const bool accepted = UpdateFunctions(n, isNew, expanded.data());
  if (h) {
    if (h->boundSegment != m_serial || (n >= h->first && n < h->end)) h->Empty();
    h->boundSegment = m_serial;
  }
  *number = n;
  return accepted ? kOk : kErrRefused;
}

bool ovnCSequentialStorage::LoadCache(HandleState& h, DWORD number) {
  h.Empty();
  h.boundSegment = m_serial;
  if (m_dwStored == 0) return false;
  const size_t slots = static_cast<size_t>(m_schema->Count() + 1);
  // A block still lent to a caller stays with it; the cache takes a new one.
  auto block = std::make_shared<CacheBlock>();
  block->vals.assign(slots * kCacheRecords, CEPROPVAL{});
  std::vector<uint8_t> raw(static_cast<size_t>(m_dwStored) * kCacheRecords);
  const int64_t got =
      m_file.ReadAt(RecordOffset(number), raw.data(), static_cast<DWORD>(raw.size()));
  if (got <= 0) return false;
  const DWORD records = static_cast<DWORD>(got / m_dwStored);
  if (records == 0) return false;
  for (DWORD r = 0; r < records; ++r) Expand(&raw[r * m_dwStored], &block->vals[r * slots]);
  h.block = std::move(block);
  h.first = number;
  h.end = number + records;
  return true;
}

LONG ovnCSequentialStorage::Seek(HandleState& h, DWORD type, int32_t value, DWORD* record) {
  if (!m_file.IsOpen()) return kErrNotOpen;
  if (h.mode != 0) {
    if (type != CEDB_SEEK_BEGINNING || h.mode > kMaxSlots) return kErrNoRecord;
    const int slot = h.mode - 1;
    const DWORD offset = m_slots[slot].fn ? BlockOffset(slot) : 0;
    if (!offset || m_header[offset] != 0) return kErrNoRecord;
    *record = 0;
    return kOk;
  }
  DWORD current;
  switch (type) {
    case CEDB_SEEK_CEOID:
      if (value < static_cast<int32_t>(kFirstRecord)) return kErrNoRecord;
      current = static_cast<DWORD>(value);
      break;
    case CEDB_SEEK_BEGINNING: current = kFirstRecord; break;
    case CEDB_SEEK_CURRENT: {
      if (value != 1 && value != -1) return kErrNoRecord;
      const int64_t next = static_cast<int64_t>(h.currentRecord) + value;
      if (next < kFirstRecord) return kErrNoRecord;
      current = static_cast<DWORD>(next);
      break;
    }
    default: return kErrBadArgument;
  }
  const size_t slots = static_cast<size_t>(m_schema->Count() + 1);
  for (;; ++current) {
    if (!InCache(h, current) && !LoadCache(h, current)) return kErrNoRecord;
    const CEPROPVAL& head = h.block->vals[(current - h.first) * slots];
    if (m_version < 2 && (head.propid & 0xFF) == 1) continue;  // deleted
    break;
  }
  h.currentRecord = current;
  *record = current;
  return kOk;
}

LONG ovnCSequentialStorage::ReadRecord(HandleState& h, WORD* count, CEPROPID* ids, LPBYTE* buffer,
                                       DWORD* size, DWORD* record) {
  if (!count) return kErrBadArgument;
  const CEPROPVAL* source = nullptr;
  std::shared_ptr<CacheBlock> results;
  WORD have = 0;
  if (h.mode != 0) {
    const int slot = h.mode - 1;
    const DWORD offset = h.mode <= kMaxSlots && m_slots[slot].fn ? BlockOffset(slot) : 0;
    if (!offset || m_header[offset] != 0) return kErrBadContents;
    have = static_cast<WORD>(m_slots[slot].fn->ResultCount());
    results = std::make_shared<CacheBlock>();
    results->vals.resize(have);
    BYTE control;
    LoadResults(offset, have, &control, results->vals.data());
    source = results->vals.data();
    *count = have;
    *record = ((m_schema->dbid | 0xFE000000u) << 4) | static_cast<DWORD>(slot);
  } else {
    if (!InCache(h, h.currentRecord)) return kErrBadContents;
    have = static_cast<WORD>(m_schema->Count());
    const size_t slots = static_cast<size_t>(have) + 1;
    source = &h.block->vals[(h.currentRecord - h.first) * slots + 1];
    results = h.block;
    if (*count == 0) *count = have;
    *record = h.currentRecord;
  }
  // Property k of the record (1-based), null when the record has none.
  auto slotOf = [&](DWORD ordinal) -> const CEPROPVAL* {
    return ordinal >= 1 && ordinal <= have ? &source[ordinal - 1] : nullptr;
  };
  const DWORD need = static_cast<DWORD>(*count) * sizeof(CEPROPVAL);
  const bool haveBuffer = buffer && *buffer;
  if (haveBuffer) {
    // The caller's buffer holds *size bytes; nothing is written past it.
    if (!size || *size < need) return kErrSmallBuffer;
    auto* out = reinterpret_cast<CEPROPVAL*>(*buffer);
    for (WORD i = 0; i < *count; ++i) {
      const DWORD ordinal = ids ? ids[i] >> 16 : i + 1u;
      if (const CEPROPVAL* p = slotOf(ordinal)) {
        out[i] = *p;
      } else {
        out[i] = CEPROPVAL{};
        out[i].propid = ids ? ids[i] : ordinal << 16;
        out[i].wFlags = CEDB_PROPNOTFOUND;
      }
    }
  } else if (!ids && buffer) {
    // Lent without copying; the block lives until the caller gives it back.
    void* ptr = const_cast<CEPROPVAL*>(source);
    LendBlock(ptr, results);
    *buffer = static_cast<LPBYTE>(ptr);
  }
  if (size) *size = need;
  return kOk;
}

LONG ovnCSequentialStorage::DeleteRecord(HandleState* h, DWORD number) {
  if (!m_file.IsOpen()) return kErrNotOpen;
  if (m_version >= 2) return kErrPacked;
  if (number < kFirstRecord) return kErrNoRecord;
  const uint8_t deleted = 1;
  if (!m_file.WriteAt(RecordOffset(number), &deleted, 1)) return kErrFile;
  if (h && h->boundSegment == m_serial && number >= h->first && number < h->end) h->Empty();
  return kOk;
}

LONG ovnCSequentialStorage::Repair() {
  if (!m_file.IsOpen()) return kErrBadContents;
  InitFunctions();
  if (m_dwStored == 0) return Flush();
  const int64_t size = m_file.Size();
  if (size < 0) return kErrFile;
  const size_t slots = static_cast<size_t>(m_schema->Count() + 1);
  std::vector<CEPROPVAL> expanded(slots);
  std::vector<uint8_t> raw(m_dwStored);
  uint64_t at = m_dwHeader;
  for (; at + m_dwStored <= static_cast<uint64_t>(size); at += m_dwStored) {
    if (m_file.ReadAt(at, raw.data(), m_dwStored) != static_cast<int64_t>(m_dwStored))
      return kErrFile;
    Expand(raw.data(), expanded.data());
    if (m_version < 2 && raw[0] == 1) continue;  // deleted records are not counted
    UpdateFunctions(0, true, expanded.data());
  }
  if (at < static_cast<uint64_t>(size) && !m_file.Truncate(at)) return kErrFile;
  return Flush();
}

LONG ovnCSequentialStorage::Close() {
  if (!m_file.IsOpen()) return kOk;
  const bool ok = WriteHeader();
  m_file.Close();
  return ok ? kOk : kErrFile;
}

LONG ovnCSequentialStorage::Flush() {
  if (!m_file.IsOpen()) return kOk;
  return WriteHeader() && m_file.Flush() ? kOk : kErrFile;
}

LONG ovnCSequentialStorage::Delete() {
  if (m_file.IsOpen()) m_file.Truncate(0);
  m_file.Close();
  for (const auto& path : m_deleteList) DeleteFileW(path.c_str());
  return kOk;
}

LONG ovnCSequentialStorage::CutBack() {
  if (!m_file.IsOpen()) return kErrNotOpen;
  if (!m_file.Truncate(m_dwHeader)) return kErrFile;
  InitFunctions();
  return kOk;
}

uint64_t ovnCSequentialStorage::TimeMark() const {
  const DWORD offset = BlockOffset(kSlotTimeMark);
  if (!offset) return 0;
  CEPROPVAL r[2];
  BYTE control;
  LoadResults(offset, 2, &control, r);
  return (static_cast<uint64_t>(r[1].val.filetime.dwHighDateTime) << 32) |
         r[1].val.filetime.dwLowDateTime;
}

bool ovnCSequentialStorage::AssignTimeMark(uint64_t value) {
  const DWORD offset = BlockOffset(kSlotTimeMark);
  if (!offset) return false;
  CEPROPVAL r[2];
  BYTE control;
  LoadResults(offset, 2, &control, r);
  CEPROPVAL v{};
  v.propid = 2u << 16 | CEVT_FILETIME;
  v.val.filetime.dwLowDateTime = static_cast<DWORD>(value);
  v.val.filetime.dwHighDateTime = static_cast<DWORD>(value >> 32);
  if (!m_timeMark.Assign(&v, r, 1, 1)) return false;
  StoreResults(offset, 2, control, r);
  return true;
}

LONG ovnCSequentialStorage::ReadExpanded(DWORD number, std::vector<CEPROPVAL>& out) const {
  if (!m_file.IsOpen()) return kErrNotOpen;
  if (m_dwStored == 0) return kErrNoRecord;
  std::vector<uint8_t> raw(m_dwStored);
  const int64_t got = m_file.ReadAt(RecordOffset(number), raw.data(), m_dwStored);
  if (got == 0) return kErrNoRecord;
  if (got != static_cast<int64_t>(m_dwStored)) return kErrBadContents;
  out.assign(static_cast<size_t>(m_schema->Count() + 1), CEPROPVAL{});
  Expand(raw.data(), out.data());
  return kOk;
}

}  // namespace stowvol
