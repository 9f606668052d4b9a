// Volume objects and their catalogue files.
#include "stow_volume.h"

#include <ce/bytes.h>
#include <ce/cedb_wire.h>
#include <ce/wstr.h>

#include <cstring>

namespace stowvol {

// Keeps a volume's database definitions in memory and converts them to and from the catalogue
// file. LoadCatalogue reads the file and ParseCatalogue splits it into entries, which ParseEntry
// checks and turns into definitions held in m_defs under fresh identifiers. AddDefinition and
// Remove change only that map, so a change lasts only once WriteCatalogue has run. InfoToDevice
// and InfoFromDevice are the two halves of one fixed layout and must be changed together. The
// version read from the file also decides how DatabaseBase names the files of a database, so the
// catalogue has to be loaded before names are asked for.
bool InfoToDevice(const CEDBASEINFOEX& info, uint8_t* out) {
  if (info.wNumSortOrder > CEDB_MAXSORTORDER) return false;
  for (WORD s = 0; s < info.wNumSortOrder; ++s)
    if (info.rgSortSpecs[s].wNumProps > 3) return false;
  std::memset(out, 0, kInfo796Size);
  ce::put_le16(out, info.wVersion);
  ce::put_le16(out + 2, info.wNumSortOrder);
  ce::put_le32(out + 4, info.dwFlags);
  for (int i = 0; i < CEDB_MAXDBASENAMELEN; ++i) ce::put_le16(out + 8 + 2 * i, info.szDbaseName[i]);
  ce::put_le32(out + 264, info.dwDbaseType);
  ce::put_le32(out + 268, info.dwNumRecords);
  ce::put_le32(out + 272, info.dwSize);
  ce::put_le32(out + 276, info.ftLastModified.dwLowDateTime);
  ce::put_le32(out + 280, info.ftLastModified.dwHighDateTime);
  // Sixteen orders of 32 bytes from offset 284 end exactly at 796. An order is 8 bytes of header,
  // three property identifiers and three flag words.
  for (int s = 0; s < CEDB_MAXSORTORDER; ++s) {
    const SORTORDERSPECEX& order = info.rgSortSpecs[s];
    uint8_t* p = out + 284 + 32 * s;
    if (order.wNumProps > 3) continue;  // unused orders past wNumSortOrder
    ce::put_le16(p, order.wVersion);
    ce::put_le16(p + 2, order.wNumProps);
    ce::put_le16(p + 4, order.wKeyFlags);
    ce::put_le16(p + 6, order.wReserved);
    for (int k = 0; k < 3; ++k) {
      ce::put_le32(p + 8 + 4 * k, order.rgPropID[k]);
      ce::put_le32(p + 20 + 4 * k, order.rgdwFlags[k]);
    }
  }
  return true;
}

// Reads a full 796 bytes, so the caller checks the length first. Counts from the file are clamped
// to what the layout holds: a stored 40 sort orders becomes 16, and 9 properties in an order
// become 3.
void InfoFromDevice(const uint8_t* in, CEDBASEINFOEX* info) {
  std::memset(static_cast<void*>(info), 0, sizeof *info);
  info->wVersion = ce::get_le16(in);
  info->wNumSortOrder = std::min<WORD>(ce::get_le16(in + 2), CEDB_MAXSORTORDER);
  info->dwFlags = ce::get_le32(in + 4);
  for (int i = 0; i < CEDB_MAXDBASENAMELEN; ++i)
    info->szDbaseName[i] = static_cast<WCHAR>(ce::get_le16(in + 8 + 2 * i));
  // Forces an end on the name even if the file filled all its characters.
  info->szDbaseName[CEDB_MAXDBASENAMELEN - 1] = 0;
  info->dwDbaseType = ce::get_le32(in + 264);
  info->dwNumRecords = ce::get_le32(in + 268);
  info->dwSize = ce::get_le32(in + 272);
  info->ftLastModified.dwLowDateTime = ce::get_le32(in + 276);
  info->ftLastModified.dwHighDateTime = ce::get_le32(in + 280);
  for (int s = 0; s < CEDB_MAXSORTORDER; ++s) {
    SORTORDERSPECEX& order = info->rgSortSpecs[s];
    const uint8_t* p = in + 284 + 32 * s;
    order.wVersion = ce::get_le16(p);
    order.wNumProps = std::min<WORD>(ce::get_le16(p + 2), 3);
    order.wKeyFlags = ce::get_le16(p + 4);
    order.wReserved = ce::get_le16(p + 6);
    for (int k = 0; k < 3; ++k) {
      order.rgPropID[k] = ce::get_le32(p + 8 + 4 * k);
      order.rgdwFlags[k] = ce::get_le32(p + 20 + 4 * k);
    }
  }
}

std::u16string ovnCDatabaseDef::Name() const {
  return std::u16string(info.szDbaseName, ce_wcsnlen(info.szDbaseName, CEDB_MAXDBASENAMELEN));
}

ovnCVolume::ovnCVolume(DWORD number, const CEGUID& guid, std::u16string folder,
                       std::u16string baseName, DWORD creation)
    : m_number(number),
      m_guid(guid),
      m_folder(std::move(folder)),
      m_baseName(std::move(baseName)),
      m_creation(creation) {}

std::u16string ovnCVolume::DatabaseBase(const std::u16string& dbName) const {
  // Base "stow" and database "tracks" give "stow.tracks" from version 1 on, and plain "tracks" in
  // version 0.
  return m_version >= 1 ? m_baseName + u"." + dbName : dbName;
}

namespace {

// One catalogue entry's blob into a definition; false for a blob that is
// short or whose names run past its property block.
bool ParseEntry(const uint8_t* blob, size_t length, ovnCDatabaseDef& def) {
  if (length < kEntryFixedSize) return false;
  const uint32_t n = ce::get_le32(blob + 796);
  const uint32_t s = ce::get_le32(blob + 800);
  // The length test above keeps this subtraction from wrapping below zero.
  if (s > length - kEntryFixedSize) return false;
  // Dividing s instead of multiplying n keeps a huge count from overflowing 32 bits and passing as
  // a small one.
  if (n > s / kPropSpec32Size) return false;
  InfoFromDevice(blob, &def.info);
  const uint8_t* block = blob + kEntryFixedSize;
  def.props.clear();
  for (uint32_t i = 0; i < n; ++i) {
    CEPROPSPEC32 w;
    ReadPropSpec32(block + kPropSpec32Size * i, &w);
    PropSpec p;
    p.version = w.wVersion;
    p.propid = w.propid;
    p.flags = w.dwFlags;
    if (w.cchPropName > 0) {
      // The sum is made in 64 bits for the same reason. The added 1 is the closing 0, which must
      // lie in the block too; a name may not start inside the table of property specs.
      const uint64_t end = uint64_t{w.pwszPropName} + (uint64_t{w.cchPropName} + 1) * 2;
      if (w.pwszPropName < kPropSpec32Size * n || end > s) return false;
      for (uint32_t c = 0; c < w.cchPropName; ++c)
        p.name.push_back(static_cast<char16_t>(ce::get_le16(block + w.pwszPropName + 2 * c)));
    }
    def.props.push_back(std::move(p));
  }
  return true;
}

}  // namespace

LONG ovnCVolume::LoadCatalogue() {
  const std::u16string path = CataloguePath();
  {
    // The inner scope closes this handle before the read below; it is opened with no sharing, so a
    // second open would fail while it lives.
    StowFile f;  // created empty when missing
    if (!f.Open(path, 0, OPEN_ALWAYS, FILE_FLAG_WRITE_THROUGH)) return kErrFile;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return kErrFile;
  return ParseCatalogue(bytes.data(), bytes.size());
}

LONG ovnCVolume::ParseCatalogue(const uint8_t* bytes, size_t size) {
  // A file just created is empty and valid: no definitions, and m_version keeps its default of 2.
  if (size == 0) return kOk;
  if (size < 4) return kErrFile;
  size_t at = 0;
  uint32_t count = ce::get_le32(bytes);
  // A first word of 0xFFFFF002 means version 2 with the count in the second word; a first word of
  // 3 means version 0 with three entries.
  if (count >= 0xFFFFF000u) {
    m_version = count & 0xFFF;
    if (size < 8) return kErrFile;
    count = ce::get_le32(bytes + 4);
    at = 8;
  } else {
    m_version = 0;
    at = 4;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // at never passes size, because each advance is checked first, so the unsigned difference
    // cannot wrap. A count larger than the data ends here with kErrFile.
    if (size - at < 4) return kErrFile;
    const uint32_t length = ce::get_le32(bytes + at);
    at += 4;
    if (size - at < length) return kErrFile;
    auto def = std::make_unique<ovnCDatabaseDef>();
    if (!ParseEntry(bytes + at, length, *def)) return kErrBadContents;
    at += length;
    // A name that cannot be a file name is skipped, never opened.
    if (!IsSafeDatabaseName(def->Name())) continue;
    // Four fixed bits, six bits of volume number and a 22-bit counter: the first database of
    // volume 1 is 0xF0400001. A skipped entry uses up no counter value.
    const DWORD id = 0xF0000000u | ((m_number & 63) << 22) | (++m_counter & 0x3FFFFF);
    m_defs[id] = std::move(def);
  }
  return kOk;
}

// Everything is built in memory first, so a definition that does not fit returns an error with the
// file untouched. Entries go out by ascending identifier; after a removal the later ones get lower
// identifiers at the next mount.
LONG ovnCVolume::WriteCatalogue() const {
  std::vector<uint8_t> out;
  // The version is written back as it was read, since the names of existing database files depend
  // on it.
  if (m_version >= 1) ce::append_le32(out, 0xFFFFF000u | (m_version & 0xFFF));
  ce::append_le32(out, static_cast<uint32_t>(m_defs.size()));
  for (const auto& [id, def] : m_defs) {
    const size_t n = def->props.size();
    std::vector<uint8_t> block(n * kPropSpec32Size);
    for (size_t i = 0; i < n; ++i) {
      const PropSpec& p = def->props[i];
      DWORD offset = 0;
      if (!p.name.empty()) {
        // Names are added behind the spec table, so the block's size before the append is the
        // offset. "id" takes 6 bytes, two characters and the 0, as ParseEntry expects.
        offset = static_cast<DWORD>(block.size());
        for (char16_t c : p.name) ce::append_le16(block, c);
        ce::append_le16(block, 0);
      }
      CEPROPSPEC column{};
      column.wVersion = p.version;
      column.propid = p.propid;
      column.dwFlags = p.flags;
      column.cchPropName = static_cast<DWORD>(p.name.size());
      WritePropSpec32(&block[i * kPropSpec32Size], column, offset);
    }
    uint8_t info[kInfo796Size];
    if (!InfoToDevice(def->info, info)) return kErrBadContents;
    ce::append_le32(out, static_cast<uint32_t>(kEntryFixedSize + block.size()));
    out.insert(out.end(), info, info + kInfo796Size);
    ce::append_le32(out, static_cast<uint32_t>(n));
    ce::append_le32(out, static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  // Through a temporary file and a rename: a crash keeps the old catalogue.
  return ce::write_file_atomic(CataloguePath().c_str(), out.data(), out.size()) ? kOk : kErrFile;
}

void ovnCVolume::DeleteCatalogue() const { DeleteFileW(CataloguePath().c_str()); }

LONG ovnCVolume::AddDefinition(const CEDBASEINFOEX& info, WORD count, const CEPROPSPEC* specs,
                               DWORD* id) {
  auto def = std::make_unique<ovnCDatabaseDef>();
  def->info = info;
  def->info.szDbaseName[CEDB_MAXDBASENAMELEN - 1] = 0;
  uint8_t probe[kInfo796Size];
  // A single definition that does not fit would make WriteCatalogue fail for the whole volume, so
  // it is refused on entry. The converted bytes are not used.
  if (!InfoToDevice(def->info, probe)) return kErrBadArgument;  // does not fit the file
  if (!IsSafeDatabaseName(def->Name())) return kErrBadArgument;
  if (count && !specs) return kErrBadArgument;
  for (WORD i = 0; i < count; ++i) {
    PropSpec p;
    p.version = specs[i].wVersion;
    p.propid = specs[i].propid;
    p.flags = specs[i].dwFlags;
    // cchPropName is an upper limit: the name ends at the first 0 before it or at
    // CEDB_MAXPROPNAMELEN. Without a pointer or a length the property stays unnamed.
    if (specs[i].pwszPropName && specs[i].cchPropName)
      p.name.assign(specs[i].pwszPropName,
                    ce_wcsnlen(specs[i].pwszPropName,
                               std::min<DWORD>(specs[i].cchPropName, CEDB_MAXPROPNAMELEN)));
    def->props.push_back(std::move(p));
  }
  *id = 0xF0000000u | ((m_number & 63) << 22) | (++m_counter & 0x3FFFFF);
  m_defs[*id] = std::move(def);
  return kOk;
}

// The volume owns the result. It stays valid while other definitions come and go, until its own
// identifier is removed.
ovnCDatabaseDef* ovnCVolume::Find(DWORD id) {
  auto it = m_defs.find(id);
  return it == m_defs.end() ? nullptr : it->second.get();
}

// Case does not matter, as with Windows file names. If several match, the lowest identifier wins;
// without a match *id is left alone.
ovnCDatabaseDef* ovnCVolume::FindByName(const std::u16string& name, DWORD* id) {
  for (auto& [k, def] : m_defs)
    if (_wcsicmp(def->Name().c_str(), name.c_str()) == 0) {
      if (id) *id = k;
      return def.get();
    }
  return nullptr;
}

// A copy, so a caller can remove definitions while walking through it.
std::vector<DWORD> ovnCVolume::Ids() const {
  std::vector<DWORD> ids;
  for (const auto& [k, def] : m_defs) ids.push_back(k);
  return ids;
}

}  // namespace stowvol
