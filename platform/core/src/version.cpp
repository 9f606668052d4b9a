// Version blocks: built for the build's resource step, found in an ELF
// file's ".ce_rsrc" section, and walked by path.
#include "ce/version.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "ce/bytes.h"
#include "ce/error.h"
#include "ce/files.h"

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812u
#endif

namespace {

constexpr uint32_t kMaxBlock = 1u << 20;

void Align(std::vector<uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

// One block: header, key, value, children; its length patched at the end.
struct BlockWriter {
  std::vector<uint8_t>& out;
  size_t start;
  BlockWriter(std::vector<uint8_t>& o, const std::u16string& key, uint16_t valueLength,
              uint16_t type)
      : out(o), start(o.size()) {
    Align(out);
    start = out.size();
    ce::append_le16(out, 0);
    ce::append_le16(out, valueLength);
    ce::append_le16(out, type);
    for (char16_t c : key) ce::append_le16(out, c);
    ce::append_le16(out, 0);
    Align(out);
  }
  void Close() { ce::put_le16(out.data() + start, static_cast<uint16_t>(out.size() - start)); }
};

uint32_t ParseVersionWord(const std::u16string& text, int index) {
  // "a,b,c,d" or "a.b.c.d": the index-th number, 0 when missing.
  int at = 0;
  uint32_t v = 0;
  bool any = false;
  for (char16_t c : text) {
    if (c == u',' || c == u'.') {
      if (at == index) return v;
      ++at;
      v = 0;
      any = false;
      continue;
    }
    if (c >= u'0' && c <= u'9' && at == index) {
      v = v * 10 + (c - u'0');
      any = true;
    }
  }
  return at == index && any ? v : 0;
}

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The version resource of a PE file (Windows programs and drivers): the
// resource directory of the optional header's third data directory, type
// 16 (version), its first name and first language, the data entry's RVA
// mapped to the file through the section table. Every offset is checked.
bool ReadPeVersion(const std::vector<uint8_t>& b, std::vector<uint8_t>& out) {
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return false;
  const uint32_t pe = ce::get_le32(b.data() + 0x3C);
  if (pe > b.size() || b.size() - pe < 24 || std::memcmp(b.data() + pe, "PE\0\0", 4) != 0)
    return false;
  const uint16_t sections = ce::get_le16(b.data() + pe + 6);
  const uint16_t optSize = ce::get_le16(b.data() + pe + 20);
  const size_t opt = pe + 24;
  if (optSize < 2 || b.size() - opt < optSize) return false;
  const uint16_t magic = ce::get_le16(b.data() + opt);
  const size_t dirs = magic == 0x20B ? opt + 112 : magic == 0x10B ? opt + 96 : 0;
  if (!dirs || dirs + 3 * 8 > opt + optSize) return false;
  const uint32_t rsrcRva = ce::get_le32(b.data() + dirs + 16);
  const uint32_t rsrcSize = ce::get_le32(b.data() + dirs + 20);
  const size_t table = opt + optSize;
  if (rsrcRva == 0 || table > b.size() || (b.size() - table) / 40 < sections) return false;
  // File offset of an RVA range inside one section's raw data.
  auto offsetOf = [&](uint32_t rva, uint32_t size, size_t& at) {
    for (uint16_t i = 0; i < sections; ++i) {
      const uint8_t* s = b.data() + table + 40u * i;
      const uint32_t va = ce::get_le32(s + 12), raw = ce::get_le32(s + 16),
                     ptr = ce::get_le32(s + 20);
      if (rva < va || rva - va >= raw || raw - (rva - va) < size) continue;
      const uint64_t file = static_cast<uint64_t>(ptr) + (rva - va);
      if (file > b.size() || b.size() - file < size) return false;
      at = static_cast<size_t>(file);
      return true;
    }
    return false;
  };
  size_t root = 0;
  if (!offsetOf(rsrcRva, 16, root) || rsrcSize < 16) return false;
  const size_t limit = std::min<size_t>(b.size(), root + rsrcSize);
  // The entry of a directory with that id (or the first, for id 0xFFFFFFFF);
  // its offset field, relative to the resource root.
  auto entry = [&](size_t dir, uint32_t id, uint32_t& target) {
    if (dir + 16 > limit) return false;
    const uint32_t named = ce::get_le16(b.data() + dir + 12),
                   ids = ce::get_le16(b.data() + dir + 14);
    for (uint32_t i = 0; i < named + ids; ++i) {
      const size_t e = dir + 16 + 8u * i;
      if (e + 8 > limit) return false;
      const uint32_t name = ce::get_le32(b.data() + e);
      if (id != 0xFFFFFFFFu && (i < named || name != id)) continue;
      target = ce::get_le32(b.data() + e + 4);
      return true;
    }
    return false;
  };
  uint32_t t = 0;
  if (!entry(root, 16, t) || !(t & 0x80000000u)) return false;
  if (!entry(root + (t & 0x7FFFFFFFu), 0xFFFFFFFFu, t) || !(t & 0x80000000u)) return false;
  if (!entry(root + (t & 0x7FFFFFFFu), 0xFFFFFFFFu, t) || (t & 0x80000000u)) return false;
  const size_t data = root + t;
  if (data + 16 > limit) return false;
  const uint32_t rva = ce::get_le32(b.data() + data), size = ce::get_le32(b.data() + data + 4);
  size_t at = 0;
  if (size < 6 || size > kMaxBlock || !offsetOf(rva, size, at)) return false;
  const uint16_t length = ce::get_le16(b.data() + at);
  if (length < 6 || length > size) return false;
  out.assign(b.begin() + static_cast<int64_t>(at), b.begin() + static_cast<int64_t>(at + length));
  return true;
}

// `size` bytes at `offset` of the file, within its `fileSize`.
bool ReadAt(FILE* f, uint64_t fileSize, uint64_t offset, uint64_t size, std::vector<uint8_t>& out) {
  if (offset > fileSize || size > fileSize - offset || size > (64u << 20)) return false;
  out.resize(size);
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return size == 0 || std::fread(out.data(), 1, size, f) == size;
}

// The ".ce_rsrc" section of an ELF64 little-endian file, bounds-checked;
// only the headers, the section names and the section are read, so a
// large program costs no more than a small one.
bool ReadElfSection(FILE* f, uint64_t fileSize, std::vector<uint8_t>& out) {
  std::vector<uint8_t> head;
  if (!ReadAt(f, fileSize, 0, 64, head)) return false;
  const uint64_t shoff = ce::get_le64(head.data() + 0x28);
  const uint16_t shentsize = ce::get_le16(head.data() + 0x3A);
  const uint16_t shnum = ce::get_le16(head.data() + 0x3C);
  const uint16_t shstrndx = ce::get_le16(head.data() + 0x3E);
  std::vector<uint8_t> table;
  if (shentsize < 64 || shstrndx >= shnum ||
      !ReadAt(f, fileSize, shoff, static_cast<uint64_t>(shnum) * shentsize, table))
    return false;
  auto section = [&](uint16_t i) { return table.data() + static_cast<uint64_t>(i) * shentsize; };
  std::vector<uint8_t> names;
  const uint64_t strSize = ce::get_le64(section(shstrndx) + 0x20);
  if (!ReadAt(f, fileSize, ce::get_le64(section(shstrndx) + 0x18), strSize, names)) return false;
  for (uint16_t i = 0; i < shnum; ++i) {
    const uint8_t* s = section(i);
    const uint32_t name = ce::get_le32(s);
    if (name >= strSize) continue;
    const char* text = reinterpret_cast<const char*>(names.data() + name);
    if (strnlen(text, strSize - name) != 8 || std::memcmp(text, ".ce_rsrc", 8) != 0) continue;
    const uint64_t size = ce::get_le64(s + 0x20);
    if (size < 6 || size > kMaxBlock || !ReadAt(f, fileSize, ce::get_le64(s + 0x18), size, out))
      return false;
    // The block's own length says where it ends.
    const uint16_t length = ce::get_le16(out.data());
    if (length < 6 || length > out.size()) return false;
    out.resize(length);
    return true;
  }
  return false;
}

// The version block of a file: an ELF file's section, else a PE file's
// resource (read whole, up to 64 MB).
bool ReadSection(LPCWSTR file, std::vector<uint8_t>& out) {
  FILE* f = _wfopen(file, u"rb");
  if (!f) return false;
  uint8_t ident[6] = {};
  const bool elf = std::fread(ident, 1, sizeof ident, f) == sizeof ident && std::memcmp(ident,
                                                                                        "\x7F"
                                                                                        "ELF",
                                                                                        4) == 0;
  bool ok = false;
  if (elf) {
    uint64_t fileSize = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) {
      const long end = std::ftell(f);
      fileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    ok = ident[4] == 2 && ident[5] == 1 && ReadElfSection(f, fileSize, out);
  } else {
    std::rewind(f);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
      bytes.insert(bytes.end(), chunk, chunk + n);
      if (bytes.size() > (64u << 20)) break;
    }
    ok = ReadPeVersion(bytes, out);
  }
  std::fclose(f);
  return ok;
}

struct Block {
  size_t at, end;          // the block's bytes in the buffer
  size_t value, children;  // offsets of its value and first child
  uint16_t valueLength, type;
  std::u16string key;
};

bool ParseBlock(const uint8_t* base, size_t at, size_t limit, Block& b) {
  if (at + 6 > limit) return false;
  const uint16_t length = ce::get_le16(base + at);
  if (length < 6 || at + length > limit) return false;
  b.at = at;
  b.end = at + length;
  b.valueLength = ce::get_le16(base + at + 2);
  b.type = ce::get_le16(base + at + 4);
  b.key.clear();
  size_t p = at + 6;
  for (; p + 1 < b.end; p += 2) {
    const char16_t c = ce::get_le16(base + p);
    if (c == 0) break;
    b.key.push_back(c);
  }
  p += 2;
  p = (p + 3) & ~size_t{3};
  b.value = p;
  const size_t valueBytes = b.type == 1 ? size_t{b.valueLength} * 2 : b.valueLength;
  if (b.value + valueBytes > b.end) return false;
  b.children = (b.value + valueBytes + 3) & ~size_t{3};
  return true;
}

}  // namespace

std::vector<uint8_t> ce::make_version_info(
    const std::vector<std::pair<std::u16string, std::u16string>>& strings) {
  return make_version_info(strings, 0x0409, 0x04B0, false);
}

std::vector<uint8_t> ce::make_version_info(
    const std::vector<std::pair<std::u16string, std::u16string>>& strings, uint16_t language,
    uint16_t codePage, bool translation) {
  std::u16string fileVersion, productVersion;
  for (const auto& [k, v] : strings) {
    if (k == u"FileVersion") fileVersion = v;
    if (k == u"ProductVersion") productVersion = v;
  }
  std::vector<uint8_t> out;
  BlockWriter root(out, u"VS_VERSION_INFO", 52, 0);
  const uint32_t fixed[13] = {
      0xFEEF04BDu,
      0x00010000u,
      (ParseVersionWord(fileVersion, 0) << 16) | ParseVersionWord(fileVersion, 1),
      (ParseVersionWord(fileVersion, 2) << 16) | ParseVersionWord(fileVersion, 3),
      (ParseVersionWord(productVersion, 0) << 16) | ParseVersionWord(productVersion, 1),
      (ParseVersionWord(productVersion, 2) << 16) | ParseVersionWord(productVersion, 3),
      0x3F,
      0,
      0x00050004u,
      1,
      0,
      0,
      0};
  for (uint32_t v : fixed) ce::append_le32(out, v);
  Align(out);
  BlockWriter info(out, u"StringFileInfo", 0, 1);
  char key[9];
  std::snprintf(key, sizeof key, "%04X%04X", static_cast<unsigned>(language),
                static_cast<unsigned>(codePage));
  const std::u16string tableKey(key, key + 8);
  BlockWriter table(out, tableKey, 0, 1);
  for (const auto& [k, v] : strings) {
    BlockWriter s(out, k, static_cast<uint16_t>(v.size() + 1), 1);
    for (char16_t c : v) ce::append_le16(out, c);
    ce::append_le16(out, 0);
    Align(out);
    s.Close();
  }
  table.Close();
  info.Close();
  if (translation) {
    Align(out);
    BlockWriter var(out, u"VarFileInfo", 0, 1);
    BlockWriter names(out, u"Translation", 4, 0);
    ce::append_le16(out, language);
    ce::append_le16(out, codePage);
    Align(out);
    names.Close();
    var.Close();
  }
  root.Close();
  return out;
}

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<uint8_t> block;
  if (!file || !ReadSection(file, block)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD length, LPVOID data) {
  std::vector<uint8_t> block;
  if (!file || !data || !ReadSection(file, block)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  if (length < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, LPVOID* value, UINT* length) {
  if (!block || !subBlock || !value) return FALSE;
  const auto* base = static_cast<const uint8_t*>(block);
  Block b;
  if (!ParseBlock(base, 0, ce::get_le16(base), b)) return FALSE;
  std::u16string path(subBlock);
  size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && path[at] == u'\\') ++at;
    if (at >= path.size()) break;
    size_t end = path.find(u'\\', at);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string want = path.substr(at, end - at);
    at = end;
    bool found = false;
    for (size_t child = b.children; child < b.end;) {
      Block c;
      if (!ParseBlock(base, child, b.end, c)) return FALSE;
      bool same = c.key.size() == want.size();
      for (size_t i = 0; same && i < want.size(); ++i) same = Fold(c.key[i]) == Fold(want[i]);
      if (same) {
        b = c;
        found = true;
        break;
      }
      child = (c.end + 3) & ~size_t{3};
    }
    if (!found) return FALSE;
  }
  *value = const_cast<uint8_t*>(base + b.value);
  if (length) *length = b.valueLength;
  return b.valueLength != 0;
}

bool ce::version_text(const void* block, size_t size, const char16_t* query, std::u16string& out) {
  if (!block || !query || size < 6) return false;
  const auto* base = static_cast<const uint8_t*>(block);
  // VerQueryValueW trusts the root's length: it must lie within the buffer.
  if (ce::get_le16(base) > size) return false;
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block, query, &value, &length) || !value) return false;
  const auto* at = static_cast<const uint8_t*>(value);
  if (at < base || at > base + size) return false;
  const size_t room = static_cast<size_t>(base + size - at) / 2;
  const size_t units = std::min<size_t>(length, room);
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = ce::get_le16(at + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  out = std::move(text);
  return true;
}
