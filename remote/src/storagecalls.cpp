// Storage calls: each runs one function of the device's storage access
// library. The request is an argument list whose first item is the session
// number selecting the function; the reply is a list of items. Outcomes go
// to the thread's last error. Every reader stays inside the reply and the
// caller's buffers; a reply without its error or result item fails the call.
#include <ce/bytes.h>
#include <ce/error.h>
#include <ce/kernel.h>

#include <cstring>
#include <new>
#include <vector>

#include "link/udaargs.h"
#include "remoteimpl.h"

namespace {

// Reply items read in order; a missing item reads as absent.
class ItemReader {
 public:
  explicit ItemReader(std::vector<BYTE>& data) : m_Data(data) {}
  bool Item(const BYTE*& p, DWORD& n) {
    return linkwire::uda::NextItem(m_Data.data(), Size(), m_dwPos, p, n) && p;
  }
  bool U32(DWORD& v) {
    const BYTE* p;
    DWORD n;
    if (!Item(p, n) || n < 4) return false;
    v = ce::get_le32(p);
    return true;
  }
  bool U16(WORD& v) {
    const BYTE* p;
    DWORD n;
    if (!Item(p, n) || n < 2) return false;
    v = ce::get_le16(p);
    return true;
  }
  // A structure item of exactly `size` bytes into dst (when given).
  bool Struct(void* dst, DWORD size) {
    const BYTE* p;
    DWORD n;
    if (!Item(p, n) || n != size) return false;
    if (dst) std::memcpy(dst, p, size);
    return true;
  }
  bool PropVals(std::vector<CEPROPVAL>& out) {
    return linkwire::uda::ReadPropVals(m_Data.data(), Size(), m_dwPos, out);
  }
  bool PropSpecs(std::vector<CEPROPSPEC>& out) {
    return linkwire::uda::ReadPropSpecs(m_Data.data(), Size(), m_dwPos, out);
  }
  DWORD Position() const { return m_dwPos; }
  DWORD Size() const { return static_cast<DWORD>(m_Data.size()); }
  const BYTE* Data() const { return m_Data.data(); }

 private:
  std::vector<BYTE>& m_Data;
  DWORD m_dwPos = 0;
};

}  // namespace

bool ovnCRemoteApiImpl::StorageCall(BYTE frame, const ovnCRUdaArgumentList& args,
                                    std::vector<BYTE>& reply) {
  reply.clear();
  DWORD size = 0;
  std::unique_ptr<BYTE[]> block(args.WriteBlock(size));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  ovnCBuffer in(block.get(), size, size), out;
  if (CallRemote(frame, &in, &out, &farhand::kAnySize) && out.GetLength() > 0) {
    reply.assign(out.GetData(), out.GetData() + out.GetLength());
    return true;
  }
  SetLastError(m_dwLastError);
  return false;
}

namespace {

// E then R (or R then E); false with last error 13 when either is missing.
bool ErrorResult(ItemReader& r, DWORD& result, bool resultFirst = false) {
  DWORD e = 0, v = 0;
  bool ok = resultFirst ? r.U32(v) && r.U32(e) : r.U32(e) && r.U32(v);
  if (!ok) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  SetLastError(e);
  result = v;
  return true;
}

}  // namespace

// The shape of most storage calls: the listed arguments, then E and R.
DWORD ovnCRemoteApiImpl::SimpleStorageCall(BYTE frame, ovnCRUdaArgumentList& args, DWORD failure) {
  std::vector<BYTE> reply;
  if (!StorageCall(frame, args, reply)) return failure;
  ItemReader r(reply);
  DWORD result = failure;
  if (!ErrorResult(r, result)) return failure;
  return result;
}

#define STORAGE_ARGS(session)      \
  ovnCRemoteLock lock(*this);      \
  const DWORD sessionNo = session; \
  ovnCRUdaArgumentList args;       \
  args.AddU32(&sessionNo)

BOOL ovnCRemoteApiImpl::UdaDeleteRecord(DWORD db, CEOID oid) {
  STORAGE_ARGS(17);
  args.AddU32(&db);
  args.AddU32(&oid);
  return SimpleStorageCall(115, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaBeginTransaction(DWORD session, LONG level) {
  STORAGE_ARGS(15);
  args.AddU32(&session);
  args.AddI32(&level);
  return SimpleStorageCall(113, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaEndTransaction(DWORD session, LONG commit) {
  STORAGE_ARGS(16);
  args.AddU32(&session);
  args.AddI32(&commit);
  return SimpleStorageCall(114, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaGetDatabaseProps(DWORD db, WORD* count, CEPROPID* ids,
                                            CEPROPSPEC* specs) {
  STORAGE_ARGS(19);
  args.AddU32(&db);
  const WORD asked = count ? *count : 0;
  if (count) {
    args.AddU16(count);
    if (ids)
      args.AddU32Array(ids, asked);
    else
      args.AddNull();
    if (specs)
      args.AddPropSpecs(specs, asked);
    else
      args.AddNull();
  } else {
    args.AddNull();
  }
  // The caller's name buffers and their capacities, kept across the call.
  std::vector<LPWSTR> names;
  std::vector<DWORD> capacities;
  for (WORD i = 0; specs && i < asked; ++i) {
    names.push_back(specs[i].pwszPropName);
    capacities.push_back(specs[i].cchPropName + 1);
  }
  std::vector<BYTE> reply;
  if (!StorageCall(117, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0;
  if (!ErrorResult(r, result)) return FALSE;
  WORD n = 0;
  if (!r.U16(n)) return static_cast<BOOL>(result);
  if (!count) return static_cast<BOOL>(result);
  *count = n;
  std::vector<CEPROPSPEC> got;
  if (!specs || !r.PropSpecs(got)) return static_cast<BOOL>(result);
  // Only as many entries as the caller's array holds, each name bounded by
  // the buffer it came with.
  for (size_t i = 0; i < got.size() && i < asked; ++i) {
    CEPROPSPEC s = got[i];
    LPWSTR buffer = names[i];
    if (buffer && s.pwszPropName) {
      DWORD k = s.cchPropName < capacities[i] ? s.cchPropName : capacities[i] - 1;
      for (DWORD c = 0; c < k; ++c)
        buffer[c] =
            static_cast<WCHAR>(ce::get_le16(reinterpret_cast<const BYTE*>(s.pwszPropName) + 2 * c));
      buffer[k] = 0;
    }
    s.pwszPropName = buffer;
    specs[i] = s;
  }
  return static_cast<BOOL>(result);
}

BOOL ovnCRemoteApiImpl::UdaGetDbInformation(DWORD db, BY_HANDLE_DB_INFORMATION* info) {
  STORAGE_ARGS(20);
  args.AddU32(&db);
  args.AddDbInformation(info);
  std::vector<BYTE> reply;
  if (!StorageCall(118, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0;
  if (!ErrorResult(r, result)) return FALSE;
  r.Struct(info, sizeof(BY_HANDLE_DB_INFORMATION));
  return static_cast<BOOL>(result);
}

BOOL ovnCRemoteApiImpl::UdaMount(CEGUID* guid, const WCHAR* path, CEVOLUMEOPTIONS* options,
                                 DWORD flags) {
  STORAGE_ARGS(1);
  args.AddText(path);
  args.AddVolumeOptions(options);
  args.AddU32(&flags);
  std::vector<BYTE> reply;
  if (!StorageCall(100, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0;
  if (!ErrorResult(r, result, true)) return FALSE;
  if (result) r.Struct(guid, sizeof(CEGUID));
  return static_cast<BOOL>(result);
}

BOOL ovnCRemoteApiImpl::UdaUnmount(CEGUID* guid) {
  STORAGE_ARGS(3);
  args.AddGuid(guid);
  return SimpleStorageCall(101, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaFlush(CEGUID* guid) {
  STORAGE_ARGS(4);
  args.AddGuid(guid);
  return SimpleStorageCall(102, args, 0);
}

DWORD ovnCRemoteApiImpl::UdaCreateSession(CEGUID* guid) {
  STORAGE_ARGS(5);
  args.AddGuid(guid);
  return SimpleStorageCall(103, args, 0xFFFFFFFFu);
}

BOOL ovnCRemoteApiImpl::UdaCloseHandle(DWORD handle) {
  STORAGE_ARGS(6);
  args.AddU32(&handle);
  return SimpleStorageCall(104, args, 0);
}

DWORD ovnCRemoteApiImpl::UdaFindFirstDatabase(CEGUID* guid, DWORD type) {
  STORAGE_ARGS(7);
  args.AddGuid(guid);
  args.AddU32(&type);
  return SimpleStorageCall(105, args, 0xFFFFFFFFu);
}

CEOID ovnCRemoteApiImpl::UdaFindNextDatabase(DWORD find, CEGUID* guid) {
  STORAGE_ARGS(8);
  args.AddU32(&find);
  std::vector<BYTE> reply;
  if (!StorageCall(106, args, reply)) return 0;
  ItemReader r(reply);
  DWORD result = 0;
  if (!ErrorResult(r, result)) return 0;
  r.Struct(guid, sizeof(CEGUID));
  return result;
}

BOOL ovnCRemoteApiImpl::UdaOidGetInfo(CEGUID* guid, CEOID oid, CEOIDINFOEX* info) {
  STORAGE_ARGS(9);
  args.AddGuid(guid);
  args.AddU32(&oid);
  args.AddOidInfo(info);
  std::vector<BYTE> reply;
  if (!StorageCall(107, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0;
  if (!ErrorResult(r, result)) return FALSE;
  r.Struct(info, sizeof(CEOIDINFOEX));
  return static_cast<BOOL>(result);
}

CEOID ovnCRemoteApiImpl::UdaCreateDatabase(CEGUID* guid, CEDBASEINFOEX* info, DWORD count,
                                           CEPROPSPEC* specs) {
  STORAGE_ARGS(10);
  args.AddGuid(guid);
  args.AddDbInfo(info);
  args.AddU32(&count);
  args.AddPropSpecs(specs, specs ? count : 0);
  return SimpleStorageCall(108, args, 0);
}

DWORD ovnCRemoteApiImpl::UdaOpenDatabase(DWORD session, CEGUID* guid, CEOID* oid, const WCHAR* name,
                                         SORTORDERSPECEX* sort, DWORD flags) {
  STORAGE_ARGS(11);
  args.AddU32(&session);
  args.AddGuid(guid);
  if (oid)
    args.AddU32(oid);
  else
    args.AddNull();
  args.AddText(name);
  args.AddSortOrder(sort);
  args.AddU32(&flags);
  std::vector<BYTE> reply;
  if (!StorageCall(109, args, reply)) return 0xFFFFFFFFu;
  ItemReader r(reply);
  DWORD result = 0xFFFFFFFFu, id = 0;
  if (!ErrorResult(r, result)) return 0xFFFFFFFFu;
  if (r.U32(id) && oid) *oid = id;
  return result;
}

CEOID ovnCRemoteApiImpl::UdaWriteRecordProps(DWORD db, CEOID oid, WORD count, CEPROPVAL* values) {
  STORAGE_ARGS(12);
  args.AddU32(&db);
  args.AddU32(&oid);
  args.AddU16(&count);
  args.AddPropVals(values, values ? count : 0);
  return SimpleStorageCall(110, args, 0);
}

// The values land in the caller's buffer as this process's CEPROPVAL
// entries followed by their texts and blocks, the pointers moved there.
CEOID ovnCRemoteApiImpl::UdaReadRecord(DWORD db, DWORD flags, WORD* count, CEPROPID* ids,
                                       BYTE** buffer, DWORD* size) {
  STORAGE_ARGS(13);
  args.AddU32(&db);
  args.AddU32(&flags);
  const WORD asked = count ? *count : 0;
  if (count) {
    args.AddU16(count);
    if (ids)
      args.AddU32Array(ids, asked);
    else
      args.AddNull();
  } else {
    args.AddNull();
  }
  if (size)
    args.AddU32(size);
  else
    args.AddNull();
  std::vector<BYTE> reply;
  if (!StorageCall(111, args, reply)) return 0;
  ItemReader r(reply);
  DWORD result = 0;
  if (!ErrorResult(r, result)) return 0;
  const DWORD error = GetLastError();
  WORD n = 0;
  if (r.U16(n) && count) *count = n;
  DWORD deviceSize = 0;
  if (!size || !r.U32(deviceSize)) return result;
  std::vector<CEPROPVAL> values;
  if (result && (!r.PropVals(values) || values.empty())) values.clear();
  // Room for the entries and their data, each piece on a 4-byte boundary.
  size_t need = values.size() * sizeof(CEPROPVAL);
  for (const CEPROPVAL& v : values) {
    if (!ce::propval_has_data(v.propid, v.wFlags)) continue;
    size_t bytes = ce::propval_is_text(v.propid)
                       ? 2 * (std::char_traits<char16_t>::length(v.val.lpwstr) + 1)
                       : v.val.blob.dwCount;
    need += (bytes + 3) & ~size_t{3};
  }
  if (!values.empty() && buffer) {
    if (!*buffer) {
      auto* fresh = static_cast<BYTE*>(LocalAlloc(LPTR, need));
      if (!fresh) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      *buffer = fresh;
    } else if (need > *size) {
      // The caller's buffer is too small: nothing is copied.
      *size = static_cast<DWORD>(need);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    BYTE* base = *buffer;
    BYTE* at = base + values.size() * sizeof(CEPROPVAL);
    for (CEPROPVAL& v : values) {
      if (!ce::propval_has_data(v.propid, v.wFlags)) continue;
      if (ce::propval_is_text(v.propid)) {
        size_t bytes = 2 * (std::char_traits<char16_t>::length(v.val.lpwstr) + 1);
        std::memcpy(at, v.val.lpwstr, bytes);
        v.val.lpwstr = reinterpret_cast<LPWSTR>(at);
        at += (bytes + 3) & ~size_t{3};
      } else {
        std::memcpy(at, v.val.blob.lpb, v.val.blob.dwCount);
        v.val.blob.lpb = at;
        at += (v.val.blob.dwCount + 3) & ~DWORD{3};
      }
    }
    std::memcpy(base, values.data(), values.size() * sizeof(CEPROPVAL));
  }
  *size = static_cast<DWORD>((need + 3) & ~size_t{3});
  SetLastError(error);
  return result;
}

CEOID ovnCRemoteApiImpl::UdaSeekDatabase(DWORD db, DWORD type, DWORD_PTR value, WORD count,
                                         DWORD* index) {
  STORAGE_ARGS(14);
  args.AddU32(&db);
  args.AddU32(&type);
  args.AddU16(&count);
  const DWORD scalar = static_cast<DWORD>(value);
  if (value && (type & (0x10 | 0x20 | 0x40 | 0x80 | 0x200)))
    args.AddPropVals(reinterpret_cast<const CEPROPVAL*>(value), count);
  else
    args.AddU32(&scalar);
  if (index)
    args.AddU32(index);
  else
    args.AddNull();
  std::vector<BYTE> reply;
  if (!StorageCall(112, args, reply)) return 0;
  ItemReader r(reply);
  DWORD result = 0, at = 0;
  if (!ErrorResult(r, result)) return 0;
  if (r.U32(at) && index) *index = at;
  return result;
}

BOOL ovnCRemoteApiImpl::UdaLoadFile(const WCHAR* path, DWORD share, BYTE* buffer, DWORD* size) {
  ovnCRemoteLock lock(*this);
  if (!size) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const DWORD sessionNo = 21;
  ovnCRUdaArgumentList args;
  args.AddU32(&sessionNo);
  args.AddText(path);
  args.AddU32(&share);
  if (buffer)
    args.AddBytes(buffer, *size);
  else
    args.AddNull();
  args.AddU32(size);
  std::vector<BYTE> reply;
  if (!StorageCall(126, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0;
  if (!ErrorResult(r, result)) return FALSE;
  const BYTE* bytes = nullptr;
  DWORD n = 0, returned = 0;
  r.Item(bytes, n);
  if (!r.U32(returned)) return static_cast<BOOL>(result);
  // Never more than the caller's buffer holds nor the reply carries.
  if (buffer) {
    DWORD k = bytes ? (returned < n ? returned : n) : 0;
    if (k > *size) k = *size;
    // A count beyond the bytes copied is a broken reply: the caller would
    // read past what it was given.
    if (returned > k) {
      *size = 0;
      return SetLastError(ERROR_INVALID_BLOCK), FALSE;
    }
    std::memcpy(buffer, bytes, k);
  }
  *size = returned;
  return static_cast<BOOL>(result);
}

BOOL ovnCRemoteApiImpl::UdaActivateStorageEx(const WCHAR* library, const WCHAR** params,
                                             const WCHAR** names, DWORD count) {
  ovnCRemoteLock lock(*this);
  if (!params || !names) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const DWORD sessionNo = 22;
  ovnCRUdaArgumentList args;
  args.AddU32(&sessionNo);
  args.AddText(library);
  args.AddText(params[0]);
  args.AddText(names[0]);
  args.AddU32(&count);
  return SimpleStorageCall(127, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaRemoveChildren(DWORD handle, DWORD, const WCHAR* name, DWORD value) {
  STORAGE_ARGS(23);
  args.AddU32(&handle);
  args.AddText(name);
  args.AddU32(&value);
  return SimpleStorageCall(128, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaGetProviderCaps(DWORD handle, DWORD* caps) {
  ovnCRemoteLock lock(*this);
  if (!caps) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const DWORD sessionNo = 24;
  ovnCRUdaArgumentList args;
  args.AddU32(&sessionNo);
  args.AddU32(&handle);
  std::vector<BYTE> reply;
  if (!StorageCall(129, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0;
  if (!ErrorResult(r, result)) return FALSE;
  r.U32(*caps);
  return static_cast<BOOL>(result);
}

BOOL ovnCRemoteApiImpl::UdaSetDependentDatabase(const WCHAR* name, const WCHAR* parent) {
  STORAGE_ARGS(25);
  args.AddText(name);
  args.AddText(parent);
  return SimpleStorageCall(130, args, 0);
}

DWORD ovnCRemoteApiImpl::UdaOpenStream(DWORD db, DWORD prop, DWORD mode) {
  STORAGE_ARGS(26);
  args.AddU32(&db);
  args.AddU32(&prop);
  args.AddU32(&mode);
  return SimpleStorageCall(120, args, 0xFFFFFFFFu);
}

BOOL ovnCRemoteApiImpl::UdaStreamRead(DWORD stream, BYTE* buffer, DWORD size, DWORD* count) {
  STORAGE_ARGS(27);
  args.AddU32(&stream);
  if (buffer)
    args.AddBytes(buffer, size);
  else
    args.AddNull();
  args.AddU32(&size);
  std::vector<BYTE> reply;
  if (!StorageCall(121, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0, got = 0;
  if (!ErrorResult(r, result)) return FALSE;
  if (!r.U32(got)) return static_cast<BOOL>(result);
  const BYTE* bytes = nullptr;
  DWORD n = 0;
  if (buffer && got) {
    // The count read must lie within the bytes carried and the buffer:
    // callers take that many bytes from their buffer.
    if (!r.Item(bytes, n) || !bytes || got > n || got > size) {
      if (count) *count = 0;
      return SetLastError(ERROR_INVALID_BLOCK), FALSE;
    }
    std::memcpy(buffer, bytes, got);
  }
  if (count) *count = got;
  return static_cast<BOOL>(result);
}

BOOL ovnCRemoteApiImpl::UdaStreamWrite(DWORD stream, const BYTE* buffer, DWORD size,
                                       DWORD* written) {
  STORAGE_ARGS(28);
  args.AddU32(&stream);
  if (buffer)
    args.AddBytes(buffer, size);
  else
    args.AddNull();
  args.AddU32(&size);
  std::vector<BYTE> reply;
  if (!StorageCall(122, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0, put = 0;
  if (!ErrorResult(r, result)) return FALSE;
  if (r.U32(put) && written) *written = put;
  return static_cast<BOOL>(result);
}

BOOL ovnCRemoteApiImpl::UdaStreamSetSize(DWORD stream, DWORD size) {
  STORAGE_ARGS(29);
  args.AddU32(&stream);
  args.AddU32(&size);
  return SimpleStorageCall(124, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaStreamSeek(DWORD stream, DWORD offset, DWORD origin, DWORD* position) {
  STORAGE_ARGS(30);
  args.AddU32(&stream);
  args.AddU32(&offset);
  args.AddU32(&origin);
  std::vector<BYTE> reply;
  if (!StorageCall(123, args, reply)) return FALSE;
  ItemReader r(reply);
  DWORD result = 0, at = 0;
  if (!ErrorResult(r, result)) return FALSE;
  if (r.U32(at) && position) *position = at;
  return static_cast<BOOL>(result);
}

BOOL ovnCRemoteApiImpl::UdaStreamSaveChanges(DWORD stream) {
  STORAGE_ARGS(31);
  args.AddU32(&stream);
  return SimpleStorageCall(125, args, 0);
}

DWORD ovnCRemoteApiImpl::UdaCreateExtractor(DWORD handle, CEGUID* guid, DWORD db, const LONG* ids,
                                            LONG count, LONG mode) {
  STORAGE_ARGS(32);
  args.AddU32(&handle);
  args.AddGuid(guid);
  args.AddU32(&db);
  if (ids && count > 0)
    args.AddI32(ids, static_cast<DWORD>(count));
  else
    args.AddNull();
  args.AddI32(&count);
  args.AddI32(&mode);
  return SimpleStorageCall(131, args, 0xFFFFFFFFu);
}

DWORD ovnCRemoteApiImpl::UdaExtractorFetch(DWORD extractor, BYTE* buffer, DWORD size,
                                           DWORD* records) {
  ovnCRemoteLock lock(*this);
  if (!buffer || !records) return SetLastError(ERROR_INVALID_PARAMETER), 3;
  const DWORD sessionNo = 33;
  const LONG n = static_cast<LONG>(size);
  ovnCRUdaArgumentList args;
  args.AddU32(&sessionNo);
  args.AddU32(&extractor);
  args.AddI32(&n);
  std::vector<BYTE> reply;
  if (!StorageCall(132, args, reply)) return 3;
  ItemReader r(reply);
  DWORD error = 0, value = 0, result = 3;
  const BYTE* bytes = nullptr;
  DWORD got = 0;
  bool ok = r.U32(error);
  if (ok) r.Item(bytes, got);
  ok = ok && r.U32(value) && r.U32(result);
  if (!ok) return SetLastError(ERROR_INVALID_DATA), 3;
  if (bytes) std::memcpy(buffer, bytes, got < size ? got : size);
  *records = value;
  SetLastError(error);
  return result;
}

DWORD ovnCRemoteApiImpl::UdaExtractorUpdate(DWORD extractor, const BYTE* buffer, DWORD size,
                                            LONG records) {
  STORAGE_ARGS(35);
  args.AddU32(&extractor);
  if (buffer)
    args.AddBytes(buffer, size);
  else
    args.AddNull();
  args.AddI32(&records);
  return SimpleStorageCall(134, args, 3);
}

DWORD ovnCRemoteApiImpl::UdaExtractorReset(DWORD extractor) {
  STORAGE_ARGS(36);
  args.AddU32(&extractor);
  return SimpleStorageCall(135, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaCloseExtractor(DWORD extractor) {
  STORAGE_ARGS(34);
  args.AddU32(&extractor);
  return SimpleStorageCall(132, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaDeleteDatabase(CEGUID* guid, CEOID oid) {
  STORAGE_ARGS(37);
  args.AddGuid(guid);
  args.AddU32(&oid);
  return SimpleStorageCall(136, args, 0);
}

BOOL ovnCRemoteApiImpl::UdaSetDatabaseInfo(CEGUID* guid, CEOID oid, CEDBASEINFOEX* info) {
  STORAGE_ARGS(18);
  args.AddGuid(guid);
  args.AddU32(&oid);
  args.AddDbInfo(info);
  return SimpleStorageCall(137, args, 0);
}
