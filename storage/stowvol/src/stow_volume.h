// Volumes of the plug-in: a folder plus a base name, and the catalogue file
// "<base>.vol" that lists the volume's database definitions.
//
// Catalogue file (32-bit little-endian words):
//   [marker]  0xFFFFF000 | version, only for version 1 and up (a first word
//             below 0xFFFFF000 is version 0 and is itself the count)
//   count     number of entries
//   per entry: length L, then L bytes of blob:
//     0    796  CEDBASEINFOEX in its device form (16 sort orders of 3 props)
//     796  4    property count n
//     800  4    property block size S
//     804  S    n CEPROPSPEC32, then the names (UTF-16, each with a 0);
//               a name word holds the name's byte offset in the block
// Identifiers are given in catalogue order at every mount, never stored.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stow_common.h"

namespace stowvol {

constexpr size_t kInfo796Size = 796;
constexpr size_t kEntryFixedSize = 804;

// Device form of CEDBASEINFOEX; false (nothing written) when a sort order
// holds more than 3 properties or there are more than 16 of them.
bool InfoToDevice(const CEDBASEINFOEX& info, uint8_t* out);
void InfoFromDevice(const uint8_t* in, CEDBASEINFOEX* info);

struct PropSpec {
  DWORD version = CEPROPSPEC_VERSION;
  CEPROPID propid = 0;
  DWORD flags = 0;
  std::u16string name;
};

struct ovnCDatabaseDef {
  CEDBASEINFOEX info{};
  std::vector<PropSpec> props;
  std::u16string layout;  // set by bind, never stored
  std::u16string Name() const;
};

class ovnCVolume {
 public:
  ovnCVolume(DWORD number, const CEGUID& guid, std::u16string folder, std::u16string baseName,
             DWORD creation);

  LONG LoadCatalogue();
  // The catalogue's bytes into definitions (kErrFile for a short file,
  // kErrBadContents for an inconsistent entry); no file access.
  LONG ParseCatalogue(const uint8_t* bytes, size_t size);
  LONG WriteCatalogue() const;
  void DeleteCatalogue() const;
  // Adds a definition under the next identifier.
  LONG AddDefinition(const CEDBASEINFOEX& info, WORD count, const CEPROPSPEC* specs, DWORD* id);
  ovnCDatabaseDef* Find(DWORD id);
  ovnCDatabaseDef* FindByName(const std::u16string& name, DWORD* id);
  void Remove(DWORD id) { m_defs.erase(id); }
  std::vector<DWORD> Ids() const;

  std::u16string CataloguePath() const { return m_folder + m_baseName + u".vol"; }
  // Base name of a database's files, without the folder.
  std::u16string DatabaseBase(const std::u16string& dbName) const;

  DWORD Number() const { return m_number; }
  const CEGUID& Guid() const { return m_guid; }
  const std::u16string& Folder() const { return m_folder; }
  DWORD Creation() const { return m_creation; }
  void SetCreation(DWORD c) { m_creation = c; }
  DWORD CatalogueVersion() const { return m_version; }

 private:
  DWORD m_number;
  CEGUID m_guid;
  std::u16string m_folder, m_baseName;
  DWORD m_counter = 0;
  DWORD m_creation;
  DWORD m_version = 2;
  std::map<DWORD, std::unique_ptr<ovnCDatabaseDef>> m_defs;
};

}  // namespace stowvol
