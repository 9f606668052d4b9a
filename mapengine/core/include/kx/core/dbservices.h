// The service set of a handle's engine interface object: the road network,
// shape, segment and name services of one thread, each made on first use
// and released with the set in one fixed order (the road network and
// traffic files go before the services that read them). Also the list node
// that the handle's lists of interface objects are made of. One thread's;
// no locks.
#pragma once

#include <cstdint>

// A node of one of a handle's circular lists (the sentinel is a bare node).
class kxCDbListNode {
 public:
  virtual ~kxCDbListNode() = default;
  kxCDbListNode* m_pNext = nullptr;
};

// Unlinks the node from its circle: the node whose next link is `node`
// takes node's next link, and node's link becomes null. Nothing happens
// when the node is not linked or the circle does not lead back to it.
void kxUnlinkFromHandleList(kxCDbListNode* node);

// An owned service of the set; released through its virtual destructor
// (a service made on the engine pool brings its own operator delete).
class kxCDbService {
 public:
  virtual ~kxCDbService() = default;
};

// An entry of the multimedia store held by a service set until the set
// goes (the segment service makes it on first use).
class kxCMediaStoreEntry : public kxCDbService {
 public:
  explicit kxCMediaStoreEntry(uint32_t key) : m_nKey(key) {}
  uint32_t Key() const { return m_nKey; }

 private:
  uint32_t m_nKey;
};

// The process-wide multimedia store: hands out entries only while it is
// enabled; an entry goes back through Close.
class kxCMultimediaStore {
 public:
  static kxCMultimediaStore& Instance();
  bool IsEnabled() const;
  void SetEnabled(bool enabled);
  // A new entry; null when the store is disabled or out of memory.
  kxCMediaStoreEntry* Open(uint32_t key);
  void Close(kxCMediaStoreEntry* entry);
  // Entries handed out and not yet closed.
  int32_t OpenCount() const;
};

class kxCDbServices {
 public:
  enum Slot : int32_t {
    kServiceA,
    kServiceB,
    kServiceC,
    kSegmentQuery,
    kNetworkReader,
    kLayerScanner,
    kShapeStore,
    kSegmentService,
    kObjectD,
    kType18Decoder,
    kType17Decoder,
    kMatchingE,
    kNameService,
    kSegmentMatcher,
    kMatchingF,
    kObjectG,
    kMatchingH,
    kMediaEntry,
    kSlotCount
  };
  typedef kxCDbService* (*Maker)(kxCDbServices* services);
  // Binds (open 1) or unbinds (open 0) the road network and traffic files
  // of a service set: the road network installs it; without one the file
  // tables stay empty.
  typedef void (*FileBinder)(kxCDbServices* services, int32_t open);

  // Stores the handle, makes the two file table holders (engine pool; a
  // failed allocation leaves one null) and binds the files.
  explicit kxCDbServices(void* handle);
  ~kxCDbServices();
  kxCDbServices(const kxCDbServices&) = delete;
  kxCDbServices& operator=(const kxCDbServices&) = delete;

  void* Handle() const { return m_pHandle; }
  kxCDbService* Get(Slot slot) const { return m_slots[slot]; }
  // The service in the slot, made by `make` when the slot is empty; null
  // when the maker fails (the next call tries again).
  kxCDbService* Ensure(Slot slot, Maker make);
  // The same with the maker installed for the slot.
  kxCDbService* Ensure(Slot slot);

  // The maker of a slot's service in every service set (the road network
  // installs the segment and name services); returns the previous one.
  static Maker InstallMaker(Slot slot, Maker make);
  static FileBinder InstallFileBinder(FileBinder bind);
  // The one-pointer holder of the segment query (engine pool), made with
  // the query on first request; null when either cannot be made.
  kxCDbService** GetSegmentQueryHolder(Maker makeQuery);

  // The set's multimedia store entry, opened on first use; null while the
  // store is disabled (the next call tries again).
  kxCMediaStoreEntry* GetMediaEntry();

  uint32_t* NetworkFileTable() const { return m_pNetworkFiles; }  // three words
  uint32_t* TrafficFileTable() const { return m_pTrafficFiles; }  // two words
  const uint32_t* Record() const { return m_record; }
  void* m_pSharedBlockOwner = nullptr;  // the path manager using the shared block cache

 private:
  void* m_pHandle;
  kxCDbService* m_slots[kSlotCount] = {};
  kxCDbService** m_pSegmentQueryHolder = nullptr;
  uint32_t* m_pNetworkFiles = nullptr;
  uint32_t* m_pTrafficFiles = nullptr;
  uint32_t m_record[7] = {2, 0, 0, 0, 0, 0, 0};
};
