// Container files: a table of 24-byte entries (8-byte base name, a byte
// not read, a 7-byte extension, data offset, data size) after an entry
// count and a word not read; entries read as files through one shared open
// file.
#include <ce/bytes.h>

#include <cctype>
#include <cstring>
#include <new>

#include "server.h"

namespace farhand {

namespace {
constexpr DWORD kEntrySize = 24;

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

DWORD ovnCContainer::Value(const BYTE* p) const {
  return m_bLittle ? ce::get_le32(p) : ce::get_be32(p);
}

ovnCContainer::ovnCContainer(const std::string& hostPath, bool littleEndian)
    : m_Path(hostPath), m_bLittle(littleEndian) {
  m_pFile = std::fopen(hostPath.c_str(), "rb");
  if (!m_pFile) return;
  BYTE word[4];
  if (std::fread(word, 4, 1, m_pFile) != 1) return;
  const DWORD count = Value(word);
  // The table must be in the file before any room is taken for it: the
  // count alone could ask for 4 GB from an 8-byte file.
  if (fseeko(m_pFile, 0, SEEK_END) != 0) return;
  const off_t fileSize = ftello(m_pFile);
  if (fileSize < 8 ||
      static_cast<uint64_t>(count) * kEntrySize > static_cast<uint64_t>(fileSize) - 8)
    return;
  try {
    m_Table.assign(static_cast<size_t>(count) * kEntrySize, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (std::fseek(m_pFile, 8, SEEK_SET) != 0) return;
  for (DWORD i = 0; i < count; ++i) {
    BYTE* e = m_Table.data() + static_cast<size_t>(i) * kEntrySize;
    if (std::fread(e, 16, 1, m_pFile) != 1) return;
    BYTE v[8];
    if (std::fread(v, 4, 1, m_pFile) != 1 || std::fread(v + 4, 4, 1, m_pFile) != 1) return;
    // Kept little-endian in the table whatever the file's order.
    ce::put_le32(e + 16, Value(v));
    ce::put_le32(e + 20, Value(v + 4));
  }
  m_dwCount = count;
  m_bValid = true;
}

ovnCContainer::~ovnCContainer() {
  if (m_pFile) std::fclose(m_pFile);
}

std::string ovnCContainer::EntryName(const BYTE* record) {
  std::string name(reinterpret_cast<const char*>(record),
                   strnlen(reinterpret_cast<const char*>(record), 8));
  const char* ext = reinterpret_cast<const char*>(record + 9);
  size_t n = strnlen(ext, 7);
  if (n) name += "." + std::string(ext, n);
  return name;
}

ovnCContainerEntry* ovnCContainer::Find(const std::string& name) {
  if (!m_bValid) return nullptr;
  for (DWORD i = 0; i < m_dwCount; ++i) {
    const BYTE* e = m_Table.data() + static_cast<size_t>(i) * kEntrySize;
    if (SameText(EntryName(e), name))
      return new (std::nothrow)
          ovnCContainerEntry(m_pFile, ce::get_le32(e + 16), ce::get_le32(e + 20));
  }
  return nullptr;
}

void ovnCContainer::Release(ovnCContainerEntry* entry) {
  if (!entry) return;
  entry->Close();
  delete entry;
}

bool ovnCContainerEntry::SeekTo(DWORD position) {
  if (!m_bOk || position > m_dwSize) return false;
  if (fseeko(m_pFile, static_cast<off_t>(m_dwOffset) + position, SEEK_SET) != 0) return false;
  m_dwPosition = position;
  return true;
}

DWORD ovnCContainerEntry::ReadBytes(void* buffer, DWORD count) {
  // Other entries share the file and may have moved it.
  if (!SeekTo(m_dwPosition)) return 0;
  DWORD left = m_dwSize - m_dwPosition;
  DWORD n = count < left ? count : left;
  size_t got = n ? std::fread(buffer, 1, n, m_pFile) : 0;
  m_bOk = got == n;
  m_dwPosition += static_cast<DWORD>(got);
  return static_cast<DWORD>(got);
}

}  // namespace farhand
