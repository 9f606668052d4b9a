// The place engine of map loading: over the place databases the maps name
// it opens the external place database (bound to the catalogue's search
// groups), the place search that binds the groups to their place tables,
// and the place layers of the map sources with a "gplaces.ini". While its
// databases are loaded, every new map database handle gets a place part
// cloned from them, so the searches over a handle find the loaded maps'
// place tables.
//
// The catalogue's group records come out of the load with their database
// reference (`dbRef`) as the global place table number of the opened
// databases, and each layer with a place table likewise.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kx/maps/mapset.h"
#include "kx/places/media.h"

class ConfigFile;
class ExternalDBase;
class kxCPhonemeDb;
class kxCPlaceHandlePart;
class kxCPlaceLayers;
struct kxGroupInfo_t;
using kxCPlaceLayerGroup = kxGroupInfo_t;

// Every map set made afterwards, and every engine that loads maps, takes
// the engine's place engine (false: none).
void kxUseEnginePlaces(bool on);

// The external place databases as the layer registry holds them.
class kxCPlaceDatabases final : public kxIRegistryDatabase {
 public:
  struct Shared;
  ~kxCPlaceDatabases() override;
  kxIRegistryDatabase* Clone(uint8_t* scratch) const override;
  // Null when the databases did not open.
  ExternalDBase* Database() const;
  // The descriptor of catalogue group g, null for a group without a place
  // table.
  const kxCPlaceLayerGroup* GroupDescriptor(uint16_t group) const;
  // The loaded maps' multimedia files (theirs, then their icon files'),
  // null for a deep registry's clone.
  kxMediaFileTable* Media() const;

 private:
  friend class kxCPlaceEngine;
  kxCPlaceDatabases();
  std::shared_ptr<Shared> m_shared;
  // The loaded registry's own: a place part the handles' parts clone from.
  std::unique_ptr<kxCPlaceHandlePart> m_seed;
  std::unique_ptr<ExternalDBase> m_clone;  // a deep registry's
};

class kxCPlaceEngine final : public kxIPlaceEngine {
 public:
  // The pooled names this load reads are emptied at the set's teardown.
  void BeginLoad(kxCMapSet* set) override;
  // A map's configuration names its multimedia files: they join the map's
  // row of the load's media files when its databases open (a file that does
  // not open leaves itself and the rest out; the map still loads).
  bool RegisterExternalDbs(uint16_t mapIndex, ConfigFile* file) override;
  kxIRegistryDatabase* CreateExternalDatabases(const kxExternalDbPlan_t& plan,
                                               kxCMapCatalog& catalog, uint8_t* scratch) override;
  kxIRegistryDatabase* CreatePlaceSearch(kxIRegistryDatabase* databases) override;
  bool CompletePlaceSearch(kxIRegistryDatabase* search, kxCMapCatalog& catalog,
                           uint8_t* scratch) override;
  // A map's phoneme database maps the place tables of its place database
  // onto its phoneme tables; a map without one (empty path) keeps its place
  // tables without phoneme tables. False for a relation that does not fit.
  bool SetupPhonemes(const char* path, uint16_t mapIndex, const char* relation,
                     int32_t language) override;
  // The phoneme databases the maps named, opened; null when none names one
  // or they do not open.
  kxIRegistryDatabase* CreatePhoneticDatabase(uint8_t* scratch) override;
  kxIRegistryDatabase* CreatePlaceLayer(const kxMapEntry_t* maps, uint16_t count,
                                        uint8_t* scratch) override;
  // A map's POI icon value becomes its POI group's category symbol table
  // (over the databases opened last); the map's record takes its icons.
  bool ParsePoiIcons(const char* icons, uint16_t map, int32_t mode, void* symbols) override;
  // The record sets and symbols of the databases opened last.
  kxICustomIconServices* IconServices() override;

  // The engine's one place engine.
  static kxCPlaceEngine* Instance();

 private:
  std::mutex m_lock;
  std::weak_ptr<kxCPlaceDatabases::Shared> m_loading;
  // The media files the maps of the load being read name, opened when its
  // databases open (no engine memory is held between loads).
  struct MediaFiles {
    uint16_t map;
    std::vector<std::string> paths;
  };
  std::vector<MediaFiles> m_media;
  // The phoneme set-up of the load's place search, over its databases.
  std::unique_ptr<kxCPhonemeDb> m_phonemes;
  std::weak_ptr<kxCPlaceDatabases::Shared> m_phonemePlaces;
};

// The place search over the external databases: each search group of the
// catalogue with its place table.
class kxCPlaceSearchGroups final : public kxIRegistryDatabase {
 public:
  struct Group {
    uint16_t group = 0;       // catalogue group
    int16_t placeTable = -1;  // global place table number
  };
  explicit kxCPlaceSearchGroups(const kxCPlaceDatabases* databases) : m_databases(databases) {}
  kxIRegistryDatabase* Clone(uint8_t* scratch) const override;
  const std::vector<Group>& Groups() const { return m_groups; }
  const kxCPlaceDatabases* Databases() const { return m_databases; }

 private:
  friend class kxCPlaceEngine;
  const kxCPlaceDatabases* m_databases;
  std::vector<Group> m_groups;
};

// The place layers of the map sources ("gplaces.ini" beside a source's
// first map); one entry per loaded map, empty where there is none.
class kxCPlaceLayerObject final : public kxIRegistryDatabase {
 public:
  explicit kxCPlaceLayerObject(std::unique_ptr<kxCPlaceLayers> layers);
  ~kxCPlaceLayerObject() override;
  kxIRegistryDatabase* Clone(uint8_t* scratch) const override;
  kxCPlaceLayers* Layers() const { return m_layers.get(); }

 private:
  std::unique_ptr<kxCPlaceLayers> m_layers;
};
