// A map database handle: what each calling thread gets from the engine. It
// owns the thread's database context (a layer registry: the map set's own,
// shared, for the first handle; a copy for the others), two circular lists
// of engine objects (0: the view engines of the handle's map views, 1: the
// engine interface objects), an optional per-handle part installed by a
// hook (the place data of the handle), and an 8-byte pool object. Handles
// are made and linked by the map set; a handle and everything it owns is
// used by one thread only.
//
// Close (maps unloaded): the view engines are told and stay, the interface
// objects go, the per-handle part is closed, the context gives back what it
// read of the maps. The destructor deletes the objects of both lists.
#pragma once

#include <cstdint>

#include "kx/core/dbservices.h"
#include "kx/maps/firstlayers.h"

class kxCDbHandle;
class kxCMapSet;
class kxCLayerRegistry;
class kxCFeature;
class kxIRoadNetwork;
class kxIPlaceSearchFactory;

// A view engine in a handle's list 0. Its map view context owns it; the
// handle only tells it when the maps are closed under it.
class kxCDbViewEngineNode : public kxCDbListNode {
 public:
  virtual void OnMapsClosed() {}
};

// The engine interface object of a handle: the services of one thread's view
// of the map database. A node of the handle's list 1; owns its service set
// (runtime heap; null when the heap had no room), whose services are made on
// first use. The road network and the place search objects are added by the
// engine core (kxdb/roadnetwork.h, kxdb/placesearch.h); without them every
// query on them fails.
class kxCDbInterface : public kxCDbListNode {
 public:
  explicit kxCDbInterface(kxCDbHandle* handle);
  // Unlinks the object from its list and releases the service set.
  ~kxCDbInterface() override;
  kxCDbInterface(const kxCDbInterface&) = delete;
  kxCDbInterface& operator=(const kxCDbInterface&) = delete;

  kxCDbHandle* GetHandle() const { return m_pHandle; }
  kxCDbServices* GetServices() const { return m_pServices; }
  // 1 for the map set's first handle (which works on the map set's own
  // context), else 0.
  int32_t IsPrimaryHandle() const;
  kxCMapSet* GetMapSet() const;
  // The segment and segment name services, made on first call by the makers
  // the road network installs (kxCDbServices::InstallMaker); null without a
  // maker, a service set or memory.
  kxCDbService* GetSegmentService();
  kxCDbService* GetNameService();
  // The one-pointer holder of the segment query, both made on first call
  // (the query by the maker installed for the set's query slot); null
  // without a maker, a service set or memory.
  kxCDbService** GetSegmentQuery();
  // The handle's per-handle part (the place layer list), or null.
  class kxCDbHandlePart* GetPlaceLayerRegistry() const;
  virtual kxIRoadNetwork* GetRoadNetwork() { return nullptr; }
  virtual kxIPlaceSearchFactory* GetPlaceSearchFactory() { return nullptr; }
  // The first usable layer of each loaded map (kxFirstLayerListBuild).
  kxCFirstLayerList& FirstLayers() { return m_firstLayers; }

 private:
  kxCDbHandle* m_pHandle;
  kxCDbServices* m_pServices;
  kxCFirstLayerList m_firstLayers;
};

// An object a handle owns beside its context: the place databases of the
// handle are opened through one. Made by the installed maker when the
// handle is made; closed with the handle and deleted with it.
class kxCDbHandlePart {
 public:
  virtual ~kxCDbHandlePart() = default;
  // The maps are unloaded: give back what was read of them.
  virtual void Close() {}
};
typedef kxCDbHandlePart* (*kxHandlePartMaker)(kxCDbHandle* handle);

class kxCDbHandle {
 public:
  // A handle outside any map set (tests and stand-ins): no context.
  kxCDbHandle();
  // A handle of the map set over `registry` (owned; a shallow registry
  // gives back only its own parts). `primary` marks the map set's first
  // handle, whose registry shares the map set's objects.
  kxCDbHandle(kxCLayerRegistry* registry, kxCMapSet* set, bool primary);
  // Deletes the objects of both lists, closes as Close does and frees the
  // context; unlinks the handle from its map set.
  virtual ~kxCDbHandle();
  kxCDbHandle(const kxCDbHandle&) = delete;
  kxCDbHandle& operator=(const kxCDbHandle&) = delete;

  // The first engine interface object of the handle, made on first use;
  // null for a null handle, for a handle whose map set has no maps loaded,
  // or when it cannot be made.
  static kxCDbInterface* GetEngineInterface(kxCDbHandle* handle);
  // A new interface object linked into list 1; null when the list is not
  // empty, the maps are not loaded or memory is short.
  static kxCDbInterface* CreateEngineInterface(kxCDbHandle* handle);

  // A new feature over the handle's context and the map set's catalogue
  // (the caller owns it); null without a context or memory.
  kxCFeature* CreateFeature();

  // Inserts after the list's first element, or as the first when empty.
  void InsertObject(int32_t list, kxCDbListNode* object);
  // The first element of a list, or its end marker when the list is empty.
  kxCDbListNode* FirstObject(int32_t list);
  kxCDbListNode* EndOfList(int32_t list) { return list == 0 ? &m_views : &m_interfaces; }

  // The maps are unloaded: view engines are told (and kept), interface
  // objects deleted, the per-handle part closed, the context's objects
  // released.
  void Close();

  kxCLayerRegistry* Registry() const { return m_pRegistry; }
  kxCMapSet* MapSet() const { return m_pMapSet; }
  // True for the map set's first handle (sharing the map set's objects).
  bool SharesRegistry() const { return m_bPrimary; }
  int32_t IsPrimary() const { return m_bPrimary ? 1 : 0; }
  kxCDbHandlePart* Part() const { return m_pPart; }
  void* GetPoolHelper() const { return m_pPoolHelper; }

  // The maker of every later handle's part; returns the previous one.
  static kxHandlePartMaker InstallPartMaker(kxHandlePartMaker maker);

  kxCDbHandle* m_pNext = nullptr;  // the map set's handle list

 protected:
  // Makes the interface object of this handle (engines add their services).
  virtual kxCDbInterface* MakeInterface();

 private:
  void deleteList(kxCDbListNode& head);

  kxCMapSet* m_pMapSet = nullptr;
  kxCLayerRegistry* m_pRegistry = nullptr;
  kxCDbListNode m_views;
  kxCDbListNode m_interfaces;
  bool m_bPrimary = false;
  kxCDbHandlePart* m_pPart = nullptr;
  void* m_pPoolHelper = nullptr;
};

// Two optional texts are equal when their characters are; null is "".
bool kxNamesEqual(const char* a, const char* b);
