// Record extractors. Packed record, layout mode 1 (little-endian, unaligned):
//   [8-byte mask when id -2 was asked] [4-byte CEOID when id 0 was asked]
//   then per selected property: I2/UI2 2 bytes, I4/UI4 4, R8/FILETIME 8,
//   LPWSTR the UTF-16 text with its 0 (a missing text is the empty text);
//   other types add nothing. Mask bit i marks selected property i missing.
// An update record always carries the 4-byte CEOID after the optional mask.
#include "extractor.h"
#ifndef OVN_DEVICE_BUILD
#include "remote.h"
#include "remote/remoteapi.h"
#endif

#include <cstring>
#include <new>

#include <ce/error.h>

#include "lodeaccess/uda.h"

namespace lodeaccess {
namespace {

// Packs the records of one database into a caller's buffer and writes packed records back, using
// the API's own exports under the shared recursive lock. Creation opens the database so that reads
// advance by themselves and turns the asked property numbers into full property ids. A fetch reads
// one record, packs it and repeats; a record that does not fit stays held in the extractor and is
// packed first by the next fetch. An update unpacks the same layout record by record. Calls on a
// volume reached through a remote context go to the device instead.
constexpr DWORD kRecordBuffer = 4096;
// The specs array in UdaCreateExtractor has this many entries, so an extractor chooses among at
// most 32 properties.
constexpr WORD kMaxProps = 32;
// Ids with a meaning of their own in the caller's list. Other ids are compared with the high 16
// bits of a property id, so the three large values can never match a property.
constexpr DWORD kSpecialOid = 0, kSpecialMask = 0xFFFFFFFEu, kSpecialSkip = 0xFFFFFFFFu,
                kSpecialCount = 0xFFFFFFFDu;

using Lock = std::lock_guard<std::recursive_mutex>;

// Answers -1 for text and for types the packed layout does not hold; callers use the sign to tell
// these from the fixed widths.
int FixedWidth(WORD type) {
  switch (type) {
    case CEVT_I2:
    case CEVT_UI2: return 2;
    case CEVT_I4:
    case CEVT_UI4: return 4;
    case CEVT_R8:
    case CEVT_FILETIME: return 8;
    default: return -1;
  }
}

// Writes the low byte first and advances the cursor: 0x1234 with width 2 becomes the bytes 34 12.
// Going byte by byte keeps it independent of the cursor's alignment.
void Put(LPBYTE& cursor, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) *cursor++ = static_cast<BYTE>(v >> (8 * i));
}

// Reverses Put, and like it checks no bounds: the caller tests the room first.
uint64_t Get(const BYTE*& cursor, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(*cursor++) << (8 * i);
  return v;
}

// Searches the held record by full property id, type included, because a back end may return the
// values in another order or leave some out. Null means the property is missing from this record.
const CEPROPVAL* FindProp(const Extractor& x, CEPROPID id) {
  const auto* vals = reinterpret_cast<const CEPROPVAL*>(x.record);
  for (WORD i = 0; i < x.readCount; ++i)
    if (vals[i].propid == id) return &vals[i];
  return nullptr;
}

size_t TextLen(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Measures the held record before anything is written. With mask, record id and one I4 the size is
// 8 + 4 + 4 = 16, the same for every record, so it is kept in fixedSize and not computed again. A
// selected text makes the size depend on the record: "ab" takes (2 + 1) * 2 = 6 bytes, and a
// missing text 2 for its terminator.
size_t PackedSize(Extractor& x) {
  if (x.fixedSize >= 0) return static_cast<size_t>(x.fixedSize);
  size_t size = (x.withMask ? 8 : 0) + (x.withOid ? 4 : 0);
  bool fixed = true;
  for (CEPROPID id : x.props) {
    WORD type = TypeFromPropID(id);
    int w = FixedWidth(type);
    if (w > 0) {
      size += static_cast<size_t>(w);
    } else if (type == CEVT_LPWSTR) {
      fixed = false;
      const CEPROPVAL* p = FindProp(x, id);
      size += (p && !p->wFlags && p->val.lpwstr ? TextLen(p->val.lpwstr) + 1 : 1) * 2;
    } else if (type == CEVT_BLOB || type == CEVT_STREAM || type == CEVT_RECID) {
      fixed = false;
      const CEPROPVAL* p = FindProp(x, id);
      size += (p && !p->wFlags ? p->val.blob.dwCount : 0) + 4;
    }
  }
  if (fixed) x.fixedSize = static_cast<int32_t>(size);
  return size;
}

// 0 packed, 2 does not fit, 3 record fault.
DWORD Pack(Extractor& x, LPBYTE& cursor, DWORD& room) {
  // bufferSize doubles as the mark that a record is held, so zero here means there is nothing to
  // pack.
  if (!x.bufferSize) return 2;
  if (x.mode != 1) return 0;
  size_t need = PackedSize(x);
  // Testing the whole size first means a record that does not fit leaves the buffer, cursor and
  // room untouched and can be packed again later.
  if (room < need) return 2;
  LPBYTE start = cursor;
  LPBYTE out = cursor;
  // The mask comes first in the layout but is known only after the loop, so its 8 bytes are
  // skipped here and filled in at the end.
  if (x.withMask) out += 8;
  if (x.withOid) Put(out, x.currentOid, 4);
  uint64_t mask = 0;
  for (size_t i = 0; i < x.props.size(); ++i) {
    CEPROPID id = x.props[i];
    // The high word of a property id is its number within the database; one above the count read
    // at creation is a record fault.
    if ((id >> 16) > x.propCount) return 3;
    const CEPROPVAL* p = FindProp(x, id);
    bool missing = !p || (p->wFlags & (CEDB_PROPNOTFOUND | CEDB_PROPDELETE));
    // With the first and third selected properties missing the mask is 1 | 4 = 5. The mask has 64
    // bits, so later properties get none.
    if (missing && i < 64) mask |= uint64_t{1} << i;
    WORD type = TypeFromPropID(id);
    switch (type) {
      case CEVT_I2:
      case CEVT_UI2: Put(out, missing ? 0 : p->val.uiVal, 2); break;
      case CEVT_I4:
      case CEVT_UI4: Put(out, missing ? 0 : p->val.ulVal, 4); break;
      case CEVT_R8: {
        uint64_t bits = 0;
        if (!missing) std::memcpy(&bits, &p->val.dblVal, 8);
        Put(out, bits, 8);
        break;
      }
      case CEVT_FILETIME:
        Put(out,
            missing ? 0
                    : (static_cast<uint64_t>(p->val.filetime.dwHighDateTime) << 32 |
                       p->val.filetime.dwLowDateTime),
            8);
        break;
      case CEVT_LPWSTR: {
        const WCHAR* s = missing ? nullptr : p->val.lpwstr;
        size_t n = s ? TextLen(s) : 0;
        for (size_t k = 0; k < n; ++k) Put(out, s[k], 2);
        Put(out, 0, 2);
        break;
      }
      default: break;
    }
  }
  if (x.withMask) {
    LPBYTE m = start;
    Put(m, mask, 8);
  }
  // The cursor and room move only once the record is complete; an earlier return leaves both at
  // the record's start.
  room -= static_cast<DWORD>(out - start);
  cursor = out;
  return 0;
}

// Ends the hold on the current record. Memory lent by the back end (caps bit 0) is freed through
// the API; the extractor's own buffer is kept for the next read. Calling it with no record held
// frees nothing.
void GiveBack(Extractor& x) {
  if (x.bufferSize && (x.caps & 1) && x.record)
    UdaFreeRecordMemory(&x.guid, x.providerId, x.record);
  if (x.caps & 1) x.record = nullptr;
  x.bufferSize = 0;
}

bool ReadNext(Extractor& x) {
  // The count is both input and output of the read, so it is set afresh before each one.
  x.readCount = static_cast<WORD>(x.props.size());
  if (x.caps & 1) {
    x.record = nullptr;
    x.bufferSize = 0;
    x.currentOid = UdaReadRecord(x.db, 0, &x.readCount, nullptr, &x.record, &x.bufferSize, nullptr);
  } else {
    x.record = reinterpret_cast<LPBYTE>(x.own.data());
    x.bufferSize = kRecordBuffer;
    x.currentOid =
        UdaReadRecord(x.db, 0, &x.readCount, x.props.data(), &x.record, &x.bufferSize, nullptr);
  }
  if (!x.currentOid) {
    x.bufferSize = 0;
    if (x.caps & 1) x.record = nullptr;
    return false;
  }
  // A read may succeed and report size 0; 1 stands in, since a zero would mark the record as not
  // held and the fetch would lose it.
  if (!x.bufferSize) x.bufferSize = 1;
  return true;
}

}  // namespace

// Gives the record back before closing the database it came from. The handle itself stays
// registered: the caller drops it afterwards.
void CloseExtractor(ovnCUdaHandle* h) {
  Extractor& x = *h->m_extractor;
  GiveBack(x);
  if (x.db != INVALID_HANDLE_VALUE) UdaCloseHandle(x.db);
  x.db = INVALID_HANDLE_VALUE;
}

}  // namespace lodeaccess

using namespace lodeaccess;

extern "C" HANDLE UdaCreateExtractor(HANDLE session, CEGUID* guid, CEOID db, DWORD* ids,
                                     DWORD count, DWORD mode) {
  Lock lock(ApiLock());
  if (!guid) return nullptr;
  ovnCUdaVolume* v = FindVolumeForExtractor(guid);
  if (!v) return INVALID_HANDLE_VALUE;
#ifndef OVN_DEVICE_BUILD
  if (v->m_pContext->IsRemote()) {
    // The device's provider extracts; its extractor id becomes a handle.
    ovnCUdaHandle* s = FindRemoteHandle(session);
    ovnCRemoteAPI* api = RemoteApi();
    if (!s || !api) return INVALID_HANDLE_VALUE;
    CEGUID g = MarkRemote(v->m_guid);
    DWORD id =
        api->UdaCreateExtractor(DeviceId(s->m_hRaw), &g, db, reinterpret_cast<const LONG*>(ids),
                                static_cast<LONG>(count), static_cast<LONG>(mode));
    if (id == 0xFFFFFFFFu || !id) return INVALID_HANDLE_VALUE;
    // If no handle can be made for the device's extractor, it is closed on the device, as no later
    // call could reach it.
    if (HANDLE h = WrapRemoteExtractor(v, FromDeviceId(id))) return h;
    api->UdaCloseExtractor(id);
    return nullptr;
  }
#endif
  if (!count || !ids) return nullptr;
  std::unique_ptr<Extractor> x(new (std::nothrow) Extractor());
  if (!x) return nullptr;
  x->guid = *guid;
  x->mode = mode;
  CEOID oid = db;
  x->db = UdaOpenDatabase(session, guid, &oid, nullptr, nullptr, CEDB_AUTOINCREMENT, nullptr);
  if (x->db == INVALID_HANDLE_VALUE) return nullptr;
  // Extractor has no destructor that closes its database, so each failure after the open must go
  // through here.
  auto fail = [&]() -> HANDLE {
    UdaCloseHandle(x->db);
    return nullptr;
  };
  if (!UdaGetProviderCaps(x->db, &x->caps)) return fail();
  if (x->caps & 1) {
    if (!UdaGetProviderID(x->db, &x->providerId)) return fail();
  } else {
    x->own.assign(kRecordBuffer / 8, 0);
  }
  // All specs share one name buffer because only the property ids are used; the names overwrite
  // one another.
  CEPROPSPEC specs[kMaxProps] = {};
  WCHAR name[64];
  for (auto& s : specs) {
    s.wVersion = CEPROPSPEC_VERSION;
    s.pwszPropName = name;
    s.cchPropName = 64;
  }
  WORD n = kMaxProps;
  if (!UdaGetDatabaseProps(x->db, &n, nullptr, specs)) return fail();
  x->propCount = n;
  for (DWORD i = 0; i < count; ++i) {
    DWORD id = ids[i];
    if (id == kSpecialSkip) continue;
    if (id == kSpecialOid) {
      x->withOid = true;
      continue;
    }
    if (id == kSpecialMask) {
      x->withMask = true;
      continue;
    }
    // The caller's array is changed too: with 5 properties the entry becomes 5, and the property
    // numbered 5 is then selected if there is one.
    if (id == kSpecialCount) id = ids[i] = n;
    for (WORD k = 0; k < n; ++k)
      if ((specs[k].propid >> 16) == id) {
        x->props.push_back(specs[k].propid);
        break;
      }
  }
  // When wrapping fails, x still owns the extractor, which lets fail close its database.
  if (HANDLE h = WrapForExtractor(v, x)) return h;
  return fail();
}

// Answers 0 when the buffer is full and records were placed, 1 when not even one record fits, 2 at
// the end of the data and 3 on a fault. The end may come together with records, so the caller must
// use the count with 2 as well.
extern "C" DWORD UdaExtractorFetch(HANDLE handle, LPBYTE buffer, DWORD size, DWORD* records) {
  Lock lock(ApiLock());
#ifndef OVN_DEVICE_BUILD
  if (ovnCUdaHandle* r = FindRemoteHandle(handle)) {
    ovnCRemoteAPI* api = RemoteApi();
    return api ? api->UdaExtractorFetch(DeviceId(r->m_hRaw), buffer, size, records) : 3;
  }
#endif
  ovnCUdaHandle* h = FindExtractorHandle(handle);
  if (!h || !records) return 3;
  Extractor& x = *h->m_extractor;
  if (x.db == INVALID_HANDLE_VALUE) return 3;
  *records = 0;
  LPBYTE cursor = buffer;
  DWORD room = buffer ? size : 0;
  DWORD placed = 0;
  for (;;) {
    if (x.bufferSize) {
      DWORD r = Pack(x, cursor, room);
      if (r == 2) {
        // The record stays held, so the caller can call again with a larger buffer and lose
        // nothing.
        if (!placed) return 1;
        *records = placed;
        return 0;
      }
      if (r != 0) return r;
      GiveBack(x);
      ++placed;
      // Records of one fixed size: a buffer without room for another is
      // full, and the end, if it comes next, is the next call's answer.
      if (x.fixedSize >= 0 && room < static_cast<DWORD>(x.fixedSize)) {
        *records = placed;
        return 0;
      }
    }
    // Reached with no record held. A read that fails and the end of the database look alike here.
    if (!ReadNext(x)) {
      *records = placed;
      return 2;
    }
  }
}

extern "C" DWORD UdaExtractorReset(HANDLE handle) {
  Lock lock(ApiLock());
#ifndef OVN_DEVICE_BUILD
  if (ovnCUdaHandle* r = FindRemoteHandle(handle)) {
    ovnCRemoteAPI* api = RemoteApi();
    return api ? api->UdaExtractorReset(DeviceId(r->m_hRaw)) : 3;
  }
#endif
  ovnCUdaHandle* h = FindExtractorHandle(handle);
  if (!h) return 3;
  Extractor& x = *h->m_extractor;
  // The held record belongs to the old position and would otherwise be the first one packed after
  // the reset.
  GiveBack(x);
  return UdaSeekDatabase(x.db, CEDB_SEEK_BEGINNING, 0, 0, nullptr) ? 0 : 3;
}

extern "C" DWORD UdaExtractorUpdate(HANDLE handle, const BYTE* buffer, DWORD size, DWORD records) {
  Lock lock(ApiLock());
#ifndef OVN_DEVICE_BUILD
  if (ovnCUdaHandle* r = FindRemoteHandle(handle)) {
    ovnCRemoteAPI* api = RemoteApi();
    return api ? api->UdaExtractorUpdate(DeviceId(r->m_hRaw), buffer, size,
                                         static_cast<LONG>(records))
               : 3;
  }
#endif
  ovnCUdaHandle* h = FindExtractorHandle(handle);
  if (!h) return 3;
  Extractor& x = *h->m_extractor;
  if (!buffer) return 3;
  // Text values are passed on as pointers into this buffer, so it must be aligned for 16-bit
  // units. Each packed part has an even length, which keeps the cursor even from there on.
  if (reinterpret_cast<uintptr_t>(buffer) & 1) return 4;
  if (x.mode != 1) return 5;
  for (CEPROPID id : x.props)
    if (FixedWidth(TypeFromPropID(id)) < 0 && TypeFromPropID(id) != CEVT_LPWSTR) return 5;
  // A non-zero size bounds the unpacking, so a short buffer is an error
  // rather than a read past its end.
  const BYTE* end = size ? buffer + size : nullptr;
  auto room = [&](const BYTE* c, size_t n) { return !end || static_cast<size_t>(end - c) >= n; };
  // One array serves all records; each entry is cleared before it is filled, so no flag or value
  // carries over from the record before.
  std::vector<CEPROPVAL> vals(x.props.size());
  const BYTE* cursor = buffer;
  for (DWORD r = 0; r < records; ++r) {
    if (reinterpret_cast<uintptr_t>(cursor) & 1) return 4;
    uint64_t mask = 0;
    if (x.withMask) {
      if (!room(cursor, 8)) return 3;
      mask = Get(cursor, 8);
    }
    if (!room(cursor, 4)) return 3;
    CEOID oid = static_cast<CEOID>(Get(cursor, 4));
    for (size_t i = 0; i < x.props.size(); ++i) {
      CEPROPVAL& p = vals[i];
      p = CEPROPVAL{};
      p.propid = x.props[i];
      // A set mask bit asks for the property's deletion. Its bytes are still present in the buffer
      // and are read past below.
      if (i < 64 && (mask >> i) & 1) p.wFlags = CEDB_PROPDELETE;
      WORD type = TypeFromPropID(p.propid);
      int w = FixedWidth(type);
      if (w > 0) {
        if (!room(cursor, static_cast<size_t>(w))) return 3;
        uint64_t v = Get(cursor, w);
        if (type == CEVT_R8)
          std::memcpy(&p.val.dblVal, &v, 8);
        else if (type == CEVT_FILETIME) {
          p.val.filetime.dwLowDateTime = static_cast<DWORD>(v);
          p.val.filetime.dwHighDateTime = static_cast<DWORD>(v >> 32);
        } else if (w == 2)
          p.val.uiVal = static_cast<USHORT>(v);
        else
          p.val.ulVal = static_cast<ULONG>(v);
      } else {
        // Text is referenced in place; the cursor must stay even.
        if (reinterpret_cast<uintptr_t>(cursor) & 1) return 4;
        p.val.lpwstr = reinterpret_cast<LPWSTR>(const_cast<BYTE*>(cursor));
        for (;;) {
          if (!room(cursor, 2)) return 3;
          uint64_t c = Get(cursor, 2);
          if (!c) break;
        }
      }
    }
    // Records are written one at a time, so a failure at the third leaves the first two written.
    if (!UdaWriteRecordProps(x.db, oid, static_cast<WORD>(vals.size()), vals.data())) return 3;
  }
  return 0;
}

extern "C" BOOL UdaCloseExtractor(HANDLE handle) {
  Lock lock(ApiLock());
  if (!handle || handle == INVALID_HANDLE_VALUE) return FALSE;
#ifndef OVN_DEVICE_BUILD
  if (ovnCUdaHandle* r = FindRemoteHandle(handle)) {
    ovnCRemoteAPI* api = RemoteApi();
    BOOL ok = api ? api->UdaCloseExtractor(DeviceId(r->m_hRaw)) : FALSE;
    // The local handle goes whatever the device answered, so it cannot be used again.
    DropExtractorHandle(r);
    return ok;
  }
#endif
  ovnCUdaHandle* h = FindExtractorHandle(handle);
  if (!h) return FALSE;
  CloseExtractor(h);
  DropExtractorHandle(h);
  return TRUE;
}

// An alias must be in the same translation unit as its target, so these ordinals are declared here
// and not beside those of frame.cpp.
#define UDA_ORDINAL(n, fn)                                                        \
  extern "C" __attribute__((visibility("default"))) __typeof__(fn) ce_ordinal_##n \
      __attribute__((alias(#fn)));
UDA_ORDINAL(42, UdaCreateExtractor)
UDA_ORDINAL(43, UdaExtractorFetch)
UDA_ORDINAL(44, UdaExtractorReset)
UDA_ORDINAL(45, UdaExtractorUpdate)
UDA_ORDINAL(46, UdaCloseExtractor)
