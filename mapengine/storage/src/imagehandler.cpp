// Map image handler and the direct image file reader.
#include "kx/imagehandler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/bytes.h"

HANDLE kxCFileReader::Open(const char* path) {
  if (!path || !*path) return INVALID_HANDLE_VALUE;
  std::u16string w = ce::from_ansi(path);
  return CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void kxCFileReader::Close(HANDLE h) {
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

int32_t kxCFileReader::ReadAt(HANDLE h, void* buffer, uint32_t count, uint32_t offset) {
  if (h == INVALID_HANDLE_VALUE) return -1;
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  if (offset > 0x7FFFFFFFu) return -1;  // beyond what the device's 32-bit seek reaches
  return static_cast<int32_t>(ce::read_at(h, offset, buffer, count));
}

int64_t kxCFileReader::GetSize(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return -1;
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  if (low == INVALID_FILE_SIZE && high == 0) return -1;
  return (static_cast<int64_t>(high) << 32) | low;
}

kxCFileStream::kxCFileStream(const char* path)
    : m_path(path ? path : ""), m_handle(INVALID_HANDLE_VALUE) {}

kxCFileStream::~kxCFileStream() { Close(); }

bool kxCFileStream::Open() {
  std::lock_guard<std::mutex> g(m_mutex);
  if (m_handle != INVALID_HANDLE_VALUE) return true;
  m_handle = kxCFileReader::Open(m_path.c_str());
  return m_handle != INVALID_HANDLE_VALUE;
}

void kxCFileStream::Close() {
  std::lock_guard<std::mutex> g(m_mutex);
  kxCFileReader::Close(m_handle.exchange(INVALID_HANDLE_VALUE));
}

int32_t kxCFileStream::ReadAt(void* buffer, uint32_t offset, uint32_t count) {
  // No lock: a read racing Close either finishes on the still-open file or
  // fails on the closed handle.
  return kxCFileReader::ReadAt(m_handle.load(), buffer, count, offset);
}

int64_t kxCFileStream::GetSize() { return kxCFileReader::GetSize(m_handle.load()); }

kxCMemoryStream::kxCMemoryStream(const char* name, const uint8_t* data, uint32_t size)
    : kxCFileStream(name), m_data(data), m_size(size) {}

int32_t kxCMemoryStream::ReadAt(void* buffer, uint32_t offset, uint32_t count) {
  if (!buffer || offset > m_size) return -1;
  uint32_t n = m_size - offset < count ? m_size - offset : count;
  if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
  std::memcpy(buffer, m_data + offset, n);
  return static_cast<int32_t>(n);
}

namespace {

void upper(char* s, size_t n) {
  for (size_t i = 0; i < n && s[i]; ++i)
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 32);
}

int32_t compareEntry(const char* name, const char* ext, const kxImageEntry_t& e) {
  int32_t c = std::strcmp(name, e.name);
  return c ? c : std::strcmp(ext, e.ext);
}

}  // namespace

CVFSImageHandler::CVFSImageHandler(const char* imagePath, kxCFileStream* stream, bool ownsStream)
    : m_stream(stream), m_ownsStream(ownsStream), m_name(imagePath ? imagePath : "") {
  if (!m_stream) {
    m_stream = new kxCFileStream(m_name.c_str());
    m_ownsStream = true;
  }
}

CVFSImageHandler::~CVFSImageHandler() {
  if (m_ownsStream) delete m_stream;
  std::free(m_entries);
}

int32_t CVFSImageHandler::Attach() { return m_stream->Open() ? 1 : 0; }
void CVFSImageHandler::Detach() { m_stream->Close(); }
const char* CVFSImageHandler::GetImageName() { return m_stream->GetName(); }

bool CVFSImageHandler::loadTable() {
  kxCLockGuard g(m_tableLock);
  if (m_loaded && m_initialised) return true;
  if (!m_loaded) {
    uint8_t countBytes[4];
    if (m_stream->ReadAt(countBytes, 0, 4) != 4) return false;
    const uint32_t n = ce::get_le32(countBytes);
    const int64_t size = m_stream->GetSize();
    // n * 24 must not wrap, and the table must lie inside the file.
    const uint32_t bytes = n * kxImageEntryBytes;
    if ((n != 0 && bytes / n != kxImageEntryBytes) || size < 0 ||
        static_cast<uint64_t>(size) < static_cast<uint64_t>(kxImageTableOffset) + bytes)
      return false;
    auto* raw = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    auto* entries = static_cast<kxImageEntry_t*>(std::calloc(n ? n : 1, sizeof(kxImageEntry_t)));
    if (!raw || !entries ||
        (bytes &&
         m_stream->ReadAt(raw, kxImageTableOffset, bytes) != static_cast<int32_t>(bytes))) {
      std::free(raw);
      std::free(entries);
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* r = raw + i * kxImageEntryBytes;
      kxImageEntry_t& e = entries[i];
      std::memcpy(e.name, r, 9);
      std::memcpy(e.ext, r + 9, 7);
      // Names that fill their field get a terminator of our own.
      e.name[8] = 0;
      e.ext[3] = 0;
      upper(e.name, 9);
      upper(e.ext, 4);
      e.start = ce::get_le32(r + 16);
      e.size = ce::get_le32(r + 20);
    }
    std::free(raw);
    std::sort(entries, entries + n, [](const kxImageEntry_t& a, const kxImageEntry_t& b) {
      return compareEntry(a.name, a.ext, b) < 0;
    });
    std::free(m_entries);
    m_entries = entries;
    m_count = static_cast<int32_t>(n);
    m_loaded = true;
  }
  uint8_t chk[2];
  const int64_t size = m_stream->GetSize();
  if (size >= 2 && size - 2 <= 0xFFFFFFFFll &&
      m_stream->ReadAt(chk, static_cast<uint32_t>(size - 2), 2) == 2) {
    m_check = ce::get_le16(chk);
    m_initialised = true;
  }
  return true;
}

bool CVFSImageHandler::ValidName(const char* name) {
  if (!name || !*name) return false;
  size_t len = std::strlen(name);
  const char* lastDot = nullptr;
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c > 0x7E || std::strchr("\\/:*?\"<>|", c)) return false;
    if (c == '.' && i > 0) lastDot = name + i;
  }
  size_t stem = lastDot ? static_cast<size_t>(lastDot - name) : len;
  size_t ext = lastDot ? len - stem - 1 : 0;
  return stem >= 1 && stem <= 8 && ext <= 3;
}

int32_t CVFSImageHandler::IsValidName(const char* name) { return ValidName(name) ? 1 : 0; }

int32_t CVFSImageHandler::Find(const char* name) {
  if (!ValidName(name) || !loadTable()) return -1;
  char buf[17];
  std::strncpy(buf, name, 16);
  buf[16] = 0;
  upper(buf, 16);
  char* dot = std::strrchr(buf, '.');
  const char* ext = "";
  if (dot) {
    *dot = 0;
    ext = dot + 1;
  }
  int32_t lo = 0, hi = m_count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t c = compareEntry(buf, ext, m_entries[mid]);
    if (c == 0) return mid;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

int32_t CVFSImageHandler::OpenByName(const char* name) {
  int32_t index = Find(name);
  return index < 0 ? -1 : OpenByIndex(index);
}

int32_t CVFSImageHandler::OpenByIndex(int32_t index) {
  if (!loadTable() || index < 0 || index >= m_count) return -1;
  kxCLockGuard g(m_slotLock);
  for (int32_t i = 0; i < m_slots.GetCount(); ++i) {
    if (m_slots[i].index == -1) {
      m_slots[i] = {index, 0, 0};
      return i;
    }
  }
  if (m_slots.GetCount() >= 0xFFFF || !m_slots.Add({index, 0, 0})) return -1;
  return m_slots.GetCount() - 1;
}

int32_t CVFSImageHandler::GetCount() { return loadTable() ? m_count : -1; }

int32_t CVFSImageHandler::GetName(int32_t index, char* buffer, uint32_t size) {
  if (!buffer || !size || !loadTable() || index < 0 || index >= m_count) return 0;
  std::snprintf(buffer, size, "%s.%s", m_entries[index].name, m_entries[index].ext);
  return 1;
}

int32_t CVFSImageHandler::CloseFile(int32_t slot) {
  kxCLockGuard g(m_slotLock);
  if (slot < 0 || slot >= m_slots.GetCount() || m_slots[slot].index == -1) return 0;
  m_slots[slot].index = -1;
  return 1;
}

int32_t CVFSImageHandler::Seek(int32_t slot, int32_t offset, int32_t origin) {
  kxCLockGuard g(m_slotLock);
  if (slot < 0 || slot >= m_slots.GetCount() || m_slots[slot].index == -1) return -1;
  kxVfsOpenFile_t& f = m_slots[slot];
  const uint32_t size = m_entries[f.index].size;
  int64_t pos;
  switch (origin) {
    case 0: pos = offset; break;
    case 1: pos = static_cast<int64_t>(f.position) + offset; break;
    case 2: pos = static_cast<int64_t>(size) + offset; break;
    default: return -1;
  }
  if (pos < 0) return -1;
  f.position = static_cast<uint32_t>(pos < size ? pos : size);
  return f.position > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(f.position);
}

int32_t CVFSImageHandler::Tell(int32_t slot) {
  kxCLockGuard g(m_slotLock);
  if (slot < 0 || slot >= m_slots.GetCount() || m_slots[slot].index == -1) return -1;
  return static_cast<int32_t>(m_slots[slot].position);
}

int32_t CVFSImageHandler::Read(int32_t slot, void* buffer, uint32_t count) {
  kxCLockGuard g(m_slotLock);
  if (!buffer || slot < 0 || slot >= m_slots.GetCount() || m_slots[slot].index == -1) return -1;
  kxVfsOpenFile_t& f = m_slots[slot];
  const kxImageEntry_t& e = m_entries[f.index];
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  if (static_cast<uint64_t>(f.position) + count > e.size) {
    f.eof = 1;
    count = e.size - f.position;
  }
  if (count == 0) return 0;
  const uint64_t at = static_cast<uint64_t>(e.start) + f.position;
  if (at > 0xFFFFFFFFull) return -1;
  int32_t got = m_stream->ReadAt(buffer, static_cast<uint32_t>(at), count);
  if (got > 0) f.position += static_cast<uint32_t>(got);
  return got == static_cast<int32_t>(count) ? got : -1;
}

int32_t CVFSImageHandler::IsEof(int32_t slot) {
  kxCLockGuard g(m_slotLock);
  if (slot < 0 || slot >= m_slots.GetCount() || m_slots[slot].index == -1) return -1;
  return m_slots[slot].eof;
}

void CVFSImageHandler::Dump() {
  kxTrace("-= CVFSImageHandler =-");
  kxTrace("  Spec: name=%s", GetImageName());
  kxTrace("  chk sum=%u", static_cast<uint32_t>(m_check));
  kxTrace("  init=%u", m_initialised ? 1u : 0u);
  kxTrace("  Open files:");
  for (int32_t i = 0; i < m_slots.GetCount(); ++i) {
    const kxVfsOpenFile_t& f = m_slots[i];
    const bool used = f.index >= 0 && f.index < m_count;
    char name[20];
    std::snprintf(name, sizeof(name), "%s.%s", used ? m_entries[f.index].name : "",
                  used ? m_entries[f.index].ext : "");
    kxTrace("    %3d) #%3d(%12s) pos=%u eof=%u", i, f.index, name, f.position,
            static_cast<uint32_t>(f.eof));
  }
  kxTrace("  File table:");
  kxTrace("     -------");
  for (int32_t i = 0; i < m_count; ++i) {
    char name[20];
    std::snprintf(name, sizeof(name), "%s.%s", m_entries[i].name, m_entries[i].ext);
    kxTrace("     %13s  strat=%9u  size=%8u", name, m_entries[i].start, m_entries[i].size);
  }
  kxTrace("     -------");
  kxTrace("-= ================ =-");
}
