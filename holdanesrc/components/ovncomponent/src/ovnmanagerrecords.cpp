// Serial forms and copies of the engine manager's own records; the layouts
// are tabled in ovnmanagerrecords.h.
#include "ovnmanagerrecords.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

// ---- map image list -----------------------------------------------------------

ovnMapImageList_t::ovnMapImageList_t(const ovnMapImageList_t& other) : ovnSerialObject() {
  *this = other;
}

// Entry buffers and both arrays belong to the list, so destruction goes through the same path as
// emptying it.
ovnMapImageList_t::~ovnMapImageList_t() { Clear(); }

// Entries below m_nCount each own a new[] buffer, so they are freed before the array that points
// to them. Nulling the pointers and zeroing the count lets Clear run again harmlessly, as it does
// when Resize is followed by the destructor.
void ovnMapImageList_t::Clear() {
  for (uint32_t i = 0; i < m_nCount; ++i) delete[] m_ppEntries[i];
  delete[] m_ppEntries;
  delete[] m_pSizes;
  m_ppEntries = nullptr;
  m_pSizes = nullptr;
  m_nCount = 0;
}

// Discards the old entries even when n equals the present count; nothing is carried over. New
// entries are zero-filled and so read as empty texts, while n == 0 leaves both arrays null.
void ovnMapImageList_t::Resize(uint32_t n) {
  Clear();
  if (n == 0) return;
  m_ppEntries = new char*[n];
  m_pSizes = new uint32_t[n];
  for (uint32_t i = 0; i < n; ++i) {
    m_ppEntries[i] = new char[kEntrySize]();
    m_pSizes[i] = kEntrySize;
  }
  m_nCount = n;
}

// The entry's present buffer sets the limit. After Resize that is 260 bytes, so 259 characters
// fit; an entry deserialized as "AB" has 3 bytes, so "WXYZ" is stored as "WX". A null text empties
// the entry.
bool ovnMapImageList_t::SetEntry(uint32_t i, const char* text) {
  if (i >= m_nCount) return false;
  const size_t size = m_pSizes[i];
  // strncpy adds no terminator when it fills its limit; the zeroed last byte, which the copy never
  // reaches, supplies it.
  std::memset(m_ppEntries[i], 0, size);
  if (text != nullptr) std::strncpy(m_ppEntries[i], text, size - 1);
  return true;
}

ovnMapImageList_t& ovnMapImageList_t::operator=(const ovnMapImageList_t& other) {
  if (this == &other) return *this;
  Resize(other.m_nCount);
  for (uint32_t i = 0; i < m_nCount; ++i) {
    // A text read from a serial form may be longer than a 260-byte entry:
    // give such an entry a buffer that holds it whole.
    const size_t len = std::strlen(other.m_ppEntries[i]);
    // A 300-character text needs 301 bytes, more than the 260 that Resize gave, so the buffer is
    // replaced and its size updated with it.
    if (len + 1 > m_pSizes[i]) {
      delete[] m_ppEntries[i];
      m_ppEntries[i] = new char[len + 1]();
      m_pSizes[i] = static_cast<uint32_t>(len + 1);
    }
    std::memcpy(m_ppEntries[i], other.m_ppEntries[i], len + 1);
  }
  return *this;
}

// Writes the count and then the texts themselves, so unused bytes of an entry's buffer don't reach
// the stream.
int32_t ovnMapImageList_t::Serialize(ovnCSerialStream& stream) const {
  stream << m_nCount;
  for (uint32_t i = 0; i < m_nCount; ++i) {
    if (stream.WriteString(m_ppEntries[i]) != 0) return -1;
  }
  return 0;
}

// Reads the complete list into local holders first. A failure at any entry returns -1 with the
// present list untouched, and the holders free what was read so far.
int32_t ovnMapImageList_t::Deserialize(ovnCSerialStream& stream) {
  uint32_t count = 0;
  stream >> count;
  if (stream.IsFailed()) return -1;
  // Every entry takes at least its 4-byte length: a larger count is damage,
  // refused before anything is allocated for it.
  if (count > static_cast<uint32_t>(stream.GetRemaining()) / 4) return -1;
  std::vector<std::unique_ptr<char[]>> texts(count);
  std::vector<uint32_t> sizes(count);
  for (uint32_t i = 0; i < count; ++i) {
    char* text = nullptr;
    if (stream.ReadString(text) != 0) return -1;
    if (text == nullptr) {  // empty entry: held as an empty text
      text = new char[1]();
      sizes[i] = 1;
    } else {
      sizes[i] = static_cast<uint32_t>(std::strlen(text) + 1);
    }
    texts[i].reset(text);
  }
  Clear();
  if (count == 0) return 0;
  m_ppEntries = new char*[count];
  m_pSizes = new uint32_t[count];
  for (uint32_t i = 0; i < count; ++i) {
    // Ownership passes from the holder to the list here; without release() the buffer would be
    // freed twice.
    m_ppEntries[i] = texts[i].release();
    m_pSizes[i] = sizes[i];
  }
  m_nCount = count;
  return 0;
}

// ---- voice file ------------------------------------------------------------------

int32_t ovnVoiceFileData_t::Serialize(ovnCSerialStream& stream) const {
  stream << m_nLanguage << m_nSecond;
  if (stream.WriteBytes(m_szFileName, sizeof(m_szFileName)) != 0) return -1;
  stream << m_nResult << m_nStatus;
  return 0;
}

int32_t ovnVoiceFileData_t::Deserialize(ovnCSerialStream& stream) {
  // Checking the full size up front keeps a short form from overwriting some members and leaving
  // the others old.
  if (stream.GetRemaining() < kSerialSize) return -1;
  stream >> m_nLanguage >> m_nSecond;
  stream.ReadBytes(m_szFileName, sizeof(m_szFileName));
  stream >> m_nResult >> m_nStatus;
  return stream.GetStatus();
}

// ---- TTS configuration ---------------------------------------------------------------

namespace {

// Null and empty texts both become null, so an absent name has a single representation in the
// record.
WCHAR* CopyWide(const WCHAR* text) {
  if (text == nullptr || *text == 0) return nullptr;
  size_t n = 0;
  while (text[n] != 0) ++n;
  auto* copy = new WCHAR[n + 1];
  std::memcpy(copy, text, (n + 1) * sizeof(WCHAR));
  return copy;
}

char* CopyNarrow(const char* text) {
  if (text == nullptr || *text == 0) return nullptr;
  const size_t n = std::strlen(text);
  auto* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

// Assignment goes through the setters, which delete the old texts, so both pointers must already
// be null when the body runs.
ovnTTSConfigData_t::ovnTTSConfigData_t(const ovnTTSConfigData_t& other) : ovnSerialObject() {
  *this = other;
}

ovnTTSConfigData_t& ovnTTSConfigData_t::operator=(const ovnTTSConfigData_t& other) {
  if (this == &other) return *this;
  m_nLanguage = other.m_nLanguage;
  SetVoiceName(other.m_pVoiceName);
  SetDataFileName(other.m_pDataFileName);
  m_nParam1 = other.m_nParam1;
  m_nParam2 = other.m_nParam2;
  for (int i = 0; i < 3; ++i) m_nCaller[i] = other.m_nCaller[i];
  m_nResult = other.m_nResult;
  m_nStatus = other.m_nStatus;
  return *this;
}

ovnTTSConfigData_t::~ovnTTSConfigData_t() {
  delete[] m_pVoiceName;
  delete[] m_pDataFileName;
}

void ovnTTSConfigData_t::SetVoiceName(const WCHAR* name) {
  WCHAR* copy = CopyWide(name);  // before freeing: `name` may be our own text
  delete[] m_pVoiceName;
  m_pVoiceName = copy;
}

// Copies before freeing for the same reason as SetVoiceName.
void ovnTTSConfigData_t::SetDataFileName(const char* name) {
  char* copy = CopyNarrow(name);
  delete[] m_pDataFileName;
  m_pDataFileName = copy;
}

// Both names go out as a length followed by that many units without a terminator; a null name is
// written as length 0.
int32_t ovnTTSConfigData_t::Serialize(ovnCSerialStream& stream) const {
  uint32_t n = 0;
  while (m_pVoiceName != nullptr && m_pVoiceName[n] != 0) ++n;
  stream << m_nLanguage << n;
  // Two bytes per unit, which is what the bound in Deserialize counts on.
  for (uint32_t i = 0; i < n; ++i) stream << static_cast<uint16_t>(m_pVoiceName[i]);
  const uint32_t m =
      m_pDataFileName != nullptr ? static_cast<uint32_t>(std::strlen(m_pDataFileName)) : 0;
  stream << m;
  if (stream.WriteBytes(m_pDataFileName, static_cast<int32_t>(m)) != 0) return -1;
  stream << m_nParam1 << m_nParam2 << m_nCaller[0] << m_nCaller[1] << m_nCaller[2] << m_nResult
         << m_nStatus;
  return 0;
}

// Fields are read in the order Serialize writes them and held in locals; members change after the
// last read has succeeded, so a damaged form leaves the record whole.
int32_t ovnTTSConfigData_t::Deserialize(ovnCSerialStream& stream) {
  uint8_t language = 0;
  uint32_t n = 0;
  stream >> language >> n;
  // Dividing the remainder avoids the overflow that doubling n could cause: n = 0x80000000 doubled
  // wraps to 0 in 32 bits and would pass. With 10 bytes left, n may be at most 5.
  if (stream.IsFailed() || n > static_cast<uint32_t>(stream.GetRemaining()) / 2) return -1;
  std::unique_ptr<WCHAR[]> voice;
  if (n > 0) {
    voice.reset(new WCHAR[n + 1]);
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t unit = 0;
      stream >> unit;
      voice[i] = static_cast<WCHAR>(unit);
    }
    voice[n] = 0;
  }
  uint32_t m = 0;
  stream >> m;
  if (stream.IsFailed() || m > static_cast<uint32_t>(stream.GetRemaining())) return -1;
  std::unique_ptr<char[]> file;
  if (m > 0) {
    file.reset(new char[m + 1]);
    stream.ReadBytes(file.get(), static_cast<int32_t>(m));
    file[m] = 0;
  }
  int16_t p1 = 0;
  int16_t p2 = 0;
  uint32_t caller[3] = {};
  uint32_t result = 0;
  int32_t status = 0;
  stream >> p1 >> p2 >> caller[0] >> caller[1] >> caller[2] >> result >> status;
  if (stream.IsFailed()) return -1;
  m_nLanguage = language;
  delete[] m_pVoiceName;
  // For a zero length the holder is empty and release() gives null, matching what CopyWide makes
  // of an empty name.
  m_pVoiceName = voice.release();
  delete[] m_pDataFileName;
  m_pDataFileName = file.release();
  m_nParam1 = p1;
  m_nParam2 = p2;
  for (int i = 0; i < 3; ++i) m_nCaller[i] = caller[i];
  m_nResult = result;
  m_nStatus = status;
  return 0;
}

// ---- server configuration ----------------------------------------------------------

int32_t ovnServerConfigData_t::Serialize(ovnCSerialStream& stream) const {
  // The field order is the layout: Deserialize reads the same sequence, so a change here must be
  // made there too.
  stream << m_nKind << m_nPublisherID << m_nPort << m_nReserved << m_nReserved2 << m_nServerID;
  return 0;
}

int32_t ovnServerConfigData_t::Deserialize(ovnCSerialStream& stream) {
  if (stream.GetRemaining() < kSerialSize) return -1;
  stream >> m_nKind >> m_nPublisherID >> m_nPort >> m_nReserved >> m_nReserved2 >> m_nServerID;
  return stream.GetStatus();
}
