// Copying user data between two partnered stores (A, the PC's; B, the
// partner, normally the device's): the id map that pairs their objects
// through both stores' sync logs, and the synchronisation context that
// runs the copy one direction at a time, each object once, only what
// changed (the object-list entries' change masks decide).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "udsmodel/udslistcursor.h"
#include "udsmodel/udsstore.h"

class ovnCUdsSynchCtxt;

// The folders media files go to by category and by extension, on the PC
// and on the device: one table a process, shared by reference count (the
// first Acquire makes it empty, the last Release destroys it). Lookups
// compare texts exactly and may run on any thread.
class ovnCUdsMediaFolders {
 public:
  struct Entry {
    std::u16string pcFolder;
    std::u16string extension;  // with its dot: ".jpg"
    std::u16string category;
    std::u16string deviceFolder;
    std::u16string extensionCategory;  // the category of files of that extension
  };
  // Null only when the table cannot be made.
  static ovnCUdsMediaFolders* Acquire();
  void Release();
  // Where the folders come from is the holder's choice: nothing here adds any.
  void AddEntry(const Entry& entry);
  bool FindCategoryByExtension(const std::u16string& extension, std::u16string& category) const;
  bool FindFolderByCategory(const std::u16string& category, bool device,
                            std::u16string& folder) const;
  bool FindFolderByExtension(const std::u16string& extension, bool device,
                             std::u16string& folder) const;

 private:
  ovnCUdsMediaFolders() = default;
  mutable std::mutex m_lock;
  std::deque<Entry> m_entries;
  int32_t m_refs = 0;
};

class ovnCUdsSynchMap {
 public:
  ovnCUdsSynchMap() = default;
  ~ovnCUdsSynchMap();
  ovnCUdsSynchMap(const ovnCUdsSynchMap&) = delete;
  ovnCUdsSynchMap& operator=(const ovnCUdsSynchMap&) = delete;

  // Reads B's sync log (B id, A id), then A's (A id, B id), into both maps;
  // the first pair of a key stays. False without an owner.
  bool Load(ovnCUdsSynchCtxt* owner);
  void Reset();

  // Locked operations (the same thread may enter again).
  // A new pending link also goes into the target store's log at once.
  bool AddPendingLink(const ovnCUdsRoot& source, const ovnCUdsRoot& target,
                      ovnCUDSRecord* targetRecord);
  // Drops the source's pending link (its copy did not go in).
  void ForgetPending(int32_t sourceOid);
  // The target typed record of the source's counterpart (a pending link
  // first); a stale pair is removed from maps and sync logs.
  bool FindCounterpart(const ovnBCObject& source, ovnCUDSRecordPtr& out);
  bool Commit();
  bool Rollback();
  bool QueueMaskClear(const ovnCUdsRoot& entry);
  // Keeps a step's started transaction open until the next Commit (or
  // Rollback, which keeps what was written), so that a copy and the pair
  // naming it go in with one commit of its store. One is held at a time:
  // holding another ends the one before. `sourceOid` is the step's source
  // object, whose pending link goes when the held commit fails.
  void Hold(std::unique_ptr<ovnCUDSLocalTrans> trans, int32_t sourceOid);
  // Commits the held transaction now, before anything else writes (a
  // failure throws ovnCUDSException, the transaction and the step's pending
  // link gone).
  void EndHeld();

  bool SourceOidForTarget(int32_t targetOid, int32_t* sourceOid) {
    return Lookup(targetOid, false, sourceOid);
  }
  bool TargetOidForSource(int32_t sourceOid, int32_t* targetOid) {
    return Lookup(sourceOid, true, targetOid);
  }
  ovnCUdsRoot FindCounterpartEntry(const ovnBCObject& source);
  bool Unlink(const ovnBCObject& object);
  // The pair of an object id of store A or B, from maps and both logs.
  bool UnlinkOid(ovnCUdsStore* store, int32_t oid);
  bool Link(const ovnCUdsRoot& source, const ovnCUdsRoot& target);

  size_t PendingCount() const { return m_pending.size(); }

 private:
  bool Lookup(int32_t oid, bool toTarget, int32_t* out);
  struct Pending {
    ovnCUdsRoot source;
    ovnCUdsRoot target;
    ovnCUDSRecordPtr record;
  };
  ovnCUdsSynchCtxt* m_pOwner = nullptr;
  std::map<int32_t, int32_t> m_remoteToLocal;
  std::map<int32_t, int32_t> m_localToRemote;
  std::map<int32_t, Pending> m_pending;
  std::recursive_mutex m_lock;
  std::deque<ovnCUdsRoot> m_maskQueue;
  std::unique_ptr<ovnCUDSLocalTrans> m_held;
  int32_t m_heldOid = 0;
};

class ovnCUdsSynchCtxt {
 public:
  // Flags of Run.
  enum : uint32_t {
    kSynchDeletions = 0x001,
    kSynchWayPoints = 0x002,
    kSynchRoutes = 0x004,
    kSynchTracks = 0x008,
    kSynchGeoCaches = 0x020,
    kSynchMedia = 0x040,
    kSynchCategoriesAndPOIs = 0x100,
    kSynchContacts = 0x200,
    kSynchMediaKeepPath = 0x400,
  };
  // Every flag Run knows; it refuses any other.
  static constexpr uint32_t kSupportedFlags =
      kSynchDeletions | kSynchWayPoints | kSynchRoutes | kSynchTracks | kSynchGeoCaches |
      kSynchMedia | kSynchCategoriesAndPOIs | kSynchContacts | kSynchMediaKeepPath;
  // What the PC's import of the device's store copies (mode 2).
  static constexpr uint32_t kWizardImportFlags = 0x42E;

  ovnCUdsSynchCtxt() = default;
  virtual ~ovnCUdsSynchCtxt();
  ovnCUdsSynchCtxt(const ovnCUdsSynchCtxt&) = delete;
  ovnCUdsSynchCtxt& operator=(const ovnCUdsSynchCtxt&) = delete;

  // Policy hooks.
  virtual bool AllowObject(const ovnCUdsRoot& source, int32_t direction);
  virtual bool AllowPair(const ovnCUdsRoot& source, const ovnCUdsRoot& target, int32_t direction,
                         int32_t processed, int32_t second);
  // 0 the source wins, 1 the target wins, else both stay.
  virtual int32_t DecideConflict(int32_t direction, ovnCUDSRecord* source, ovnCUDSRecord* target);

  // False when either store is missing, closed or without context.
  bool Attach(ovnCUdsStore* local, ovnCUdsStore* remote);
  // Mode 1 A to B, 2 B to A, 3 both (the second only after the first
  // succeeded). Store failures throw ovnCUDSException.
  bool Run(int32_t mode, uint32_t flags);
  // Stamps "@@LastSync" and commits the id map on success, rolls it back on
  // failure; the stores are forgotten either way.
  void Finish(bool success);

  ovnCUdsStore* GetLocalStore() const { return m_pA; }
  ovnCUdsStore* GetRemoteStore() const { return m_pB; }
  ovnCUdsStore* GetSourceStore() const;
  ovnCUdsStore* GetTargetStore() const;
  int32_t GetDirection() const { return m_nDirection; }
  int32_t GetProcessedCount() const { return m_nProcessed; }
  ovnCUdsSynchMap& GetMap() { return m_map; }

  // --- the copy protocol ---
  bool ShouldCopy(const ovnCUdsRoot& source, const ovnCUdsRoot& target);
  static bool ClearChangeMasks(ovnCUDSRecord* entry);
  // The entry's 64-bit change mask ("MskH" high, "MskL" low).
  static uint64_t ChangeMask(ovnCUDSRecord* entry);
  bool IsHandled(int32_t oid) const { return m_handled.count(oid) != 0; }
  void MarkHandled(int32_t oid) { m_handled.insert(oid); }
  bool IsMapped(int32_t oid);
  bool MarkSynchronised(const ovnCUdsRoot& source, const ovnCUdsRoot& target);

  bool SynchWayPoints(ovnCUdsCollectionRW<ovnCUdsWayPoint> collection);
  bool SynchWayPoint(ovnCUdsWayPoint source, ovnCUdsWayPoint& target, bool embedded);
  bool SynchGeoPoint(ovnCUdsGeoPoint source, ovnCUdsGeoPoint& target);
  bool SynchGpsFix(ovnCUdsGpsFix source, ovnCUdsGpsFix& target);
  bool SynchTag(ovnCUdsTag source, ovnCUdsTag& target);

  bool SynchGeoCaches(ovnCUdsCollectionRW<ovnCUdsGeoCache> collection);
  // With its waypoint (embedded), tag, owner, address and logs; written and
  // registered also when embedded (only counting and the hook depend on it).
  bool SynchGeoCache(ovnCUdsGeoCache source, ovnCUdsGeoCache& target, bool embedded);
  bool SynchGeoCacheLog(ovnCUdsGeoCacheLog source, ovnCUdsGeoCacheLog& target);
  // Owners are shared through their id ("IX_OwnerID").
  bool SynchGeoCacheOwner(ovnCUdsGeoCacheOwner source, ovnCUdsGeoCacheOwner& target);
  bool SynchAddress(ovnCUdsAddress source, ovnCUdsAddress& target);

  bool SynchRoutes(ovnCUdsCollectionRW<ovnCUdsRoute> collection);
  // The target's segments and their via points are deleted and rebuilt in
  // one local transaction of the target store: a failure leaves the old
  // route.
  bool SynchRoute(ovnCUdsRoute source, ovnCUdsRoute& target);
  bool SynchRouteSegment(ovnCUdsRouteSegment source, ovnCUdsRouteSegment& target);
  // Empties the target list (the records stay), then appends a copy of
  // each source via point in order.
  bool SynchViaPoints(ovnCUdsListCursor& source, ovnCUdsListCursor& target);
  // A via point standing for a waypoint or geocache points at the
  // counterpart's entry and geo point once that counterpart is stored.
  bool SynchViaPoint(ovnCUdsViaPoint source, ovnCUdsViaPoint& target);

  bool SynchTracks(ovnCUdsCollectionRW<ovnCUdsTrack> collection);
  // The target's segments are deleted and rebuilt in one local transaction
  // of the target store: a failure leaves the old track.
  bool SynchTrack(ovnCUdsTrack source, ovnCUdsTrack& target);
  bool SynchTrackSegment(ovnCUdsTrackSegment source, ovnCUdsTrackSegment& target);
  // Every point with all its fields, in the source's order, read and
  // written in batches of about 64 KB.
  bool SynchTrackPoints(ovnCUdsTrackSegment source, ovnCUdsTrackSegment target);

  // Media records whose file exists where the source store keeps it, each
  // attached to its owner's counterpart; a false step ends the loop.
  bool SynchMultiMedias(ovnCUdsCollectionRW<ovnCUdsMultiMedia> collection, bool keepPath);
  bool SynchMultiMedia(ovnCUdsMultiMedia source, bool keepPath);
  // On the device through the link, else in the PC's file system. A path
  // longer than 259 characters counts as missing.
  bool MediaFileExists(const std::u16string& path, bool onDevice);
  // The target path from the media-folder table (ovnCUdsMediaFolders):
  // the folder of the record's category, else of the file's extension, on
  // the target store's side. With the table empty only the keep-path mode
  // copies media.
  bool MapMediaPath(const std::u16string& path, std::u16string& name, std::u16string& out);

  // --- deletions (direction 1) ---
  // Objects of the source deleted since the last run take their
  // counterparts with them, unless a counterpart changed meanwhile (the
  // conflict hook decides then). The store drops an object's list entry
  // with it, so besides the entries the deleted-records filter keeps, the
  // source's sync-log ids without an entry count as deleted.
  bool PropagateDeletions();
  // `sourceOid` is the deleted object's entry id (the entry may be gone).
  // A counterpart the store refuses to delete keeps its pair: the next run
  // tries again.
  bool DeleteCounterpart(int32_t sourceOid, const ovnCUdsRoot& target, ovnCUDSRecord* record);
  bool ResolveDeletionConflict(int32_t sourceOid, const ovnCUdsRoot& target, ovnCUDSRecord* record);
  // Removes the pair of a target store's object id.
  bool UnlinkTarget(int32_t targetOid);

  // Keeps the entries of paired objects of the deletable types whose
  // listed object is gone.
  class ovnCUdsDeletedRecordsFilter : public ovnCFilter<ovnCUdsRoot> {
   public:
    explicit ovnCUdsDeletedRecordsFilter(ovnCUdsSynchCtxt* context);
    int32_t FilterObject(ovnCUdsRoot& entry) override;

   private:
    ovnCUdsSynchCtxt* m_pContext;
    ovnCUdsStore* m_pSource;
    ovnCUdsStore* m_pTarget;
  };

  // --- categories, points of interest, contacts ---
  bool SynchCategories(ovnCUdsCollectionRW<ovnCUdsCategory> collection);
  // A category without counterpart takes the first target category of the
  // same name. The parent chain is followed while it neither loops back to
  // a category whose step is running nor runs deeper than 64: such a chain
  // ends the step with false.
  bool SynchCategory(ovnCUdsCategory source, ovnCUdsCategory& target);
  bool SynchIcons(ovnCUdsIcons source, ovnCUdsIcons& target);
  bool SynchAlerts(ovnCUdsAlerts source, ovnCUdsAlerts& target);
  bool SynchPOIs(ovnCUdsCollectionRW<ovnCUdsPOI> collection);
  // Without a position nothing is written and the step is false.
  bool SynchPOI(ovnCUdsPOI source, ovnCUdsPOI& target);
  bool SynchContacts(ovnCUdsCollectionRW<ovnCUdsContact> collection);
  bool SynchContact(ovnCUdsContact source, ovnCUdsContact& target);

  // Leaves out waypoints that a geocache uses: they travel with it.
  class ovnCWayPointSynchFilter : public ovnCFilter<ovnCUdsWayPoint> {
   public:
    int32_t FilterObject(ovnCUdsWayPoint& object) override;
  };

 private:
  void NewPartnership();
  bool Pass(uint32_t flags);
  // The collection's direction from its context: 1 for A's, 2 for B's, 0.
  int32_t DirectionOf(ovnCUDSContext* context) const;
  bool PositionsDiffer(ovnCUdsWayPoint& source, ovnCUdsWayPoint& target);
  template <class T>
  bool Loop(ovnCUdsCollectionRW<T>& collection, bool (ovnCUdsSynchCtxt::*step)(T, T&));
  // Commits one object's copy; a failed commit forgets its pending link and
  // throws.
  void EndCopy(ovnCUDSLocalTrans& copy, int32_t sourceOid);
  // The run is cancelled after the step stored its copy (the hook said so).
  [[noreturn]] void CancelAfterCopy();
  bool GeoCacheStep(ovnCUdsGeoCache source, ovnCUdsGeoCache& target) {
    return SynchGeoCache(source, target, false);
  }
  // A stored copy paired with its source (pending until the loop commits),
  // counted and offered to AllowPair; a refusal throws -65573.
  bool RegisterCopy(const ovnCUdsRoot& source, const ovnBCObject& target);
  // The standing-for part of a via point: the object copied embedded,
  // then its stored counterpart's entry and geo point referenced.
  template <class T>
  bool ViaPointStandsFor(T object, ovnCUdsViaPoint& target,
                         bool (ovnCUdsSynchCtxt::*step)(T, T&, bool));
  bool WayPointStep(ovnCUdsWayPoint source, ovnCUdsWayPoint& target) {
    return SynchWayPoint(source, target, false);
  }
  // One deleted source object (its entry id, the entry when it still
  // exists).
  bool PropagateDeletion(int32_t sourceOid);
  // The common opening of the category, point-of-interest and contact
  // steps: 1 go on, 0 done with true, -1 done with false.
  int32_t EnterStep(const ovnBCObject& source, const ovnBCObject& target, ovnCUdsRoot& entry);
  // The common end: write, register, count and ask AllowPair.
  bool FinishStep(const ovnCUdsRoot& source, ovnBCObject& target, bool isNew, bool result);
  // A counterpart from the id map, else an empty object.
  template <class T>
  T Counterpart(const T& source);

  ovnCUdsStore* m_pA = nullptr;
  ovnCUdsStore* m_pB = nullptr;
  int32_t m_nDirection = 1;
  int32_t m_nProcessed = 0;
  int32_t m_nSecond = 0;
  ovnCUdsSynchMap m_map;
  std::set<int32_t> m_handled;
  // Set when a step stored its copy before cancelling the run.
  bool m_bCopyStored = false;
  // Categories whose step is running (the parent chain's guard).
  std::set<int32_t> m_categoriesRunning;
  ovnCRemoteAPI* m_pRemoteApi = nullptr;
};
