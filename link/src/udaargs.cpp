// Storage-call argument items: sizes, the two-pass block writer and the
// bounded reply readers.
#include "link/udaargs.h"

#include <ce/bytes.h>

#include <bit>
#include <cstring>
#include <new>

namespace linkwire::uda {

constexpr DWORD Round4(DWORD n) { return (n + 3u) & ~3u; }

// Fixed records keep their device layout (fixed-width fields, asserted in
// ce/cedb.h); on a little-endian host their memory is their wire form.
static_assert(std::endian::native == std::endian::little);

template <class T>
struct Element {
  static constexpr DWORD kSize = sizeof(T);
  static void Put(BYTE* out, const T& v) { std::memcpy(out, &v, sizeof(T)); }
};
template <>
struct Element<BYTE> {
  static constexpr DWORD kSize = 1;
  static void Put(BYTE* out, const BYTE& v) { *out = v; }
};
template <>
struct Element<WORD> {
  static constexpr DWORD kSize = 2;
  static void Put(BYTE* out, const WORD& v) { ce::put_le16(out, v); }
};
template <>
struct Element<DWORD> {
  static constexpr DWORD kSize = 4;
  static void Put(BYTE* out, const DWORD& v) { ce::put_le32(out, v); }
};
template <>
struct Element<LONG> {
  static constexpr DWORD kSize = 4;
  static void Put(BYTE* out, const LONG& v) { ce::put_le32(out, static_cast<uint32_t>(v)); }
};
template <>
struct Element<HANDLE> {
  static constexpr DWORD kSize = 4;
  static void Put(BYTE* out, const HANDLE& v) { ce::put_le32(out, ce::h32(v)); }
};

DWORD TextBytes(const WCHAR* t) {
  DWORD n = 0;
  while (t[n]) ++n;
  return 2 * (n + 1);
}

}  // namespace linkwire::uda

using linkwire::uda::Element;
using linkwire::uda::Round4;
using linkwire::uda::TextBytes;

template <class T>
DWORD ovnTBRUdaArgument<T>::GetSize() const {
  return 4 + Round4(m_dwCount * Element<T>::kSize);
}

template <class T>
bool ovnTBRUdaArgument<T>::WriteFixedPart(BYTE*& position, DWORD& left) {
  if (!m_pData) {
    if (left < 4) return false;
    ce::put_le32(position, 0);
    position += 4, left -= 4;
    return true;
  }
  const DWORD length = m_dwCount * Element<T>::kSize;
  const DWORD need = 4 + Round4(length);
  if (left < need) return false;
  ce::put_le32(position, length);
  const T* items = static_cast<const T*>(m_pData);
  for (DWORD i = 0; i < m_dwCount; ++i)
    Element<T>::Put(position + 4 + i * Element<T>::kSize, items[i]);
  std::memset(position + 4 + length, 0, need - 4 - length);
  position += need, left -= need;
  return true;
}

template class ovnTBRUdaArgument<BYTE>;
template class ovnTBRUdaArgument<WORD>;
template class ovnTBRUdaArgument<DWORD>;
template class ovnTBRUdaArgument<LONG>;
template class ovnTBRUdaArgument<HANDLE>;
template class ovnTBRUdaArgument<CEGUID>;
template class ovnTBRUdaArgument<CEVOLUMEOPTIONS>;
template class ovnTBRUdaArgument<SORTORDERSPECEX>;
template class ovnTBRUdaArgument<CEDBASEINFOEX>;
template class ovnTBRUdaArgument<CEOIDINFOEX>;
template class ovnTBRUdaArgument<BY_HANDLE_DB_INFORMATION>;

// ---- text ---------------------------------------------------------------------

DWORD ovnTRUdaArgument<const WCHAR*>::GetSize() const {
  return m_pData ? 4 + Round4(TextBytes(static_cast<const WCHAR*>(m_pData))) : 4;
}

bool ovnTRUdaArgument<const WCHAR*>::WriteFixedPart(BYTE*& position, DWORD& left) {
  const DWORD need = GetSize();
  if (left < need) return false;
  if (!m_pData) {
    ce::put_le32(position, 0);
  } else {
    const auto* t = static_cast<const WCHAR*>(m_pData);
    const DWORD bytes = TextBytes(t);
    ce::put_le32(position, bytes);
    for (DWORD i = 0; i < bytes / 2; ++i) ce::put_le16(position + 4 + 2 * i, t[i]);
    std::memset(position + 4 + bytes, 0, need - 4 - bytes);
  }
  position += need, left -= need;
  return true;
}

bool ovnTRUdaArgumentNull::WriteFixedPart(BYTE*& position, DWORD& left) {
  if (left < 4) return false;
  ce::put_le32(position, 0);
  position += 4, left -= 4;
  return true;
}

// ---- property values ----------------------------------------------------------------

namespace {

DWORD PropValDataBytes(const CEPROPVAL& v) {
  if (!ce::propval_has_data(v.propid, v.wFlags)) return 0;
  if (ce::propval_is_text(v.propid)) return v.val.lpwstr ? TextBytes(v.val.lpwstr) : 0;
  return v.val.blob.dwCount;
}

}  // namespace

DWORD ovnTRUdaArgument<CEPROPVAL>::GetSize() const {
  DWORD size = 4 + 16 * m_dwCount;
  const auto* v = static_cast<const CEPROPVAL*>(m_pData);
  for (DWORD i = 0; v && i < m_dwCount; ++i) size += Round4(PropValDataBytes(v[i]));
  return Round4(size);
}

bool ovnTRUdaArgument<CEPROPVAL>::WriteFixedPart(BYTE*& position, DWORD& left) {
  const DWORD need = 4 + 16 * m_dwCount;
  const auto* v = static_cast<const CEPROPVAL*>(m_pData);
  if (left < need || (m_dwCount && !v)) return false;
  ce::put_le32(position, m_dwCount);
  m_pCopied = position + 4;
  for (DWORD i = 0; i < m_dwCount; ++i) ce::put_propval_wire(m_pCopied + 16 * i, v[i], 0);
  position += need, left -= need;
  return true;
}

bool ovnTRUdaArgument<CEPROPVAL>::WriteVariablePart(BYTE* block, BYTE*& position, DWORD& left) {
  const auto* v = static_cast<const CEPROPVAL*>(m_pData);
  if (!m_pCopied) return m_dwCount == 0;
  for (DWORD i = 0; i < m_dwCount; ++i) {
    const DWORD bytes = PropValDataBytes(v[i]);
    if (!ce::propval_has_data(v[i].propid, v[i].wFlags)) continue;
    const DWORD step = Round4(bytes);
    if (left < step) return false;
    const DWORD offset = static_cast<DWORD>(position - block);
    if (ce::propval_is_text(v[i].propid)) {
      for (DWORD k = 0; k < bytes / 2; ++k) ce::put_le16(position + 2 * k, v[i].val.lpwstr[k]);
    } else if (bytes) {
      std::memcpy(position, v[i].val.blob.lpb, bytes);
    }
    std::memset(position + bytes, 0, step - bytes);
    ce::put_propval_wire(m_pCopied + 16 * i, v[i], offset);
    position += step, left -= step;
  }
  return true;
}

// ---- property specifications -------------------------------------------------------------

DWORD ovnTRUdaArgument<CEPROPSPEC>::GetSize() const {
  DWORD size = 4 + 20 * m_dwCount;
  const auto* s = static_cast<const CEPROPSPEC*>(m_pData);
  for (DWORD i = 0; s && i < m_dwCount; ++i) size += 2 * s[i].cchPropName + 2;
  return Round4(size);
}

bool ovnTRUdaArgument<CEPROPSPEC>::WriteFixedPart(BYTE*& position, DWORD& left) {
  const DWORD need = 4 + 20 * m_dwCount;
  const auto* s = static_cast<const CEPROPSPEC*>(m_pData);
  if (left < need || (m_dwCount && !s)) return false;
  ce::put_le32(position, m_dwCount);
  m_pCopied = position + 4;
  for (DWORD i = 0; i < m_dwCount; ++i) ce::put_propspec_wire(m_pCopied + 20 * i, s[i], 0);
  position += need, left -= need;
  return true;
}

bool ovnTRUdaArgument<CEPROPSPEC>::WriteVariablePart(BYTE* block, BYTE*& position, DWORD& left) {
  const auto* s = static_cast<const CEPROPSPEC*>(m_pData);
  if (!m_pCopied) return m_dwCount == 0;
  for (DWORD i = 0; i < m_dwCount; ++i) {
    const DWORD bytes = 2 * s[i].cchPropName + 2;
    if (left < bytes) return false;
    const DWORD offset = static_cast<DWORD>(position - block);
    for (DWORD k = 0; k < s[i].cchPropName; ++k)
      ce::put_le16(position + 2 * k, s[i].pwszPropName ? s[i].pwszPropName[k] : 0);
    ce::put_le16(position + 2 * s[i].cchPropName, 0);
    ce::put_propspec_wire(m_pCopied + 20 * i, s[i], offset);
    position += bytes, left -= bytes;
  }
  return true;
}

// ---- list ------------------------------------------------------------------------------

bool ovnCRUdaArgumentList::Add(ovnBCRUdaArgument* a) {
  if (!a) return false;
  try {
    m_Arguments.emplace_back(a);
  } catch (...) {
    delete a;
    return false;
  }
  return true;
}

bool ovnCRUdaArgumentList::AddNull() { return Add(new (std::nothrow) ovnTRUdaArgumentNull); }
bool ovnCRUdaArgumentList::AddText(const WCHAR* text) {
  return Add(new (std::nothrow) ovnTRUdaArgument<const WCHAR*>(text));
}
bool ovnCRUdaArgumentList::AddBytes(const BYTE* data, DWORD count) {
  return Add(new (std::nothrow) ovnTRUdaArgument<BYTE>(data, count));
}
bool ovnCRUdaArgumentList::AddU32(const DWORD* value) {
  return Add(new (std::nothrow) ovnTRUdaArgument<DWORD>(value, 1));
}
bool ovnCRUdaArgumentList::AddI32(const LONG* value, DWORD count) {
  return Add(new (std::nothrow) ovnTRUdaArgument<LONG>(value, count));
}
bool ovnCRUdaArgumentList::AddU16(const WORD* value) {
  return Add(new (std::nothrow) ovnTRUdaArgument<WORD>(value, 1));
}
bool ovnCRUdaArgumentList::AddU32Array(const DWORD* values, DWORD count) {
  return Add(new (std::nothrow) ovnTRUdaArgument<DWORD>(values, count));
}
bool ovnCRUdaArgumentList::AddHandle(const HANDLE* handle) {
  return Add(new (std::nothrow) ovnTRUdaArgument<HANDLE>(handle, 1));
}
bool ovnCRUdaArgumentList::AddGuid(const CEGUID* guid) {
  return Add(new (std::nothrow) ovnTRUdaArgument<CEGUID>(guid, 1));
}
bool ovnCRUdaArgumentList::AddVolumeOptions(const CEVOLUMEOPTIONS* options) {
  return Add(new (std::nothrow) ovnTRUdaArgument<CEVOLUMEOPTIONS>(options, 1));
}
bool ovnCRUdaArgumentList::AddOidInfo(const CEOIDINFOEX* info) {
  return Add(new (std::nothrow) ovnTRUdaArgument<CEOIDINFOEX>(info, 1));
}
bool ovnCRUdaArgumentList::AddDbInfo(const CEDBASEINFOEX* info) {
  return Add(new (std::nothrow) ovnTRUdaArgument<CEDBASEINFOEX>(info, 1));
}
bool ovnCRUdaArgumentList::AddSortOrder(const SORTORDERSPECEX* sort) {
  return Add(new (std::nothrow) ovnTRUdaArgument<SORTORDERSPECEX>(sort, 1));
}
bool ovnCRUdaArgumentList::AddDbInformation(const BY_HANDLE_DB_INFORMATION* info) {
  return Add(new (std::nothrow) ovnTRUdaArgument<BY_HANDLE_DB_INFORMATION>(info, 1));
}
bool ovnCRUdaArgumentList::AddPropVals(const CEPROPVAL* values, DWORD count) {
  return Add(new (std::nothrow) ovnTRUdaArgument<CEPROPVAL>(values, count));
}
bool ovnCRUdaArgumentList::AddPropSpecs(const CEPROPSPEC* specs, DWORD count) {
  return Add(new (std::nothrow) ovnTRUdaArgument<CEPROPSPEC>(specs, count));
}

DWORD ovnCRUdaArgumentList::GetTotalSize() const {
  DWORD total = 0;
  for (const auto& a : m_Arguments) total += a->GetSize();
  return total;
}

BYTE* ovnCRUdaArgumentList::WriteBlock(DWORD& size) const {
  size = GetTotalSize();
  BYTE* block = new (std::nothrow) BYTE[size ? size : 1];
  if (!block) return nullptr;
  // Bytes an argument's share does not fill (a null structure, the names'
  // rounding) carry no meaning; they are zero.
  std::memset(block, 0, size);
  BYTE* position = block;
  DWORD left = size;
  for (const auto& a : m_Arguments) a->WriteFixedPart(position, left);
  for (const auto& a : m_Arguments) a->WriteVariablePart(block, position, left);
  return block;
}

// ---- reply readers --------------------------------------------------------------------------

namespace linkwire::uda {

bool NextItem(const BYTE* reply, DWORD size, DWORD& position, const BYTE*& data, DWORD& length) {
  data = nullptr;
  length = 0;
  if (!reply || position > size || size - position < 4) return false;
  const DWORD l = ce::get_le32(reply + position);
  if (l == 0) {
    position += 4;
    return true;
  }
  const uint64_t end = static_cast<uint64_t>(position) + 4 + Round4(l);
  if (l > size || end > size) {
    // The last item may lack its padding.
    if (static_cast<uint64_t>(position) + 4 + l > size) return false;
  }
  data = reply + position + 4;
  length = l;
  position = static_cast<DWORD>(end > size ? size : end);
  return true;
}

bool ReadPropVals(const BYTE* reply, DWORD size, DWORD& position, std::vector<CEPROPVAL>& out) {
  out.clear();
  if (!reply || position > size || size - position < 4) return false;
  const DWORD n = ce::get_le32(reply + position);
  if (n == 0) {
    position += 4;
    return true;
  }
  if (n > (size - position - 4) / ce::kPropValWireSize) return false;
  out.resize(n);
  const BYTE* entries = reply + position + 4;
  for (DWORD i = 0; i < n; ++i) {
    if (!ce::get_propval_wire(entries + ce::kPropValWireSize * i, &out[i], reply, size)) {
      out.clear();
      return false;
    }
  }
  position += 4 + n * static_cast<DWORD>(ce::kPropValWireSize);
  return true;
}

bool ReadPropSpecs(const BYTE* reply, DWORD size, DWORD& position, std::vector<CEPROPSPEC>& out) {
  out.clear();
  if (!reply || position > size || size - position < 4) return false;
  const DWORD n = ce::get_le32(reply + position);
  if (n == 0) {
    position += 4;
    return true;
  }
  if (n > (size - position - 4) / ce::kPropSpecWireSize) return false;
  out.resize(n);
  const BYTE* entries = reply + position + 4;
  for (DWORD i = 0; i < n; ++i) {
    if (!ce::get_propspec_wire(entries + ce::kPropSpecWireSize * i, &out[i], reply, size)) {
      out.clear();
      return false;
    }
  }
  position += 4 + n * static_cast<DWORD>(ce::kPropSpecWireSize);
  return true;
}

}  // namespace linkwire::uda
