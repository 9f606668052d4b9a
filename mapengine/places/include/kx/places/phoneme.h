// Phoneme databases: pronunciations of street names, one database per map,
// opened together in one task. Each pair of record types is a phoneme table:
// rows (object identifier, text address) in the order of their key texts
// (the identifier as "%08X"), and the texts. The place tables of the
// external place database map onto phoneme tables through the configured
// relation ("GRP_REL": count, then pairs of place table and phoneme table).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/dbengine.h"
#include "kx/maps/dbregistry.h"
#include "kx/names/nameindex.h"
#include "kx/places/ziptable.h"

class ExternalDBase;

// A file named by the map configuration, joined to the map's folder. False
// for an empty value, an absolute path (leading separator or drive) or any
// ".." component: configured files stay inside the map's folder or image.
bool kxPlaceConfigPath(const std::string& folder, const char* value, std::string* out);

class kxCPhonemeTable : public kxCNameSource {
 public:
  ~kxCPhonemeTable() override;
  bool Bind(DbTask* task, int32_t database, int16_t rowFile, int32_t rowType, int32_t textType);
  // "%08X" of the row's identifier, at most size - 1 characters.
  bool GetKeyText(uint32_t row, char* buffer, uint32_t size);
  // The text address of the identifier's phoneme text; -1 unless exactly
  // one row carries it.
  int64_t FindTextAddress(uint32_t objectId);
  bool ReadText(uint32_t address, char* buffer, uint32_t size);
  bool ReadRow(uint32_t n, uint32_t out[2]);
  uint32_t RowCount() const { return m_rows; }
  int32_t language = 40;

  bool ReadName(uint32_t entry, char* buffer, int32_t size, int32_t, int32_t) override {
    return size > 0 && GetKeyText(entry, buffer, static_cast<uint32_t>(size) + 1);
  }

 private:
  friend class kxCPhonemeDb;
  DbTask* m_task = nullptr;
  int32_t m_database = -1;
  int16_t m_rowFile = -1;
  int32_t m_rowType = -1, m_textType = -1;
  uint32_t m_rows = 0;
  kxCPlaceTextReader m_text;
  kxCNameIndex* m_index = nullptr;
};

class kxCPhonemeDb {
 public:
  ~kxCPhonemeDb();
  // Appends a database and maps the place tables of the layer onto its
  // phoneme tables; false for a relation that does not fit. Layer
  // identifiers repeat across maps: `database` (when not -1) keeps the run
  // to the place tables of that place database.
  bool AddDatabase(const ExternalDBase& places, const char* name, int16_t layerId,
                   const char* relation, int32_t language, int32_t database = -1);
  bool Open(DbTask* shared);
  kxCPhonemeDb* Clone(DbTask* shared) const;

  int16_t TableCount() const { return static_cast<int16_t>(m_tables.size()); }
  kxCPhonemeTable* GetTable(int32_t i) const;
  // The phoneme table of a global place table number, or null.
  kxCPhonemeTable* TableOfPlaceTable(int32_t placeTable) const;
  // The text address of an object's phoneme text in the phoneme table of a
  // place table; -1 when the place table has none or the object no text.
  int64_t TextAddress(int32_t placeTable, uint32_t objectId) const;
  // The text at such an address (at most size - 1 characters).
  bool ReadText(int32_t placeTable, uint32_t address, char* buffer, uint32_t size) const;

 private:
  struct Config {
    std::vector<std::string> names;
    std::vector<int32_t> languages;
    std::vector<std::pair<int16_t, int16_t>> map;  // phoneme table or -1, layer identifier
  };
  std::shared_ptr<Config> m_config = std::make_shared<Config>();
  DbTask* m_task = nullptr;
  std::vector<std::unique_ptr<kxCPhonemeTable>> m_tables;
};

// The phoneme databases of a load as the layer registry holds them: every
// deep registry with databases of its own clones them (its own task).
class kxCPhonemeDatabase final : public kxIRegistryDatabase {
 public:
  explicit kxCPhonemeDatabase(std::unique_ptr<kxCPhonemeDb> db) : m_db(std::move(db)) {}
  kxIRegistryDatabase* Clone(uint8_t* scratch) const override;
  kxCPhonemeDb* Db() const { return m_db.get(); }
  // The registry's phoneme databases, or null.
  static kxCPhonemeDb* Of(const kxCLayerRegistry* registry);

 private:
  std::unique_ptr<kxCPhonemeDb> m_db;
};
