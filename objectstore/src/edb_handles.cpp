// Reference-counted wrappers of storage handles: the handle holder, the
// field stream, the bulk extractor, the volume unmount holder and the cursor
// cache; plus the library's trace writer and integer text. Relies on the
// Uda storage calls only.
#include <cstdarg>
#include <cstdio>

#include <lodeaccess/uda.h>

#include "ovnedbprovider.h"
#include "ovnudsstatus.h"

namespace {
// Ties raw storage handles to object lifetime and turns failed storage calls into status codes.
// Streams work through a handle holder, whose destructor closes the handle, while the extractor
// keeps its own handle and closes it at most once. The cursor cache holds counted references to
// holders and lends one that reports itself free; it does not mark it busy, so the borrower must.
// Cache additions and evictions are reported to the trace writer, which is silent until a sink is
// set.
bool IsClosable(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
ovnTraceSink g_traceSink = nullptr;
}  // namespace

// --- handle holder ---

ovnCUDSHandle::~ovnCUDSHandle() {
  if (IsClosable(m_hHandle)) UdaCloseHandle(m_hHandle);
  m_hHandle = INVALID_HANDLE_VALUE;
  (void)m_dwValue;
}

// --- stream ---

int32_t ovnCEdbStream::Write(const void* data, uint32_t size, uint32_t* written) {
  DWORD done = 0;
  if (!m_pHandle ||
      !UdaStreamWrite(m_pHandle->GetHandle(), static_cast<const BYTE*>(data), size, &done))
    return EdbStatusFromLastError();
  // Set on success only; after a failure the caller's variable keeps its old value.
  if (written) *written = done;
  return 0;
}

int32_t ovnCEdbStream::Read(void* data, uint32_t size, uint32_t* read) {
  DWORD done = 0;
  if (!m_pHandle || !UdaStreamRead(m_pHandle->GetHandle(), static_cast<LPBYTE>(data), size, &done))
    return EdbStatusFromLastError();
  if (read) *read = done;
  return 0;
}

int32_t ovnCEdbStream::Seek(ovnSeekOrigin origin, int32_t offset, int32_t* position) {
  // Any origin other than begin and end counts as relative to the current position.
  const DWORD how = origin == ovnSeekBegin ? 0u : origin == ovnSeekEnd ? 2u : 1u;
  DWORD pos = 0;
  if (!m_pHandle || !UdaStreamSeek(m_pHandle->GetHandle(), offset, how, &pos))
    return EdbStatusFromLastError();
  if (position) *position = static_cast<int32_t>(pos);
  return 0;
}

int32_t ovnCEdbStream::SetSize(uint32_t size) {
  if (!m_pHandle || !UdaStreamSetSize(m_pHandle->GetHandle(), size))
    return EdbStatusFromLastError();
  return 0;
}

int32_t ovnCEdbStream::SaveChanges() {
  if (!m_pHandle || !UdaStreamSaveChanges(m_pHandle->GetHandle())) return EdbStatusFromLastError();
  return 0;
}

// --- extractor ---

ovnCEdbExtractor::~ovnCEdbExtractor() { Close(); }

int32_t ovnCEdbExtractor::MapFetchResult(uint32_t result) {
  switch (result) {
    case 0: return 0;
    case 1: return UDS_E_BUFFERTOOSMALL;
    // Running out of rows is not a negative status, so callers testing only for < 0 must check for
    // it separately.
    case 2: return UDS_S_NOMOREROWS;
    case 3: return UDS_E_EXTRACTOR;
    case 4: return UDS_E_ALIGNMENT;
    case 5: return UDS_E_NOTSUPPORTED;
    default: return UDS_E_CATASTROPHIC;
  }
}

int32_t ovnCEdbExtractor::Fetch(void* buffer, uint32_t size, uint32_t* records) {
  DWORD n = 0;
  const DWORD r = UdaExtractorFetch(m_hExtractor, static_cast<LPBYTE>(buffer), size, &n);
  // Unlike the stream calls, this reports the count even when the fetch fails.
  if (records) *records = n;
  return MapFetchResult(r);
}

int32_t ovnCEdbExtractor::Reset() {
#ifdef OVN_DEVICE_BUILD
  return MapFetchResult(UdaExtractorReset(m_hExtractor));
#else
  return UDS_E_NOTSUPPORTED;
#endif
}

int32_t ovnCEdbExtractor::Update(uintptr_t buffer, uint32_t size, uint32_t records) {
#ifdef OVN_DEVICE_BUILD
  return MapFetchResult(
      UdaExtractorUpdate(m_hExtractor, reinterpret_cast<const BYTE*>(buffer), size, records));
#else
  (void)buffer;
  (void)size;
  (void)records;
  return UDS_E_NOTSUPPORTED;
#endif
}

// The result is not a status: 1 means the handle was closed now, 0 that there was none or that
// closing failed.
int32_t ovnCEdbExtractor::Close() {
  if (!IsClosable(m_hExtractor)) return 0;
  const BOOL closed = UdaCloseExtractor(m_hExtractor);
  // The handle is gone either way; a second close must not reach the
  // storage layer with a stale value.
  m_hExtractor = INVALID_HANDLE_VALUE;
  return closed ? 1 : 0;
}

// --- unmount holder ---

ovnCEdbUnmount::~ovnCEdbUnmount() {
  if (m_guid.Data1 || m_guid.Data2 || m_guid.Data3 || m_guid.Data4) UdaUnmount(&m_guid);
}

// --- cursor cache ---

bool ovnCEdbCursorCache::Add(int32_t tableId, int32_t sortIndexId, ovnCUDSHandle* handle) {
  // True here does not mean the cursor was kept: with caching denied, nothing is stored and no
  // reference is taken.
  if (m_pDatabase && m_pDatabase->IsCursorCachingDenied()) return true;
  if (m_nLimit == 0 || !handle) return false;
  // The number is given on insertion and not renewed by Find, so eviction goes by age in the
  // cache, not by last use.
  ++m_nSequence;
  // emplace with an equal key goes after the entries already there.
  m_entries.emplace(Key(tableId, sortIndexId),
                    Entry{ovnCUDSObjectPtr<ovnCUDSHandle>(handle), m_nSequence});
  ovnTraceWrite("Handle Add, sortID = %d, ot=%d\n", sortIndexId, tableId);
  // One eviction is enough, as one entry was added. With limit 2 and sequences 5 and 6 held,
  // adding 7 drops 5.
  if (m_nLimit > 0 && static_cast<int32_t>(m_entries.size()) > m_nLimit) EvictOldest();
  return true;
}

bool ovnCEdbCursorCache::Find(int32_t tableId, int32_t sortIndexId, ovnCUDSHandle** out) {
  if (!out) return false;
  *out = nullptr;
  auto range = m_entries.equal_range(Key(tableId, sortIndexId));
  // Several cursors may share a key; the earliest added one that is free wins.
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.handle && it->second.handle->IsFree()) {
      *out = it->second.handle.get();
      (*out)->_AddRef();
      return true;
    }
  }
  return false;
}

// Takes no reference: the pointer may dangle once the entry is evicted, unless the caller secures
// its own.
ovnCUDSHandle* ovnCEdbCursorCache::Peek(int32_t tableId, int32_t sortIndexId) const {
  auto range = m_entries.equal_range(Key(tableId, sortIndexId));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.handle && it->second.handle->IsFree()) return it->second.handle.get();
  return nullptr;
}

void ovnCEdbCursorCache::SetLimit(int32_t limit) {
  // Every negative limit becomes -1, meaning unlimited; 0 empties the cache and makes Add refuse
  // handles.
  m_nLimit = limit < 0 ? -1 : limit;
  while (m_nLimit >= 0 && static_cast<int32_t>(m_entries.size()) > m_nLimit) EvictOldest();
}

void ovnCEdbCursorCache::EvictOldest() {
  if (m_entries.empty()) return;
  auto oldest = m_entries.begin();
  // The map is ordered by key, not age, so finding the oldest takes a full pass.
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (it->second.sequence < oldest->second.sequence) oldest = it;
  // Must precede the erase, since it reads the entry's key: 0x0000000300000007 prints as sortID 7,
  // ot 3.
  ovnTraceWrite("Handle POP, sortID = %d, ot=%d\n",
                static_cast<int32_t>(oldest->first & 0xFFFFFFFFu),
                static_cast<int32_t>(oldest->first >> 32));
  // Drops only the cache's reference; a cursor still borrowed stays open until its last holder
  // lets go.
  m_entries.erase(oldest);
}

// --- trace and integer text ---

void ovnSetTraceSink(ovnTraceSink sink) { g_traceSink = sink; }

void ovnTraceWrite(const char* format, ...) {
  if (!g_traceSink) return;
  char text[512];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 511 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The text lives on this stack frame, so a sink that keeps it must copy it.
  g_traceSink(text);
}

void ovnIntToString(ovnstring_t& out, int32_t value, int32_t radix) {
  if (radix < 2 || radix > 36) radix = 10;
  // Radix 2 needs the most digits, 32 for a 32-bit magnitude.
  char16_t digits[40];
  int32_t n = 0;
  // Work in unsigned so that the most negative value has a magnitude.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Runs at least once, so 0 yields "0". Digits come out lowest first and are reversed below: -26
  // in radix 16 collects 'a', '1' and becomes "-1a".
  do {
    const uint32_t d = magnitude % static_cast<uint32_t>(radix);
    digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + (d - 10));
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  char16_t text[42];
  int32_t k = 0;
  if (value < 0) text[k++] = u'-';
  while (n > 0) text[k++] = digits[--n];
  text[k] = 0;
  out = text;
}
