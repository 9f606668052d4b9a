// Storage session requests: a session function number and the arguments as
// items; each runs one call of the device's storage access provider, and
// the reply is a block of items. Every item, array and offset must lie
// inside the request, else the reply is an error. The provider's handles
// cross as 32-bit ids of the session registry, which closes what the PC
// left open when the link goes.
#include <ce/bytes.h>
#include <ce/error.h>
#include <ce/files.h>
#include <ce/kernel.h>

#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "link/udaargs.h"
#include "lodeaccess/uda.h"
#include "server.h"

namespace farhand {

namespace {

constexpr DWORD kNone = 0xFFFFFFFFu;
const HANDLE kNoHandle = INVALID_HANDLE_VALUE;

// Request items in order. A malformed item makes the request fail.
class Items {
 public:
  Items(const BYTE* data, DWORD size) : m_pData(data), m_dwSize(size) {}
  bool Next(const BYTE*& p, DWORD& n) {
    if (!linkwire::uda::NextItem(m_pData, m_dwSize, m_dwPos, p, n)) return m_bOk = false;
    return true;
  }
  // A u32 item; false when absent or malformed.
  bool U32(DWORD& v) {
    const BYTE* p;
    DWORD n;
    if (!Next(p, n) || !p || n < 4) return m_bOk = false;
    v = ce::get_le32(p);
    return true;
  }
  bool U16(WORD& v, bool* present = nullptr) {
    const BYTE* p;
    DWORD n;
    if (!Next(p, n)) return false;
    if (present) *present = p != nullptr;
    if (!p) return present != nullptr || (m_bOk = false);
    if (n < 2) return m_bOk = false;
    v = ce::get_le16(p);
    return true;
  }
  // A fixed-size record of exactly `size` bytes copied to `out`; null item:
  // false with present = false.
  bool Record(void* out, DWORD size, bool& present) {
    const BYTE* p;
    DWORD n;
    present = false;
    if (!Next(p, n)) return false;
    if (!p) return true;
    if (n != size) return m_bOk = false;
    std::memcpy(out, p, size);
    present = true;
    return true;
  }
  // A text item ending inside itself; null item gives an empty text and
  // present = false.
  bool Text(std::u16string& out, bool* present = nullptr) {
    const BYTE* p;
    DWORD n;
    out.clear();
    if (!Next(p, n)) return false;
    if (present) *present = p != nullptr;
    if (!p) return true;
    for (DWORD i = 0; i + 1 < n; i += 2) {
      char16_t c = static_cast<char16_t>(ce::get_le16(p + i));
      if (!c) return true;
      out.push_back(c);
    }
    return m_bOk = false;
  }
  bool Bytes(const BYTE*& p, DWORD& n) { return Next(p, n); }
  bool PropVals(std::vector<CEPROPVAL>& out) {
    if (!linkwire::uda::ReadPropVals(m_pData, m_dwSize, m_dwPos, out)) return m_bOk = false;
    return true;
  }
  bool PropSpecs(std::vector<CEPROPSPEC>& out) {
    if (!linkwire::uda::ReadPropSpecs(m_pData, m_dwSize, m_dwPos, out)) return m_bOk = false;
    return true;
  }
  bool Ok() const { return m_bOk; }
  DWORD Position() const { return m_dwPos; }
  bool AtEnd() const { return m_dwPos == m_dwSize; }
  // Back to an earlier position, for a second reading of the same items.
  void Rewind(DWORD position) {
    m_dwPos = position;
    m_bOk = true;
  }

 private:
  const BYTE* m_pData;
  DWORD m_dwSize;
  DWORD m_dwPos = 0;
  bool m_bOk = true;
};

// Reply items; the values they point to live as long as the builder.
class Reply {
 public:
  void U32(DWORD v) { m_List.AddU32(&m_U32.emplace_back(v)); }
  void U16(WORD v) { m_List.AddU16(&m_U16.emplace_back(v)); }
  void Null() { m_List.AddNull(); }
  void Guid(const CEGUID& g) { m_List.AddGuid(&m_Guids.emplace_back(g)); }
  void Bytes(const BYTE* p, DWORD n) {
    if (p)
      m_List.AddBytes(p, n);
    else
      m_List.AddNull();
  }
  ovnCRUdaArgumentList& List() { return m_List; }

 private:
  ovnCRUdaArgumentList m_List;
  std::deque<DWORD> m_U32;
  std::deque<WORD> m_U16;
  std::deque<CEGUID> m_Guids;
};

HANDLE Lookup(ovnSSessionRegistry& reg, DWORD id) {
  std::lock_guard lk(reg.lock);
  auto* held = reg.handles.Find(id);
  return held ? held->handle : nullptr;
}

DWORD Register(ovnSSessionRegistry& reg, HANDLE h, int kind) {
  if (h == kNoHandle || !h) return kNone;
  std::lock_guard lk(reg.lock);
  return reg.handles.Add({h, kind});
}

bool Unregister(ovnSSessionRegistry& reg, DWORD id, HANDLE* h = nullptr) {
  std::lock_guard lk(reg.lock);
  ovnSSessionRegistry::Held held{};
  if (!reg.handles.Remove(id, &held)) return false;
  if (h) *h = held.handle;
  return true;
}

void Close(const ovnSSessionRegistry::Held& held) {
  if (held.kind == 2)
    UdaCloseExtractor(held.handle);
  else
    UdaCloseHandle(held.handle);
}

void Mounted(ovnSSessionRegistry& reg, const CEGUID& guid, int step) {
  for (auto it = reg.mounts.begin(); it != reg.mounts.end(); ++it)
    if (std::memcmp(&it->guid, &guid, sizeof guid) == 0) {
      if (step > 0)
        ++it->count;
      else if (--it->count == 0)
        reg.mounts.erase(it);
      return;
    }
  if (step > 0) reg.mounts.push_back({guid, 1});
}

// Volume paths and files from the PC stay under the device root.
bool DevicePath(const std::u16string& p) {
  return !p.empty() && ce::device_path_is_contained(p.c_str());
}

// One row of the table; false when the request is malformed.
bool Run(ovnSSessionRegistry& reg, DWORD function, Items& in, Reply& out, DWORD& error,
         std::vector<std::shared_ptr<void>>& keep, std::vector<std::pair<HANDLE, BYTE*>>& records) {
  CEGUID vid{};
  bool hasVid = false;
  auto takeVid = [&] { return in.Record(&vid, sizeof vid, hasVid); };
  auto end = [&](DWORD result) {
    error = GetLastError();
    out.U32(error);
    out.U32(result);
  };
  DWORD h = 0, v = 0, w = 0;
  std::u16string text, text2;
  switch (function) {
    case 1: {  // UdaMount
      CEVOLUMEOPTIONS options{};
      bool hasOptions = false;
      bool present = false;
      if (!in.Text(text, &present) || !in.Record(&options, sizeof options, hasOptions) ||
          !in.U32(v))
        return false;
      CEGUID guid{};
      BOOL result = FALSE;
      if (present && !DevicePath(text))
        SetLastError(ERROR_FILE_NOT_FOUND);
      else
        result = UdaMount(&guid, present ? text.c_str() : nullptr, hasOptions ? &options : nullptr,
                          v | UDA_MOUNT_COPYMODE);
      error = GetLastError();
      if (result) {
        Mounted(reg, guid, +1);
      }
      out.U32(static_cast<DWORD>(result));
      out.U32(error);
      out.Guid(guid);
      return true;
    }
    case 2: return true;
    case 3:
    case 4:
    case 5: {
      if (!takeVid()) return false;
      CEGUID* g = hasVid ? &vid : nullptr;
      if (function == 3) {
        BOOL r = UdaUnmount(g);
        if (g) Mounted(reg, *g, -1);
        end(static_cast<DWORD>(r));
      } else if (function == 4) {
        end(static_cast<DWORD>(UdaFlush(g)));
      } else {
        HANDLE s = UdaCreateSession(g);
        error = GetLastError();
        out.U32(error);
        out.U32(Register(reg, s, 1));
      }
      return true;
    }
    case 6: {  // UdaCloseHandle: only what the PC was given
      if (!in.U32(h)) return false;
      HANDLE raw = nullptr;
      if (Unregister(reg, h, &raw))
        end(static_cast<DWORD>(UdaCloseHandle(raw)));
      else
        SetLastError(ERROR_INVALID_HANDLE), end(0);
      return true;
    }
    case 7: {
      if (!takeVid() || !in.U32(v)) return false;
      HANDLE e = UdaFindFirstDatabase(hasVid ? &vid : nullptr, v);
      error = GetLastError();
      out.U32(error);
      out.U32(Register(reg, e, 1));
      return true;
    }
    case 8: {
      if (!in.U32(h)) return false;
      CEGUID g{};
      CEOID oid = UdaFindNextDatabase(Lookup(reg, h), &g);
      end(oid);
      out.Guid(g);
      return true;
    }
    case 9: {
      auto hold = std::make_shared<CEOIDINFOEX>();
      CEOIDINFOEX* info = hold.get();
      bool hasInfo = false;
      if (!takeVid() || !in.U32(v) || !in.Record(info, sizeof *info, hasInfo)) return false;
      BOOL r = UdaOidGetInfo(hasVid ? &vid : nullptr, v, hasInfo ? info : nullptr);
      end(static_cast<DWORD>(r));
      if (hasInfo) {
        keep.push_back(hold);
        out.List().AddOidInfo(info);
      } else {
        out.Null();
      }
      return true;
    }
    case 10: {
      auto info = std::make_unique<CEDBASEINFOEX>();
      bool hasInfo = false;
      std::vector<CEPROPSPEC> specs;
      if (!takeVid() || !in.Record(info.get(), sizeof *info, hasInfo) || !in.U32(v) ||
          !in.PropSpecs(specs) || specs.size() != v)
        return false;
      CEOID oid = UdaCreateDatabase(hasVid ? &vid : nullptr, hasInfo ? info.get() : nullptr,
                                    static_cast<WORD>(v), specs.empty() ? nullptr : specs.data());
      end(oid);
      return true;
    }
    case 11: {  // UdaOpenDatabase
      DWORD flags = 0;
      CEOID oid = 0;
      bool hasOid = false, hasName = false, hasSort = false;
      auto sort = std::make_unique<SORTORDERSPECEX>();
      const BYTE* p;
      DWORD n;
      if (!in.U32(h) || !takeVid() || !in.Next(p, n)) return false;
      if (p) {
        if (n < 4) return false;
        oid = ce::get_le32(p);
        hasOid = true;
      }
      if (!in.Text(text, &hasName) || !in.Record(sort.get(), sizeof *sort, hasSort) ||
          !in.U32(flags))
        return false;
      HANDLE db = UdaOpenDatabase(Lookup(reg, h), hasVid ? &vid : nullptr, hasOid ? &oid : nullptr,
                                  hasName ? text.c_str() : nullptr, hasSort ? sort.get() : nullptr,
                                  flags, nullptr);
      error = GetLastError();
      out.U32(error);
      out.U32(Register(reg, db, 1));
      if (hasOid)
        out.U32(oid);
      else
        out.Null();
      return true;
    }
    case 12: {
      WORD count = 0;
      std::vector<CEPROPVAL> values;
      if (!in.U32(h) || !in.U32(v) || !in.U16(count) || !in.PropVals(values) ||
          values.size() != count)
        return false;
      end(UdaWriteRecordProps(Lookup(reg, h), v, count, values.empty() ? nullptr : values.data()));
      return true;
    }
    case 13: {  // UdaReadRecord
      WORD count = 0;
      bool hasCount = false;
      std::vector<DWORD> ids;
      DWORD size = 0;
      if (!in.U32(h) || !in.U32(v) || !in.U16(count, &hasCount)) return false;
      if (hasCount) {
        const BYTE* p;
        DWORD n;
        if (!in.Next(p, n)) return false;
        if (p) {
          if (n != 4u * count) return false;
          for (WORD i = 0; i < count; ++i) ids.push_back(ce::get_le32(p + 4 * i));
        }
      }
      {
        const BYTE* p;
        DWORD n;
        if (!in.Next(p, n)) return false;
        if (p && n >= 4) size = ce::get_le32(p);
      }
      HANDLE db = Lookup(reg, h);
      BYTE* buffer = size ? static_cast<BYTE*>(LocalAlloc(LPTR, size)) : nullptr;
      const WORD asked = count;
      CEOID oid = UdaReadRecord(db, v, hasCount ? &count : nullptr,
                                ids.empty() ? nullptr : ids.data(), &buffer, &size, nullptr);
      if (oid && !buffer && size) {
        // The volume is mounted to copy into the caller's buffer: without
        // one it only told the size, and the record stays current.
        buffer = static_cast<BYTE*>(LocalAlloc(LPTR, size));
        count = asked;
        if (buffer)
          oid = UdaReadRecord(db, v, hasCount ? &count : nullptr,
                              ids.empty() ? nullptr : ids.data(), &buffer, &size, nullptr);
      }
      end(oid);
      if (hasCount)
        out.U16(count);
      else
        out.Null();
      out.U32(size);
      if (buffer) records.emplace_back(db, buffer);
      if (buffer && hasCount && oid)
        out.List().AddPropVals(reinterpret_cast<const CEPROPVAL*>(buffer), count);
      else
        out.Null();
      return true;
    }
    case 14: {  // UdaSeekDatabase
      DWORD type = 0, index = 0;
      WORD count = 0;
      bool hasIndex = false;
      if (!in.U32(h) || !in.U32(type) || !in.U16(count)) return false;
      std::vector<CEPROPVAL> values;
      DWORD_PTR value = 0;
      const BYTE* p;
      DWORD n;
      const bool valueSeek = (type & (0x10 | 0x20 | 0x40 | 0x80 | 0x200)) != 0;
      // A value seek's values come as a property array, or as a number
      // when the caller gave none (the next-equal seek goes on from the
      // last values): a number item followed by the last item.
      const DWORD at = in.Position();
      DWORD number = 0;
      if (in.U32(number) && in.Next(p, n) && in.AtEnd()) {
        value = number;
      } else if (valueSeek) {
        in.Rewind(at);
        if (!in.PropVals(values)) return false;
        value = reinterpret_cast<DWORD_PTR>(values.empty() ? nullptr : values.data());
        if (values.size() < count) count = static_cast<WORD>(values.size());
        if (!in.Next(p, n)) return false;
      } else {
        return false;
      }
      if (p) hasIndex = true;
      // Any value seek whose values crossed as a number: the storage layer
      // would take the number for their address. Only "none" passes.
      if (values.empty() && value != 0 &&
          (valueSeek || (type & (CEDB_SEEK_VALUESMALLEROREQUAL | CEDB_SEEK_PREFIX)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        end(0);
        out.Null();
        return true;
      }
      CEOID oid = UdaSeekDatabase(Lookup(reg, h), type, value, count, hasIndex ? &index : nullptr);
      end(oid);
      if (hasIndex)
        out.U32(index);
      else
        out.Null();
      return true;
    }
    case 15:
    case 16: {
      if (!in.U32(h) || !in.U32(v)) return false;
      HANDLE s = Lookup(reg, h);
      if (function == 15) {
        BOOL r = UdaBeginTransaction(s, v);
        error = GetLastError();
        if (r) {
          if (reg.transaction != kNone && reg.transaction != h)
            UdaEndTransaction(Lookup(reg, reg.transaction), 0);
          reg.transaction = h;
        }
        SetLastError(error);
        end(static_cast<DWORD>(r));
      } else {
        BOOL r = UdaEndTransaction(s, static_cast<BOOL>(v));
        reg.transaction = kNone;
        end(static_cast<DWORD>(r));
      }
      return true;
    }
    case 17:
      if (!in.U32(h) || !in.U32(v)) return false;
      end(static_cast<DWORD>(UdaDeleteRecord(Lookup(reg, h), v)));
      return true;
    case 18: {
      auto info = std::make_unique<CEDBASEINFOEX>();
      bool hasInfo = false;
      if (!takeVid() || !in.U32(v) || !in.Record(info.get(), sizeof *info, hasInfo)) return false;
      end(static_cast<DWORD>(
          UdaSetDatabaseInfo(hasVid ? &vid : nullptr, v, hasInfo ? info.get() : nullptr)));
      return true;
    }
    case 19: {  // UdaGetDatabaseProps
      WORD count = 0;
      bool hasCount = false;
      if (!in.U32(h) || !in.U16(count, &hasCount)) return false;
      std::vector<DWORD> ids;
      std::vector<CEPROPSPEC> specs;
      bool hasSpecs = false;
      if (hasCount) {
        const BYTE* p;
        DWORD n;
        if (!in.Next(p, n)) return false;
        if (p) {
          if (n != 4u * count) return false;
          for (WORD i = 0; i < count; ++i) ids.push_back(ce::get_le32(p + 4 * i));
        }
        if (!in.PropSpecs(specs)) return false;
        hasSpecs = !specs.empty();
        if (hasSpecs && specs.size() != count) return false;
      }
      // Name buffers of the provider's answer, one per entry.
      std::vector<std::u16string> names(specs.size());
      for (size_t i = 0; i < specs.size(); ++i) {
        names[i].assign(specs[i].cchPropName + 1, u'\0');
        specs[i].pwszPropName = names[i].data();
      }
      BOOL r = UdaGetDatabaseProps(Lookup(reg, h), hasCount ? &count : nullptr,
                                   ids.empty() ? nullptr : ids.data(),
                                   hasSpecs ? specs.data() : nullptr);
      end(static_cast<DWORD>(r));
      if (hasCount) {
        out.U16(count);
        if (hasSpecs) {
          // Names kept so that they outlive this row.
          auto kept = std::make_shared<std::vector<CEPROPSPEC>>(specs);
          auto keptNames = std::make_shared<std::vector<std::u16string>>(std::move(names));
          for (size_t i = 0; i < kept->size(); ++i) {
            (*kept)[i].pwszPropName = (*keptNames)[i].data();
            (*kept)[i].cchPropName =
                static_cast<DWORD>(std::char_traits<char16_t>::length((*keptNames)[i].c_str()));
          }
          out.List().AddPropSpecs(kept->data(),
                                  count < kept->size() ? count : static_cast<DWORD>(kept->size()));
          keep.push_back(kept);
          keep.push_back(keptNames);
        } else {
          out.Null();
        }
      }
      return true;
    }
    case 20: {
      auto info = std::make_shared<BY_HANDLE_DB_INFORMATION>();
      bool hasInfo = false;
      if (!in.U32(h) || !in.Record(info.get(), sizeof *info, hasInfo)) return false;
      BOOL r = UdaGetDbInformation(Lookup(reg, h), hasInfo ? info.get() : nullptr);
      end(static_cast<DWORD>(r));
      if (hasInfo) {
        out.List().AddDbInformation(info.get());
        keep.push_back(info);
      } else {
        out.Null();
      }
      return true;
    }
    case 21: {  // UdaLoadFile
      const BYTE* p;
      DWORD n, size = 0;
      bool hasPath = false;
      if (!in.Text(text, &hasPath) || !in.U32(v) || !in.Bytes(p, n) || !in.U32(size)) return false;
      if (size > kAreaSize - 64) size = kAreaSize - 64;
      std::vector<BYTE> area;
      if (p) area.assign(size, 0);
      BOOL r = FALSE;
      if (!hasPath || !DevicePath(text))
        SetLastError(ERROR_FILE_NOT_FOUND);
      else
        r = UdaLoadFile(text.c_str(), v, p ? area.data() : nullptr, &size);
      end(static_cast<DWORD>(r));
      if (p) {
        auto kept = std::make_shared<std::vector<BYTE>>(std::move(area));
        keep.push_back(kept);
        out.Bytes(kept->data(), size < kept->size() ? size : static_cast<DWORD>(kept->size()));
      } else {
        out.Null();
      }
      out.U32(size);
      return true;
    }
    case 22: {
      bool a = false, b = false, c = false;
      std::u16string lib;
      if (!in.Text(lib, &a) || !in.Text(text, &b) || !in.Text(text2, &c) || !in.U32(v))
        return false;
      LPCWSTR params[1] = {text.c_str()}, names[1] = {text2.c_str()};
      end(static_cast<DWORD>(UdaActivateStorageEx(nullptr, a ? lib.c_str() : nullptr,
                                                  b ? params : nullptr, c ? names : nullptr,
                                                  v ? 1 : 0)));
      return true;
    }
    case 23: {
      bool present = false;
      if (!in.U32(h) || !in.Text(text, &present) || !in.U32(v)) return false;
      HANDLE raw = Lookup(reg, h);
      end(static_cast<DWORD>(
          UdaRemoveChildren(raw ? raw : reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h)), 0,
                            present ? text.c_str() : nullptr, v)));
      return true;
    }
    case 24: {
      if (!in.U32(h)) return false;
      DWORD caps = 0;
      end(static_cast<DWORD>(UdaGetProviderCaps(Lookup(reg, h), &caps)));
      out.U32(caps);
      return true;
    }
    case 25: {
      bool a = false, b = false;
      if (!in.Text(text, &a) || !in.Text(text2, &b)) return false;
      end(static_cast<DWORD>(
          UdaSetDependentDatabase(a ? text.c_str() : nullptr, b ? text2.c_str() : nullptr)));
      return true;
    }
    case 26: {
      if (!in.U32(h) || !in.U32(v) || !in.U32(w)) return false;
      HANDLE s = UdaOpenStream(Lookup(reg, h), v, w);
      error = GetLastError();
      out.U32(error);
      out.U32(Register(reg, s, 1));
      return true;
    }
    case 27:
    case 28: {
      const BYTE* p;
      DWORD n, count = 0, done = 0;
      if (!in.U32(h) || !in.Bytes(p, n) || !in.U32(count)) return false;
      HANDLE s = Lookup(reg, h);
      if (function == 27) {
        if (count > kAreaSize - 64) count = kAreaSize - 64;
        auto kept = std::make_shared<std::vector<BYTE>>(p ? count + 1 : 0);
        keep.push_back(kept);
        BYTE* area = p ? kept->data() : nullptr;
        BOOL r = UdaStreamRead(s, area, count, &done);
        end(static_cast<DWORD>(r));
        out.U32(done);
        out.Bytes(area, done < count ? done : count);
      } else {
        if (p && n < count) return false;
        BOOL r = UdaStreamWrite(s, p, count, &done);
        end(static_cast<DWORD>(r));
        out.U32(done);
      }
      return true;
    }
    case 29:
    case 31:
      if (!in.U32(h) || (function == 29 && !in.U32(v))) return false;
      end(static_cast<DWORD>(function == 29 ? UdaStreamSetSize(Lookup(reg, h), v)
                                            : UdaStreamSaveChanges(Lookup(reg, h))));
      return true;
    case 30: {
      DWORD position = 0;
      if (!in.U32(h) || !in.U32(v) || !in.U32(w)) return false;
      end(static_cast<DWORD>(UdaStreamSeek(Lookup(reg, h), static_cast<LONG>(v), w, &position)));
      out.U32(position);
      return true;
    }
    case 32: {  // UdaCreateExtractor
      const BYTE* p;
      DWORD n, count = 0, mode = 0;
      if (!in.U32(h) || !takeVid() || !in.U32(v) || !in.Bytes(p, n) || !in.U32(count) ||
          !in.U32(mode))
        return false;
      std::vector<DWORD> ids;
      if (p) {
        if (n != 4 * count) return false;
        for (DWORD i = 0; i < count; ++i) ids.push_back(ce::get_le32(p + 4 * i));
      }
      HANDLE x = UdaCreateExtractor(Lookup(reg, h), &vid, v, ids.empty() ? nullptr : ids.data(),
                                    static_cast<DWORD>(ids.size()), mode);
      error = GetLastError();
      out.U32(error);
      out.U32(Register(reg, x, 2));
      return true;
    }
    case 33: {  // UdaExtractorFetch
      DWORD size = 0, records = 0;
      if (!in.U32(h) || !in.U32(size)) return false;
      if (size > kAreaSize - 64) size = kAreaSize - 64;
      auto kept = std::make_shared<std::vector<BYTE>>(size + 1);
      keep.push_back(kept);
      BYTE* area = kept->data();
      DWORD r = UdaExtractorFetch(Lookup(reg, h), area, size, &records);
      error = GetLastError();
      out.U32(error);
      out.Bytes(area, size);
      out.U32(records);
      out.U32(r);
      return true;
    }
    case 34: {
      if (!in.U32(h)) return false;
      HANDLE raw = Lookup(reg, h);
      BOOL r = raw ? UdaCloseExtractor(raw) : FALSE;
      error = GetLastError();
      if (r) Unregister(reg, h);
      SetLastError(error);
      end(static_cast<DWORD>(r));
      return true;
    }
    case 35: {
      const BYTE* p;
      DWORD n;
      if (!in.U32(h) || !in.Bytes(p, n) || !in.U32(v)) return false;
      end(UdaExtractorUpdate(Lookup(reg, h), p, 1, v));
      return true;
    }
    case 36:
      if (!in.U32(h)) return false;
      end(UdaExtractorReset(Lookup(reg, h)));
      return true;
    case 37:
      if (!takeVid() || !in.U32(v)) return false;
      end(static_cast<DWORD>(UdaDeleteDatabase(hasVid ? &vid : nullptr, v)));
      return true;
    case 38: {
      // The PC never sends this one; its text item is taken as the bytes of
      // the device volume's id. A shorter or null item names no volume.
      const BYTE* p = nullptr;
      DWORD n = 0;
      if (!in.Bytes(p, n) || !in.U32(v)) return false;
      CEGUID g{};
      if (p && n >= sizeof g) std::memcpy(&g, p, sizeof g);
      end(static_cast<DWORD>(UdaNotifyVolumeOpened(&g, v)));
      return true;
    }
    default:
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      end(0);
      return true;
  }
}

}  // namespace

HRESULT DispatchSession(ovnSSessionRegistry& reg, DWORD length, const BYTE* data, DWORD* replySize,
                        BYTE** reply) {
  if (!length || !data || !replySize || !reply) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  *reply = nullptr;
  *replySize = 0;
  // An aligned copy: texts in it are read in place.
  std::vector<BYTE> request(data, data + length);
  Items in(request.data(), length);
  DWORD function = 0;
  if (!in.U32(function)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  Reply out;
  DWORD error = 0;
  std::vector<std::shared_ptr<void>> keep;
  std::vector<std::pair<HANDLE, BYTE*>> records;
  bool ok = Run(reg, function, in, out, error, keep, records) && in.Ok();
  if (!ok) {
    // A malformed request: an error reply, nothing else.
    Reply bad;
    bad.U32(ERROR_INVALID_DATA);
    bad.U32(0);
    *reply = bad.List().WriteBlock(*replySize);
    SetLastError(ERROR_INVALID_DATA);
  } else {
    *reply = out.List().WriteBlock(*replySize);
    SetLastError(error);
  }
  for (auto& [db, buffer] : records) {
    DWORD caps = 0, provider = 0;
    CEGUID guid{};
    if (UdaGetProviderCaps(db, &caps) && (caps & 1) && UdaGetProviderID(db, &provider) &&
        UdaGetVolumeGuid(db, &guid))
      UdaFreeRecordMemory(&guid, provider, buffer);
    else
      LocalFree(buffer);
  }
  return S_OK;
}

void CleanupSessions(ovnSSessionRegistry& reg) {
  std::lock_guard lk(reg.lock);
  if (reg.transaction != kNone) {
    auto* held = reg.handles.Find(reg.transaction);
    if (held) UdaEndTransaction(held->handle, 0);
    reg.transaction = kNone;
  }
  // Databases and streams before their sessions: the ids grow with time.
  auto& items = reg.handles.Items();
  for (auto it = items.rbegin(); it != items.rend(); ++it) Close(it->second);
  items.clear();
  for (auto& m : reg.mounts) {
    UdaFlush(&m.guid);
    for (DWORD i = 0; i < m.count; ++i) UdaUnmount(&m.guid);
  }
  reg.mounts.clear();
}

}  // namespace farhand
