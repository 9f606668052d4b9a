// The id map and the synchronisation context; see udssync.h.
#include "udsmodel/udssync.h"

#include <ce/guid.h>
#include <ce/time.h>
#include <ce/files.h>
#include <ce/wstr.h>

#include <algorithm>
#include <vector>

ovnCRemoteAPI* UdsTakeRemoteApi();
void UdsGiveBackRemoteApi(ovnCRemoteAPI* api);
bool UdsRemoteFileExists(ovnCRemoteAPI* api, const char16_t* path);

namespace {

constexpr int32_t kCancelled = -65573;

int32_t FieldInt(ovnCUDSRecord* record, const char16_t* name) {
  ovnCStdVariant* v = record ? record->GetFieldByName(name) : nullptr;
  return v ? v->VariantGetAs<int32_t>() : 0;
}

ovnCUdsRoot EntryOf(const ovnBCObject& object) {
  if (object.IsNull()) return ovnCUdsRoot();
  ovnCUDSRecordPtr entry;
  if (const_cast<ovnBCObject&>(object).GetListEntry(entry.Receive()) < 0 || !entry)
    return ovnCUdsRoot();
  return ovnCUdsRoot(entry.get());
}

// The typed record an entry lists, null when it has none.
ovnCUDSRecordPtr ListedRecord(const ovnCUdsRoot& entry) {
  ovnCUDSRecordPtr out;
  if (entry.IsNull()) return out;
  const int32_t type = entry.GetObjectType();
  if (entry.GetRecord()->GetFirstBoundRecord(kUdsListRelationBase + type, out.Receive(), 0) < 0)
    out = ovnCUDSRecordPtr();
  return out;
}

// The object id the sync logs pair: the id of the object's list entry,
// which a typed record keeps in its last field.
int32_t ObjectId(const ovnBCObject& object) {
  if (object.IsNull()) return 0;
  ovnCUDSRecord* record = object.GetRecord();
  return record->GetObjectType() == kUdsRootTable ? record->GetOID() : record->GetGCEOID();
}

template <class F>
void Copy(F to, F from) {
  to.CopyFrom(from);
}

// A lock that a thread may take again, released on every way out.
using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// --- id map ---

ovnCUdsSynchMap::~ovnCUdsSynchMap() {
  Rollback();
  Reset();
}

void ovnCUdsSynchMap::Reset() {
  m_remoteToLocal.clear();
  m_localToRemote.clear();
  m_pOwner = nullptr;
}

bool ovnCUdsSynchMap::Load(ovnCUdsSynchCtxt* owner) {
  if (!owner) return false;
  m_pOwner = owner;
  ovnCUdsStore* b = owner->GetRemoteStore();
  if (!b) return true;
  // B's log pairs (B id, A id).
  for (const auto& [remote, local] : b->ReadSyncLogOrThrow()) {
    m_remoteToLocal.emplace(remote, local);
    m_localToRemote.emplace(local, remote);
  }
  // A's log too, (A id, B id): the store that took a copy names its pair
  // with the copy, so a run that ended before the other store's log was
  // written, or a run with the roles swapped (the device's store imports
  // the PC's), still finds what was paired.
  if (ovnCUdsStore* a = owner->GetLocalStore()) {
    for (const auto& [local, remote] : a->ReadSyncLogOrThrow()) {
      m_remoteToLocal.emplace(remote, local);
      m_localToRemote.emplace(local, remote);
    }
  }
  return true;
}

bool ovnCUdsSynchMap::AddPendingLink(const ovnCUdsRoot& source, const ovnCUdsRoot& target,
                                     ovnCUDSRecord* targetRecord) {
  Guard lock(m_lock);
  if (!m_pOwner || source.IsNull() || target.IsNull() || !targetRecord) return false;
  const int32_t oid = source.GetOID();
  if (m_pending.count(oid)) return true;
  // The target's log names the pair at once, in the transaction that
  // stores the copy: a run killed before the commit leaves a copy that the
  // next run finds instead of making another.
  if (ovnCUdsStore* to = m_pOwner->GetTargetStore()) {
    const int32_t t = target.GetOID();
    std::pair<int32_t, int32_t> ids{t, 0};
    if (to->FindSyncLogEntryOrThrow(ids)) to->DeleteSyncLogEntryOrThrow(t);
    to->AddSyncLogEntryOrThrow(t, oid);
  }
  m_pending.emplace(oid, Pending{source, target, ovnCUDSRecordPtr(targetRecord)});
  return true;
}

// Direction 1 asks A's sync log first, direction 2 the maps read from both
// logs.
bool ovnCUdsSynchMap::Lookup(int32_t oid, bool toTarget, int32_t* out) {
  if (!m_pOwner || !out) return false;
  const auto inMaps = [&](const std::map<int32_t, int32_t>& map) {
    auto it = map.find(oid);
    if (it == map.end()) return false;
    *out = it->second;
    return true;
  };
  switch (m_pOwner->GetDirection()) {
    case 1: {
      ovnCUdsStore* a = m_pOwner->GetLocalStore();
      if (!a) return false;
      if (toTarget ? a->GetRemoteOIDOrThrow(oid, out) : a->GetLocalOIDOrThrow(oid, out))
        return true;
      // A pair only B's log names (its copy went in, A's log did not).
      return inMaps(toTarget ? m_localToRemote : m_remoteToLocal);
    }
    case 2: return inMaps(toTarget ? m_remoteToLocal : m_localToRemote);
    default: return false;
  }
}

ovnCUdsRoot ovnCUdsSynchMap::FindCounterpartEntry(const ovnBCObject& source) {
  if (source.IsNull() || !m_pOwner) return ovnCUdsRoot();
  int32_t target = 0;
  if (!TargetOidForSource(ObjectId(source), &target) || target == 0) return ovnCUdsRoot();
  ovnCUdsStore* store = m_pOwner->GetTargetStore();
  ovnCUDSRecordPtr entry;
  if (store && store->GetContext() &&
      store->GetContext()->GetObjectListEntry(target, kUdsRootTable, entry.Receive()) >= 0 &&
      entry && entry->GetObjectType() == kUdsRootTable)
    return ovnCUdsRoot(entry.get());
  Unlink(source);
  return ovnCUdsRoot();
}

bool ovnCUdsSynchMap::FindCounterpart(const ovnBCObject& source, ovnCUDSRecordPtr& out) {
  Guard lock(m_lock);
  out = ovnCUDSRecordPtr();
  if (source.IsNull()) return false;
  auto pending = m_pending.find(ObjectId(source));
  if (pending != m_pending.end()) {
    out = pending->second.record;
    return true;
  }
  ovnCUdsRoot entry = FindCounterpartEntry(source);
  if (entry.IsNull()) return false;
  out = ListedRecord(entry);
  if (out) return true;
  Unlink(source);
  Unlink(entry);
  return false;
}

bool ovnCUdsSynchMap::Unlink(const ovnBCObject& object) {
  if (ObjectId(object) == 0 || !m_pOwner) return false;
  ovnCUDSContext* context = object.GetRecord()->PeekContext();
  if (!context) return false;
  for (ovnCUdsStore* store : {m_pOwner->GetLocalStore(), m_pOwner->GetRemoteStore()})
    if (store && context == store->GetContext()) return UnlinkOid(store, ObjectId(object));
  return false;
}

bool ovnCUdsSynchMap::UnlinkOid(ovnCUdsStore* store, int32_t oid) {
  if (oid == 0 || !m_pOwner || !store) return false;
  ovnCUdsStore* a = m_pOwner->GetLocalStore();
  ovnCUdsStore* b = m_pOwner->GetRemoteStore();
  if (!a || !b) return false;
  int32_t remote = 0, local = 0;
  if (store == b) {
    remote = oid;
    auto it = m_remoteToLocal.find(remote);
    if (it != m_remoteToLocal.end()) local = it->second;
  } else if (store == a) {
    local = oid;
    auto it = m_localToRemote.find(local);
    if (it != m_localToRemote.end()) remote = it->second;
  } else {
    return false;
  }
  if (remote) {
    m_remoteToLocal.erase(remote);
    for (auto it = m_localToRemote.begin(); it != m_localToRemote.end();)
      it = it->second == remote ? m_localToRemote.erase(it) : std::next(it);
    b->DeleteSyncLogEntryOrThrow(remote);
  }
  if (local) {
    m_localToRemote.erase(local);
    for (auto it = m_remoteToLocal.begin(); it != m_remoteToLocal.end();)
      it = it->second == local ? m_remoteToLocal.erase(it) : std::next(it);
    a->DeleteSyncLogEntryOrThrow(local);
  }
  return true;
}

bool ovnCUdsSynchMap::Link(const ovnCUdsRoot& source, const ovnCUdsRoot& target) {
  if (!m_pOwner || source.IsNull() || target.IsNull()) return false;
  ovnCUdsStore* from = m_pOwner->GetSourceStore();
  ovnCUdsStore* to = m_pOwner->GetTargetStore();
  if (!from || !to) return false;
  const int32_t s = source.GetOID();
  const int32_t t = target.GetOID();
  if (s == 0 || t == 0) return false;
  std::pair<int32_t, int32_t> ids{s, 0};
  if (from->FindSyncLogEntryOrThrow(ids)) from->DeleteSyncLogEntryOrThrow(s);
  from->AddSyncLogEntryOrThrow(s, t);
  ids = {t, 0};
  if (to->FindSyncLogEntryOrThrow(ids)) to->DeleteSyncLogEntryOrThrow(t);
  to->AddSyncLogEntryOrThrow(t, s);
  ovnCUdsSynchCtxt::ClearChangeMasks(target.GetRecord());
  ovnCUdsSynchCtxt::ClearChangeMasks(source.GetRecord());
  if (m_pOwner->GetDirection() == 1) {
    m_localToRemote.emplace(s, t);
    m_remoteToLocal.emplace(t, s);
  } else {
    m_remoteToLocal.emplace(s, t);
    m_localToRemote.emplace(t, s);
  }
  return true;
}

bool ovnCUdsSynchMap::Commit() {
  Guard lock(m_lock);
  if (!m_pOwner || !m_pOwner->GetSourceStore() || !m_pOwner->GetTargetStore()) return false;
  // Emptied first so that a failing link does not leave the rest pending
  // for a later commit.
  std::map<int32_t, Pending> pending;
  pending.swap(m_pending);
  std::deque<ovnCUdsRoot> queue;
  queue.swap(m_maskQueue);
  // Each store's sync-log entries and cleared masks go in as one
  // transaction: outside one every write is flushed on its own. A failure
  // on the way keeps the pairs linked before it, as single writes would.
  ovnCUDSLocalTrans inA(m_pOwner->GetLocalStore()->GetContext(), false);
  ovnCUDSLocalTrans inB(m_pOwner->GetRemoteStore()->GetContext(), false);
  // Without a transaction the writes go one by one. A held step's
  // transaction takes its store's share.
  if (inA.Start() == 0) inB.Start();
  int32_t status = 0;
  const auto end = [&] {
    // The held step's store goes in first, so that a pair in the other
    // store's log always names a copy already stored; when it fails, the
    // copy and the pairs naming it go together.
    if (m_held) {
      status = m_held->End(true);
      m_held.reset();  // rolled back when its commit failed
    }
    const bool keep = status >= 0;
    const int32_t b = inB.End(keep);
    const int32_t a = inA.End(keep);
    if (status >= 0) status = b < 0 ? b : a;
  };
  try {
    for (auto& [oid, p] : pending)
      if (!p.source.IsNull() && !p.target.IsNull()) Link(p.source, p.target);
    for (ovnCUdsRoot& entry : queue) ovnCUdsSynchCtxt::ClearChangeMasks(entry.GetRecord());
  } catch (...) {
    end();
    throw;
  }
  end();
  UdsCheck(status);
  return true;
}

bool ovnCUdsSynchMap::Rollback() {
  Guard lock(m_lock);
  m_pending.clear();
  m_maskQueue.clear();
  // What the held step wrote stays: only its pairs go. A failed commit
  // rolls it back as a whole.
  if (m_held) m_held->End(true);
  m_held.reset();
  return true;
}

void ovnCUdsSynchMap::Hold(std::unique_ptr<ovnCUDSLocalTrans> trans, int32_t sourceOid) {
  Guard lock(m_lock);
  EndHeld();
  m_held = std::move(trans);
  m_heldOid = sourceOid;
}

void ovnCUdsSynchMap::EndHeld() {
  Guard lock(m_lock);
  if (!m_held) return;
  std::unique_ptr<ovnCUDSLocalTrans> held;
  held.swap(m_held);
  const int32_t status = held->End(true);
  if (status < 0) {
    // The copy is rolled back (with `held`): no pair may name it.
    m_pending.erase(m_heldOid);
    held.reset();
    UdsCheck(status);
  }
}

void ovnCUdsSynchMap::ForgetPending(int32_t sourceOid) {
  Guard lock(m_lock);
  m_pending.erase(sourceOid);
}

bool ovnCUdsSynchMap::QueueMaskClear(const ovnCUdsRoot& entry) {
  Guard lock(m_lock);
  m_maskQueue.push_back(entry);
  return true;
}

// --- context ---

ovnCUdsSynchCtxt::~ovnCUdsSynchCtxt() { UdsGiveBackRemoteApi(m_pRemoteApi); }

bool ovnCUdsSynchCtxt::AllowObject(const ovnCUdsRoot&, int32_t) { return true; }
bool ovnCUdsSynchCtxt::AllowPair(const ovnCUdsRoot&, const ovnCUdsRoot&, int32_t, int32_t,
                                 int32_t) {
  return true;
}
int32_t ovnCUdsSynchCtxt::DecideConflict(int32_t, ovnCUDSRecord*, ovnCUDSRecord*) { return 2; }

ovnCUdsStore* ovnCUdsSynchCtxt::GetSourceStore() const {
  return m_nDirection == 1 ? m_pA : m_nDirection == 2 ? m_pB : nullptr;
}
ovnCUdsStore* ovnCUdsSynchCtxt::GetTargetStore() const {
  return m_nDirection == 1 ? m_pB : m_nDirection == 2 ? m_pA : nullptr;
}

bool ovnCUdsSynchCtxt::Attach(ovnCUdsStore* local, ovnCUdsStore* remote) {
  for (ovnCUdsStore* s : {local, remote})
    if (!s || !s->IsOpened() || !s->GetContext()) return false;
  m_pA = local;
  m_pB = remote;
  ovnCRemoteAPI* api = UdsTakeRemoteApi();
  UdsGiveBackRemoteApi(m_pRemoteApi);
  m_pRemoteApi = api;
  m_pA->GetContext()->EnableRdBuffer(0x10000);
  m_pB->GetContext()->EnableRdBuffer(0x10000);
  m_handled.clear();
  ovnstring_t a, b;
  const bool hasA = m_pA->GetSystemVariableOrThrow(u"PartnerID", a) && a.c_str() && *a.c_str();
  const bool hasB = m_pB->GetSystemVariableOrThrow(u"PartnerID", b) && b.c_str() && *b.c_str();
  if (!hasA || !hasB || std::u16string(a.c_str()) != std::u16string(b.c_str())) NewPartnership();
  m_map.Reset();
  return m_map.Load(this);
}

void ovnCUdsSynchCtxt::NewPartnership() {
  m_map.EndHeld();
  // Each store's cleared log and new id go in as one change.
  ovnCUDSLocalTrans inA(m_pA->GetContext(), false);
  ovnCUDSLocalTrans inB(m_pB->GetContext(), false);
  UdsCheck(inA.Start());
  UdsCheck(inB.Start());
  UdsCheck(m_pA->GetStore()->ClearSyncLog());
  UdsCheck(m_pB->GetStore()->ClearSyncLog());
  GUID id{};
  if (CoCreateGuid(&id) != S_OK) throw ovnCUDSException(UDS_E_INTERNAL);
  LPOLESTR text = nullptr;
  if (StringFromIID(id, &text) != S_OK || !text) throw ovnCUDSException(UDS_E_INTERNAL);
  try {
    m_pA->SetSystemVariableOrThrow(u"PartnerID", text);
    m_pB->SetSystemVariableOrThrow(u"PartnerID", text);
  } catch (...) {
    CoTaskMemFree(text);
    throw;
  }
  CoTaskMemFree(text);
  UdsCheck(inB.End(true));
  UdsCheck(inA.End(true));
}

bool ovnCUdsSynchCtxt::Run(int32_t mode, uint32_t flags) {
  if (mode < 1 || mode > 3) return false;
  // Unknown flags are refused rather than skipped.
  if (flags & ~kSupportedFlags) return false;
  try {
    if ((flags & kSynchDeletions) && mode != 2) {
      m_nDirection = 1;
      if (!PropagateDeletions()) return false;
    }
    if (mode == 1 || mode == 2) {
      m_nDirection = mode;
      return Pass(flags);
    }
    m_nDirection = 1;
    if (!Pass(flags)) return false;
    m_nDirection = 2;
    return Pass(flags);
  } catch (const ovnCUDSException&) {
    m_map.Commit();
    throw;
  } catch (...) {
    // A step held open ended complete: it goes in, pairs stay pending.
    try {
      m_map.EndHeld();
    } catch (const ovnCUDSException&) {
    }
    throw;
  }
}

bool ovnCUdsSynchCtxt::Pass(uint32_t flags) {
  m_nProcessed = 0;
  m_nSecond = 0;
  m_handled.clear();
  ovnCUdsStore* source = GetSourceStore();
  if (!source) return false;
  ovnCWayPointSynchFilter wayPointFilter;
  ovnCUdsCollectionRW<ovnCUdsCategory> categories;
  ovnCUdsCollectionRW<ovnCUdsContact> contacts;
  ovnCUdsCollectionRW<ovnCUdsWayPoint> wayPoints;
  ovnCUdsCollectionRW<ovnCUdsGeoCache> geoCaches;
  ovnCUdsCollectionRW<ovnCUdsPOI> pois;
  ovnCUdsCollectionRW<ovnCUdsRoute> routes;
  ovnCUdsCollectionRW<ovnCUdsTrack> tracks;
  ovnCUdsCollectionRW<ovnCUdsMultiMedia> media;
  const bool places = (flags & kSynchCategoriesAndPOIs) != 0;
  const bool withMedia = (flags & (kSynchMedia | kSynchMediaKeepPath)) != 0;
  // Every rowset is open before anything is written.
  auto prepare = [](bool selected, ovnBCUdsCollectionRW& c, ovnBCUdsCollectionRW made) {
    if (!selected) return;
    c = made;
    c.MoveNextOrThrow();
    c.Reset();
  };
  prepare(places, categories, source->GetCategories());
  prepare(flags & kSynchContacts, contacts, source->GetContacts());
  prepare(flags & kSynchWayPoints, wayPoints, source->GetWayPoints(&wayPointFilter));
  prepare(flags & kSynchGeoCaches, geoCaches, source->GetGeoCaches());
  prepare(places, pois, source->GetPOIs());
  prepare(flags & kSynchRoutes, routes, source->GetRoutes());
  prepare(flags & kSynchTracks, tracks, source->GetTracks());
  prepare(withMedia, media, source->GetMultiMedia());
  bool result = true;
  if (result && (flags & kSynchContacts)) result = SynchContacts(contacts);
  if (result && places) result = SynchCategories(categories);
  if (result && places) result = SynchPOIs(pois);
  if (result && (flags & kSynchWayPoints)) result = SynchWayPoints(wayPoints);
  if (result && (flags & kSynchGeoCaches)) result = SynchGeoCaches(geoCaches);
  // Routes after waypoints and geocaches: their via points reach the
  // counterparts those loops stored.
  if (result && (flags & kSynchRoutes)) result = SynchRoutes(routes);
  if (result && (flags & kSynchTracks)) result = SynchTracks(tracks);
  // Media last: their owners have counterparts by now.
  if (result && withMedia) result = SynchMultiMedias(media, (flags & kSynchMediaKeepPath) != 0);
  return result;
}

void ovnCUdsSynchCtxt::Finish(bool success) {
  try {
    m_map.EndHeld();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME ft{};
    SystemTimeToFileTime(&now, &ft);
    ovnCStdVariant time;
    time.VariantSetFileTime(ft.dwLowDateTime, ft.dwHighDateTime, true);
    ovnCStdVariant text;
    if (!time.VariantChangeType(stdvt_text, &text) || !text.GetText())
      throw ovnCUDSException(UDS_E_INTERNAL);
    if (success) {
      for (ovnCUdsStore** store : {&m_pA, &m_pB}) {
        if (!*store) continue;
        (*store)->SetSystemVariableOrThrow(u"@@LastSync", text.GetText());
        (*store)->FlushOrThrow();
      }
      m_map.Commit();
      m_pA = m_pB = nullptr;
    } else {
      m_pA = m_pB = nullptr;
      m_map.Rollback();
    }
  } catch (const ovnCUDSException&) {
  }
  m_handled.clear();
}

int32_t ovnCUdsSynchCtxt::DirectionOf(ovnCUDSContext* context) const {
  if (!context) return 0;
  if (m_pA && context == m_pA->GetContext()) return 1;
  if (m_pB && context == m_pB->GetContext()) return 2;
  return 0;
}

// --- the copy protocol ---

uint64_t ovnCUdsSynchCtxt::ChangeMask(ovnCUDSRecord* entry) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(FieldInt(entry, u"MskH"))) << 32) |
         static_cast<uint32_t>(FieldInt(entry, u"MskL"));
}

bool ovnCUdsSynchCtxt::ClearChangeMasks(ovnCUDSRecord* entry) {
  if (!entry) return false;
  ovnCStdVariant zero;
  zero.VariantSetInt32(0);
  if (!entry->SetFieldByName(u"MskL", zero) || !entry->SetFieldByName(u"MskH", zero)) return false;
  return entry->Write() >= 0;
}

bool ovnCUdsSynchCtxt::IsMapped(int32_t oid) {
  int32_t target = 0;
  return m_map.TargetOidForSource(oid, &target) && target != 0;
}

bool ovnCUdsSynchCtxt::MarkSynchronised(const ovnCUdsRoot& source, const ovnCUdsRoot& target) {
  m_map.QueueMaskClear(source);
  m_map.QueueMaskClear(target);
  return true;
}

bool ovnCUdsSynchCtxt::ShouldCopy(const ovnCUdsRoot& source, const ovnCUdsRoot& target) {
  if (source.IsNull()) return false;
  if (target.IsNull()) return true;
  if (ChangeMask(source.GetRecord()) == 0) return false;
  if (ChangeMask(target.GetRecord()) == 0) return true;
  // Both changed.
  ovnCUDSRecordPtr sourceRecord = ListedRecord(source);
  if (!sourceRecord) return false;
  ovnCUDSRecordPtr counterpart;
  if (!m_map.FindCounterpart(ovnBCObject(sourceRecord.get()), counterpart)) return true;
  const int32_t decision = DecideConflict(m_nDirection, sourceRecord.get(), counterpart.get());
  // The entry of a geocache's waypoint.
  auto wayPointEntry = [](ovnCUDSRecord* cache) {
    return cache ? EntryOf(ovnCUdsGeoCache(cache).WayPoint().Get()) : ovnCUdsRoot();
  };
  if (decision == 0) {
    if (target.GetObjectType() == ovnCUdsGeoCache::kTable)
      ClearChangeMasks(wayPointEntry(ListedRecord(target).get()).GetRecord());
    return true;
  }
  if (decision == 1) {
    ClearChangeMasks(source.GetRecord());
    const int32_t saved = m_nDirection;
    if (saved != 1 && saved != 2) return false;
    m_nDirection = 3 - saved;
    // The target's values go back onto the source object; its own entry is
    // clear (above), so the copy back is decided by the counterpart's
    // changes alone.
    try {
      switch (source.GetObjectType()) {
        case ovnCUdsWayPoint::kTable: {
          ovnCUdsWayPoint onto(sourceRecord.get());
          SynchWayPoint(ovnCUdsWayPoint(counterpart.get()), onto, false);
          break;
        }
        case ovnCUdsGeoCache::kTable: {
          ovnCUdsGeoCache onto(sourceRecord.get());
          if (ClearChangeMasks(wayPointEntry(sourceRecord.get()).GetRecord()))
            SynchGeoCache(ovnCUdsGeoCache(counterpart.get()), onto, false);
          break;
        }
        case ovnCUdsRoute::kTable: {
          ovnCUdsRoute onto(sourceRecord.get());
          SynchRoute(ovnCUdsRoute(counterpart.get()), onto);
          break;
        }
        case ovnCUdsTrack::kTable: {
          ovnCUdsTrack onto(sourceRecord.get());
          SynchTrack(ovnCUdsTrack(counterpart.get()), onto);
          break;
        }
        default: break;
      }
    } catch (const ovnCUDSException&) {
    }
    m_nDirection = saved;
    return false;
  }
  ClearChangeMasks(source.GetRecord());
  ClearChangeMasks(target.GetRecord());
  return false;
}

int32_t ovnCUdsSynchCtxt::ovnCWayPointSynchFilter::FilterObject(ovnCUdsWayPoint& object) {
  if (object.IsNull()) return UDS_E_NOTANOBJECT;
  auto caches = object.GeoCaches();
  return caches.MoveNextOrThrow() ? UDS_S_REJECT : 0;
}

template <class T>
bool ovnCUdsSynchCtxt::Loop(ovnCUdsCollectionRW<T>& collection,
                            bool (ovnCUdsSynchCtxt::*step)(T, T&)) {
  if (!m_pA || !m_pB) return false;
  const int32_t direction = DirectionOf(collection.GetContext());
  if (!direction) return false;
  m_nDirection = direction;
  bool result = true;
  while (result && collection.MoveNextOrThrow()) {
    // The last step's transaction goes in before anything else writes.
    m_map.EndHeld();
    T source = collection.GetCurrentOrThrow();
    if (source.IsNull()) continue;
    T target;
    ovnCUDSRecordPtr found;
    if (m_map.FindCounterpart(source, found)) target = T(found.get());
    // One object's copy, its children and the pair in the target's log go
    // in as one change: a kill part-way leaves the target as it was.
    ovnCUdsStore* to = GetTargetStore();
    ovnCUDSLocalTrans copy(to ? to->GetContext() : nullptr, false);
    if (to) UdsCheck(copy.Start());
    m_bCopyStored = false;
    try {
      result = (this->*step)(source, target);
    } catch (const ovnCUDSException&) {
      // A cancel after the copy was stored keeps it; any other failure
      // leaves the target as it was.
      if (m_bCopyStored)
        EndCopy(copy, ObjectId(source));
      else
        m_map.ForgetPending(ObjectId(source));  // its copy rolls back
      throw;
    }
    if (result)
      EndCopy(copy, ObjectId(source));
    else
      copy.End(false);  // nothing of a failed copy stays
  }
  if (result)
    m_map.Commit();
  else
    m_map.Rollback();
  return result;
}

void ovnCUdsSynchCtxt::CancelAfterCopy() {
  m_bCopyStored = true;
  throw ovnCUDSException(kCancelled);
}

void ovnCUdsSynchCtxt::EndCopy(ovnCUDSLocalTrans& copy, int32_t sourceOid) {
  const int32_t status = copy.End(true);
  if (status >= 0) return;
  // The copy is rolled back: no pair may name it.
  m_map.ForgetPending(sourceOid);
  UdsCheck(status);
}

bool ovnCUdsSynchCtxt::SynchWayPoints(ovnCUdsCollectionRW<ovnCUdsWayPoint> collection) {
  return Loop(collection, &ovnCUdsSynchCtxt::WayPointStep);
}

bool ovnCUdsSynchCtxt::SynchGeoCaches(ovnCUdsCollectionRW<ovnCUdsGeoCache> collection) {
  return Loop(collection, &ovnCUdsSynchCtxt::GeoCacheStep);
}

bool ovnCUdsSynchCtxt::SynchRoutes(ovnCUdsCollectionRW<ovnCUdsRoute> collection) {
  return Loop(collection, &ovnCUdsSynchCtxt::SynchRoute);
}

bool ovnCUdsSynchCtxt::SynchTracks(ovnCUdsCollectionRW<ovnCUdsTrack> collection) {
  return Loop(collection, &ovnCUdsSynchCtxt::SynchTrack);
}

bool ovnCUdsSynchCtxt::PositionsDiffer(ovnCUdsWayPoint& source, ovnCUdsWayPoint& target) {
  ovnCUdsGeoPoint a = source.Position().Get();
  ovnCUdsGeoPoint b = target.Position().Get();
  if (a.IsNull() || b.IsNull()) return false;
  auto value = [](ovnCUdsFieldRW<double> f, double* out) {
    if (f.Load() < 0) return false;
    *out = f.Cached();
    return true;
  };
  double la = 0, lb = 0, oa = 0, ob = 0;
  const bool hasLa = value(a.Latitude(), &la), hasLb = value(b.Latitude(), &lb);
  const bool hasOa = value(a.Longitude(), &oa), hasOb = value(b.Longitude(), &ob);
  if (hasLa != hasLb || hasOa != hasOb || la != lb || oa != ob) return true;
  ovnCUdsGpsFix fa = a.GpsFix().Get();
  ovnCUdsGpsFix fb = b.GpsFix().Get();
  if (!fa.IsNull() && fb.IsNull()) return true;
  if (fa.IsNull() || fb.IsNull()) return false;
  ovnCUdsFieldRW<int32_t> ea = fa.Long(9), eb = fb.Long(9);
  if (ea.Load() < 0 || eb.Load() < 0) return false;
  return ea.Cached() != eb.Cached();
}

bool ovnCUdsSynchCtxt::SynchWayPoint(ovnCUdsWayPoint source, ovnCUdsWayPoint& target,
                                     bool embedded) {
  if (source.IsNull()) return false;
  if (IsHandled(ObjectId(source))) return true;
  ovnCUdsRoot s = EntryOf(source);
  if (s.IsNull()) return false;
  if (!target.IsNull()) {
    ovnCUdsRoot t = EntryOf(target);
    if (!ShouldCopy(s, t) && !PositionsDiffer(source, target)) return true;
  }
  if (!AllowObject(s, m_nDirection)) {
    ++m_nProcessed;
    return true;
  }
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  bool isNew = false;
  if (target.IsNull()) {
    UdsCheck(store->Create(target));
    if (target.IsNull()) return false;
    isNew = true;
  }
  // Field 4 (the name) only when new or marked changed.
  if (isNew || (ChangeMask(s.GetRecord()) & (uint64_t{1} << 3))) {
    auto to = target.Str(4);
    auto from = source.Str(4);
    to.CopyFrom(from);
  }
  for (uint16_t n : {5, 6, 7, 8}) {
    auto to = target.Str(n);
    auto from = source.Str(n);
    to.CopyFrom(from);
  }
  {
    auto from = source.Str(9);
    if (from.Load() >= 0) {
      auto to = target.Str(9);
      if (!to.Set(from.Cached())) throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
    }
  }
  for (uint16_t n : {10, 11}) {
    auto to = target.Long(n);
    auto from = source.Long(n);
    to.CopyFrom(from);
  }
  {
    auto to = target.Time(12);
    auto from = source.Time(12);
    to.CopyFrom(from);
  }
  for (uint16_t n : {13, 14}) {
    auto to = target.Str(n);
    auto from = source.Str(n);
    to.CopyFrom(from);
  }
  ovnCUdsGeoPoint point = source.Position().Get();
  if (point.IsNull()) return false;
  ovnCUdsGeoPoint pointCopy = isNew ? ovnCUdsGeoPoint() : target.Position().Get();
  if (!SynchGeoPoint(point, pointCopy) || pointCopy.IsNull()) return false;
  target.Position().SetOrThrow(pointCopy);
  ovnCUdsTag tag = source.Tag().Get();
  if (tag.IsNull()) {
    if (!isNew) target.Tag().UnbindOrThrow();
  } else {
    ovnCUdsTag tagCopy = isNew ? ovnCUdsTag() : target.Tag().Get();
    if (!SynchTag(tag, tagCopy) || tagCopy.IsNull()) return false;
    target.Tag().SetOrThrow(tagCopy);
  }
  if (embedded) return true;
  return FinishStep(s, target, isNew, true);
}

bool ovnCUdsSynchCtxt::SynchGeoPoint(ovnCUdsGeoPoint source, ovnCUdsGeoPoint& target) {
  if (source.IsNull()) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  auto lat = source.Latitude();
  if (lat.Load() < 0) return false;
  const ovnCUdsLatitude latitude(lat.Cached());
  if (!latitude.HasValue()) throw ovnCUDSException(UDS_E_INTERNAL);
  if (!target.Latitude().Set(latitude.GetValue())) throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
  auto lon = source.Longitude();
  if (lon.Load() < 0) return false;
  const ovnCUdsLongitude longitude(lon.Cached());
  if (!longitude.HasValue()) throw ovnCUDSException(UDS_E_INTERNAL);
  if (!target.Longitude().Set(longitude.GetValue())) throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
  ovnCUdsGpsFix fix = source.GpsFix().Get();
  if (!fix.IsNull()) {
    ovnCUdsGpsFix fixCopy = target.GpsFix().Get();
    if (!SynchGpsFix(fix, fixCopy) || fixCopy.IsNull()) return false;
    target.GpsFix().SetOrThrow(fixCopy);
  }
  return true;
}

bool ovnCUdsSynchCtxt::SynchGpsFix(ovnCUdsGpsFix source, ovnCUdsGpsFix& target) {
  if (source.IsNull()) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  for (uint16_t n = 2; n <= 9; ++n) {
    auto to = target.Long(n);
    auto from = source.Long(n);
    to.CopyFrom(from);
  }
  return true;
}

bool ovnCUdsSynchCtxt::SynchTag(ovnCUdsTag source, ovnCUdsTag& target) {
  if (source.IsNull()) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  bool isNew = false;
  if (target.IsNull()) {
    UdsCheck(store->Create(target));
    if (target.IsNull()) return false;
    isNew = true;
  }
  {
    auto to = target.Str(1);
    auto from = source.Str(1);
    to.CopyFrom(from);
  }
  // The tag is written with its waypoint; its entry exists only then, so
  // the tag is written here to have one to register.
  target.WriteOrThrow();
  const ovnCUdsRoot s = EntryOf(source);
  const ovnCUdsRoot t = EntryOf(target);
  return isNew ? m_map.AddPendingLink(s, t, target.GetRecord()) : MarkSynchronised(s, t);
}

// --- routes ---

namespace {

// Records bound to an owner through a relation, collected before any of
// them is deleted.
template <class T>
std::vector<T> BoundList(ovnCUdsCollectionRW<T> all) {
  std::vector<T> out;
  while (all.MoveNextOrThrow()) out.push_back(all.GetCurrentOrThrow());
  return out;
}

}  // namespace

bool ovnCUdsSynchCtxt::RegisterCopy(const ovnCUdsRoot& source, const ovnBCObject& target) {
  const ovnCUdsRoot t = EntryOf(target);
  if (!m_map.AddPendingLink(source, t, target.GetRecord())) return false;
  ++m_nProcessed;
  if (!AllowPair(source, t, m_nDirection, m_nProcessed, m_nSecond)) CancelAfterCopy();
  return true;
}

bool ovnCUdsSynchCtxt::SynchRoute(ovnCUdsRoute source, ovnCUdsRoute& target) {
  if (source.IsNull()) return false;
  if (IsHandled(ObjectId(source))) return true;
  ovnCUdsRoot s = EntryOf(source);
  if (s.IsNull()) return false;
  if (!target.IsNull() && !ShouldCopy(s, EntryOf(target))) return true;
  if (!AllowObject(s, m_nDirection)) {
    ++m_nProcessed;
    return true;
  }
  ovnCUdsStore* store = GetTargetStore();
  if (!m_pA || !m_pB || !store) return false;
  // Old segments out and new ones in as one change: a failure on the way
  // leaves the old route whole.
  m_map.EndHeld();
  auto trans = std::make_unique<ovnCUDSLocalTrans>(store->GetContext(), false);
  UdsCheck(trans->Start());
  if (!target.IsNull()) {
    for (auto& segment : BoundList(target.Segments())) {
      // The old via points belong to their segment only; what they stand
      // for stays.
      for (auto& via : BoundList(segment.ViaPoints())) via.DeleteOrThrow();
      segment.DeleteOrThrow();
    }
  }
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  Copy(target.Long(1), source.Long(1));
  for (uint16_t n = 2; n <= 6; ++n) Copy(target.Str(n), source.Str(n));
  ovnCUdsTag tag = source.Tag().Get();
  if (tag.IsNull()) {
    if (!target.Tag().Get().IsNull()) target.Tag().UnbindOrThrow();
  } else {
    ovnCUdsTag tagCopy = target.Tag().Get();
    if (!SynchTag(tag, tagCopy) || tagCopy.IsNull()) return false;
    target.Tag().SetOrThrow(tagCopy);
  }
  // Written first so that its segments can be bound to a stored route.
  target.WriteOrThrow();
  // Not kept by the store (a new one only): no segments, nothing paired,
  // and the source is not tried again in this run.
  if (target.GetOID() == 0) {
    MarkHandled(ObjectId(source));
    target = ovnCUdsRoute();
    return true;
  }
  bool result = true;
  auto segments = source.Segments();
  while (result && segments.MoveNextOrThrow()) {
    ovnCUdsRouteSegment segment = segments.GetCurrentOrThrow();
    if (segment.IsNull()) continue;
    ovnCUdsRouteSegment copy;
    result = SynchRouteSegment(segment, copy);
    if (result) {
      copy.Route().SetOrThrow(target);
      copy.WriteOrThrow();
      if (copy.IsNull() || copy.GetOID() == 0) result = false;
    }
  }
  if (!result) return false;  // the transaction rolls back
  target.WriteOrThrow();
  if (target.GetOID() == 0) {
    UdsCheck(trans->End(true));
    target = ovnCUdsRoute();
    return true;
  }
  // The rebuilt route goes in with its pair, at the loop's commit.
  m_map.Hold(std::move(trans), s.GetOID());
  return RegisterCopy(s, target);
}

bool ovnCUdsSynchCtxt::SynchRouteSegment(ovnCUdsRouteSegment source, ovnCUdsRouteSegment& target) {
  if (source.IsNull()) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  // The list edits write the segment's head and tail; it needs an id first.
  if (target.GetOID() == 0) target.WriteOrThrow();
  ovnCUdsListCursor from = source.GetListCursor();
  ovnCUdsListCursor to = target.GetListCursor();
  return SynchViaPoints(from, to);
}

bool ovnCUdsSynchCtxt::SynchViaPoints(ovnCUdsListCursor& source, ovnCUdsListCursor& target) {
  target.Reset();
  int32_t status;
  while ((status = target.MoveNext()) == 0) target.RemoveCurrentOrThrow();
  if (status < 0) throw ovnCUDSException(status);
  bool result = true;
  while (result && (status = source.MoveNext()) == 0) {
    auto via = source.CurrentOrThrow<ovnCUdsViaPoint>();
    if (via.IsNull()) continue;
    ovnCUdsViaPoint copy;
    result = SynchViaPoint(via, copy);
    if (result) target.AppendOrThrow(copy);
  }
  if (status < 0) throw ovnCUDSException(status);
  return result;
}

namespace {

// The geo point a waypoint or geocache counterpart is placed at.
ovnCUdsGeoPoint PositionOf(const ovnCUdsWayPoint& wp) {
  return wp.IsNull() ? ovnCUdsGeoPoint() : wp.Position().Get();
}
ovnCUdsGeoPoint PositionOf(const ovnCUdsGeoCache& cache) {
  return cache.IsNull() ? ovnCUdsGeoPoint() : PositionOf(cache.WayPoint().Get());
}

}  // namespace

template <class T>
bool ovnCUdsSynchCtxt::ViaPointStandsFor(T object, ovnCUdsViaPoint& target,
                                         bool (ovnCUdsSynchCtxt::*step)(T, T&, bool)) {
  if (object.IsNull()) return true;
  T copy;
  ovnCUDSRecordPtr found;
  if (m_map.FindCounterpart(object, found)) copy = T(found.get());
  const bool result = (this->*step)(object, copy, true);
  if (result && !copy.IsNull() && copy.GetOID() != 0) {
    target.Entry().SetEntryOrThrow(copy);
    target.Position().SetOrThrow(PositionOf(copy));
  } else if (!target.Entry().Get().IsNull()) {
    target.Entry().UnbindOrThrow();
  }
  return result;
}

bool ovnCUdsSynchCtxt::SynchViaPoint(ovnCUdsViaPoint source, ovnCUdsViaPoint& target) {
  if (source.IsNull() || EntryOf(source).IsNull()) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  Copy(target.Kind(), source.Kind());
  Copy(target.Flag(8), source.Flag(8));
  Copy(target.Real(9), source.Real(9));
  Copy(target.Time(10), source.Time(10));
  bool result = true;
  ovnCUdsGeoPoint point = source.Position().Get();
  if (!point.IsNull()) {
    ovnCUdsGeoPoint copy = target.Position().Get();
    if (!SynchGeoPoint(point, copy) || copy.IsNull()) return false;
    copy.WriteOrThrow();
    target.Position().SetOrThrow(copy);
  }
  ovnCUdsRoot entry = source.Entry().Get();
  if (!entry.IsNull()) {
    switch (entry.GetObjectType()) {
      case ovnCUdsWayPoint::kTable:
        result =
            ViaPointStandsFor(entry.GetWayPoint().Get(), target, &ovnCUdsSynchCtxt::SynchWayPoint);
        break;
      case ovnCUdsGeoCache::kTable:
        result =
            ViaPointStandsFor(entry.GetGeoCache().Get(), target, &ovnCUdsSynchCtxt::SynchGeoCache);
        break;
      default: break;
    }
  }
  return result;
}

// --- media ---

namespace {

constexpr size_t kMaxPath = 259;

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = ce_towlower(c);
  return text;
}

// The typed counterpart of an owner, empty when it has none.
template <class T>
T CounterpartOf(ovnCUdsSynchMap& map, const T& owner) {
  ovnCUDSRecordPtr found;
  if (owner.IsNull() || !map.FindCounterpart(owner, found)) return T();
  return T(found.get());
}

}  // namespace

bool ovnCUdsSynchCtxt::MediaFileExists(const std::u16string& path, bool onDevice) {
  // Longer paths fit no buffer of the file calls; they are never looked up.
  if (path.empty() || path.size() > kMaxPath) return false;
  if (onDevice) {
    if (!m_pRemoteApi) return false;
    return UdsRemoteFileExists(m_pRemoteApi, path.c_str());
  }
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

namespace {

std::mutex g_mediaFoldersLock;
ovnCUdsMediaFolders* g_mediaFolders = nullptr;

}  // namespace

ovnCUdsMediaFolders* ovnCUdsMediaFolders::Acquire() {
  std::lock_guard<std::mutex> guard(g_mediaFoldersLock);
  if (!g_mediaFolders) g_mediaFolders = new (std::nothrow) ovnCUdsMediaFolders;
  if (g_mediaFolders) ++g_mediaFolders->m_refs;
  return g_mediaFolders;
}

void ovnCUdsMediaFolders::Release() {
  std::lock_guard<std::mutex> guard(g_mediaFoldersLock);
  if (--m_refs > 0) return;
  if (g_mediaFolders == this) g_mediaFolders = nullptr;
  delete this;
}

void ovnCUdsMediaFolders::AddEntry(const Entry& entry) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.push_back(entry);
}

bool ovnCUdsMediaFolders::FindCategoryByExtension(const std::u16string& extension,
                                                  std::u16string& category) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Entry& e : m_entries)
    if (e.extension == extension) {
      category = e.extensionCategory;
      return true;
    }
  return false;
}

bool ovnCUdsMediaFolders::FindFolderByCategory(const std::u16string& category, bool device,
                                               std::u16string& folder) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Entry& e : m_entries)
    if (e.category == category) {
      folder = device ? e.deviceFolder : e.pcFolder;
      return true;
    }
  return false;
}

bool ovnCUdsMediaFolders::FindFolderByExtension(const std::u16string& extension, bool device,
                                                std::u16string& folder) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Entry& e : m_entries)
    if (e.extension == extension) {
      folder = device ? e.deviceFolder : e.pcFolder;
      return true;
    }
  return false;
}

bool ovnCUdsSynchCtxt::MapMediaPath(const std::u16string& path, std::u16string& name,
                                    std::u16string& out) {
  ovnCUdsMediaFolders* folders = ovnCUdsMediaFolders::Acquire();
  if (!folders) return false;
  struct Held {
    ovnCUdsMediaFolders* table;
    ~Held() { table->Release(); }
  } held{folders};
  // The path as folder, file name and extension (with its dot).
  const size_t slash = path.find_last_of(u"\\/");
  const std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind(u'.');
  const std::u16string extension =
      dot == std::u16string::npos ? std::u16string() : file.substr(dot);
  const std::u16string stem = dot == std::u16string::npos ? file : file.substr(0, dot);
  if (name.empty() && !folders->FindCategoryByExtension(extension, name)) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  const bool device = store->IsDevice();
  std::u16string folder;
  if (!folders->FindFolderByCategory(name, device, folder) &&
      !folders->FindFolderByExtension(extension, device, folder))
    return false;
  out = folder + u"\\" + stem + extension;
  return true;
}

bool ovnCUdsSynchCtxt::SynchMultiMedias(ovnCUdsCollectionRW<ovnCUdsMultiMedia> collection,
                                        bool keepPath) {
  ovnCUdsStore* source = GetSourceStore();
  if (!source) return false;
  bool result = true;
  while (result && collection.MoveNextOrThrow()) {
    ovnCUdsMultiMedia media = collection.GetCurrentOrThrow();
    if (media.IsNull()) continue;
    const ovnstring_t path = media.Path().Get();
    if (MediaFileExists(path.c_str() ? path.c_str() : u"", source->IsDevice()))
      result = SynchMultiMedia(media, keepPath);
  }
  return result;
}

bool ovnCUdsSynchCtxt::SynchMultiMedia(ovnCUdsMultiMedia source, bool keepPath) {
  if (source.IsNull()) return false;
  auto text = [](ovnCUdsFieldRW<ovnstring_t> field) {
    if (field.Load() < 0 || !field.Cached().c_str()) return std::u16string();
    return Lower(field.Cached().c_str());
  };
  const std::u16string path = text(source.Path());
  std::u16string name = text(source.MimeType());
  std::u16string targetPath;
  if (keepPath) {
    targetPath = path;
  } else {
    if (!MapMediaPath(path, name, targetPath)) return false;
    targetPath = Lower(targetPath);
  }
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  if (!keepPath && !MediaFileExists(targetPath, store->IsDevice())) return false;
  ovnCUDSRecordPtr found;
  if (m_map.FindCounterpart(source, found)) return true;  // copied before
  // The owner: the last one set in this order.
  ovnCUdsWayPoint wayPoint = source.WayPoint().Get();
  ovnCUdsGeoCache geoCache = source.GeoCache().Get();
  ovnCUdsRoute route = source.Route().Get();
  ovnCUdsTrack track = source.Track().Get();
  ovnCUdsPOI poi = source.POI().Get();
  ovnCUdsMultiMedia target;
  ovnCUDSLocalTrans copy(store->GetContext(), false);
  UdsCheck(copy.Start());
  auto create = [&]() {
    UdsCheck(store->Create(target));
    if (target.IsNull()) return false;
    if (!target.Path().Set(targetPath.c_str()) || !target.MimeType().Set(name.c_str()))
      throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
    return true;
  };
  if (!poi.IsNull()) {
    auto copy = CounterpartOf(m_map, poi);
    if (copy.IsNull() || !create()) return false;
    target.POI().SetOrThrow(copy);
  } else if (!track.IsNull()) {
    auto copy = CounterpartOf(m_map, track);
    if (copy.IsNull() || !create()) return false;
    target.Track().SetOrThrow(copy);
  } else if (!route.IsNull()) {
    auto copy = CounterpartOf(m_map, route);
    if (copy.IsNull() || !create()) return false;
    target.Route().SetOrThrow(copy);
  } else if (!geoCache.IsNull()) {
    auto copy = CounterpartOf(m_map, geoCache);
    if (copy.IsNull() || !create()) return false;
    if (m_nDirection == 1 || keepPath) {
      target.GeoCache().SetOrThrow(copy);
    } else {
      auto wp = copy.WayPoint().Get();
      if (!wp.IsNull()) target.WayPoint().SetOrThrow(wp);
    }
  } else if (!wayPoint.IsNull()) {
    auto copy = CounterpartOf(m_map, wayPoint);
    if (copy.IsNull() || !create()) return false;
    // Towards the device a photo of a cache's waypoint belongs to the cache.
    ovnCUdsGeoCache user;
    if (m_nDirection == 1) {
      auto users = copy.GeoCaches();
      if (users.MoveNextOrThrow()) user = users.GetCurrentOrThrow();
    }
    if (!user.IsNull())
      target.GeoCache().SetOrThrow(user);
    else
      target.WayPoint().SetOrThrow(copy);
  } else {
    return false;
  }
  target.WriteOrThrow();
  if (target.GetOID() == 0) return false;
  const ovnCUdsRoot s = EntryOf(source);
  const ovnCUdsRoot t = EntryOf(target);
  if (!m_map.AddPendingLink(s, t, target.GetRecord())) return false;
  EndCopy(copy, s.GetOID());
  m_map.Commit();
  ++m_nProcessed;
  if (!AllowPair(s, t, m_nDirection, m_nProcessed, m_nSecond)) CancelAfterCopy();
  return true;
}

// --- tracks ---

bool ovnCUdsSynchCtxt::SynchTrack(ovnCUdsTrack source, ovnCUdsTrack& target) {
  if (source.IsNull()) return false;
  if (IsHandled(ObjectId(source))) return true;
  ovnCUdsRoot s = EntryOf(source);
  if (s.IsNull()) return false;
  if (!target.IsNull() && !ShouldCopy(s, EntryOf(target))) return true;
  if (!AllowObject(s, m_nDirection)) {
    ++m_nProcessed;
    return true;
  }
  ovnCUdsStore* store = GetTargetStore();
  if (!m_pA || !m_pB || !store) return false;
  // The old segments go and the new ones come in one transaction: a
  // failure on the way leaves the old track whole.
  m_map.EndHeld();
  auto trans = std::make_unique<ovnCUDSLocalTrans>(store->GetContext(), false);
  UdsCheck(trans->Start());
  bool result = true;
  if (!target.IsNull()) {
    for (auto& segment : BoundList(target.Segments())) {
      for (auto& point : BoundList(segment.Points())) point.DeleteOrThrow();
      segment.DeleteOrThrow();
    }
  }
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  for (uint16_t n = 1; n <= 6; ++n) {
    if (n == 1) {
      auto to = target.Long(1);
      auto from = source.Long(1);
      to.CopyFrom(from);
    } else {
      auto to = target.Str(n);
      auto from = source.Str(n);
      to.CopyFrom(from);
    }
  }
  if (source.GetRecord()->GetFieldCount() > 9 && target.GetRecord()->GetFieldCount() > 9) {
    for (uint16_t n : {8, 9}) {
      auto to = target.Long(n);
      auto from = source.Long(n);
      to.CopyFrom(from);
    }
  }
  ovnCUdsTag tag = source.Tag().Get();
  if (!tag.IsNull()) {
    ovnCUdsTag tagCopy = target.Tag().Get();
    if (!SynchTag(tag, tagCopy) || tagCopy.IsNull()) return false;
    target.Tag().SetOrThrow(tagCopy);
  }
  // Written first so that its segments can be bound to a stored track.
  target.WriteOrThrow();
  // Not kept by the store (a new one only): no segments, nothing paired,
  // and the source is not tried again in this run.
  if (target.GetOID() == 0) {
    MarkHandled(ObjectId(source));
    target = ovnCUdsTrack();
    return true;
  }
  auto segments = source.Segments();
  while (result && segments.MoveNextOrThrow()) {
    ovnCUdsTrackSegment segment = segments.GetCurrentOrThrow();
    if (segment.IsNull()) continue;
    ovnCUdsTrackSegment copy;
    result = SynchTrackSegment(segment, copy);
    if (result) {
      copy.Track().SetOrThrow(target);
      copy.WriteOrThrow();
      if (copy.IsNull() || copy.GetOID() == 0) result = false;
    }
  }
  if (!result) return false;  // the transaction rolls back
  target.WriteOrThrow();
  if (target.GetOID() == 0) {
    target.DeleteOrThrow();
    UdsCheck(trans->End(true));
    target = ovnCUdsTrack();
    return true;
  }
  // The rebuilt track goes in with its pair, at the loop's commit.
  m_map.Hold(std::move(trans), s.GetOID());
  return RegisterCopy(s, target);
}

bool ovnCUdsSynchCtxt::SynchTrackSegment(ovnCUdsTrackSegment source, ovnCUdsTrackSegment& target) {
  if (source.IsNull() || !m_pA || !m_pB) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  target.WriteOrThrow();
  return SynchTrackPoints(source, target);
}

bool ovnCUdsSynchCtxt::SynchTrackPoints(ovnCUdsTrackSegment source, ovnCUdsTrackSegment target) {
  if (source.IsNull() || target.IsNull()) return false;
  ovnCUdsStore* store = GetTargetStore();
  ovnCUDSContext* context = store ? store->GetContext() : nullptr;
  if (!context) return false;
  // The points come straight from the segment's rowset, each record read
  // in place, and each goes at once into a new point of its own copies of
  // the values (a point's values are its data fields, the last field being
  // its object id). A small batch of new points is written once it is
  // read: the rows the storage read ahead of the source stay good through
  // writes to the target store, the batch's memory serves the next batch
  // while it is warm (a large one spreads over a heap that earlier work
  // left scattered), and reads and writes each run long enough to keep
  // their code in cache.
  constexpr size_t kBatchPoints = 64;
  ovnCUDSObjectPtr<ovnCUDSRowset> points;
  UdsCheck(source.GetRecord()->EnumBoundRecords(101901, nullptr, points.Receive(), ovnbrfChildren));
  if (!points) throw ovnCUDSException(UDS_E_INTERNAL);
  std::vector<ovnCUdsTrackPoint> batch;
  batch.reserve(kBatchPoints);
  int32_t moved = UdsCheck(points->MoveFirst());
  while (moved != UDS_S_NOMOREROWS) {
    ovnCUDSRecordPtr record;
    UdsCheck(points->GetRecord(record.Receive()));
    if (!record) throw ovnCUDSException(UDS_E_INTERNAL);
    // Made in place: the point is held once, not copied into the batch.
    ovnCUDSObjectPtr<ovnCUDSObject> made;
    UdsCheck(context->CreateObject(ovnCUdsTrackPoint::kTable, made.Receive()));
    if (!made) throw ovnCUDSException(UDS_E_INTERNAL);
    ovnCUDSRecord* point = batch.emplace_back(static_cast<ovnCUDSRecord*>(made.get())).GetRecord();
    const int32_t fields = record->GetFieldCount() - 1;
    if (fields > 0 && !point->SetFieldsFrom(*record, static_cast<uint16_t>(fields)))
      throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
    record.Release();
    moved = UdsCheck(points->MoveNext());
    if (batch.size() < kBatchPoints && moved != UDS_S_NOMOREROWS) continue;
    for (auto& written : batch) {
      written.Ref<ovnCUdsTrackSegment>(101901).SetOrThrow(target);
      written.WriteOrThrow();
    }
    batch.clear();
  }
  return true;
}

// --- geocaches ---

bool ovnCUdsSynchCtxt::SynchGeoCache(ovnCUdsGeoCache source, ovnCUdsGeoCache& target,
                                     bool embedded) {
  if (source.IsNull()) return false;
  if (IsHandled(ObjectId(source))) return true;
  ovnCUdsRoot s = EntryOf(source);
  if (!target.IsNull() && !ShouldCopy(s, EntryOf(target))) return true;
  if (!AllowObject(s, m_nDirection)) {
    ++m_nProcessed;
    return true;
  }
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  bool isNew = false;
  if (target.IsNull()) {
    UdsCheck(store->Create(target));
    if (target.IsNull()) return false;
    isNew = true;
  }
  for (uint16_t n : {1, 2, 5, 6, 9, 10, 12, 13}) Copy(target.Str(n), source.Str(n));
  for (uint16_t n : {3, 4}) Copy(target.Flag(n), source.Flag(n));
  for (uint16_t n : {7, 8}) Copy(target.Real(n), source.Real(n));
  {
    auto to = target.Description();
    auto from = source.Description();
    to.CopyFrom(from);
  }
  // The waypoint travels inside the geocache.
  ovnCUdsWayPoint wayPoint = source.WayPoint().Get();
  if (wayPoint.IsNull()) return false;
  ovnCUdsWayPoint wayPointCopy = isNew ? ovnCUdsWayPoint() : target.WayPoint().Get();
  if (!SynchWayPoint(wayPoint, wayPointCopy, true) || wayPointCopy.IsNull()) {
    target = ovnCUdsGeoCache();
    return true;
  }
  wayPointCopy.WriteOrThrow();
  target.WayPoint().SetOrThrow(wayPointCopy);

  ovnCUdsTag tag = source.Tag().Get();
  if (tag.IsNull()) {
    if (!isNew) target.Tag().UnbindOrThrow();
  } else {
    ovnCUdsTag copy = isNew ? ovnCUdsTag() : target.Tag().Get();
    if (!SynchTag(tag, copy) || copy.IsNull()) return false;
    target.Tag().SetOrThrow(copy);
  }
  ovnCUdsGeoCacheOwner owner = source.Owner().Get();
  if (owner.IsNull()) {
    if (!isNew) target.Owner().UnbindOrThrow();
  } else {
    ovnCUdsGeoCacheOwner copy = isNew ? ovnCUdsGeoCacheOwner() : target.Owner().Get();
    if (!SynchGeoCacheOwner(owner, copy) || copy.IsNull()) return false;
    if (copy.GetOID() == 0) copy.WriteOrThrow();
    target.Owner().SetOrThrow(copy);
  }
  ovnCUdsAddress address = source.Address().Get();
  if (address.IsNull()) {
    if (!isNew) target.Address().UnbindOrThrow();
  } else {
    ovnCUdsAddress copy = isNew ? ovnCUdsAddress() : target.Address().Get();
    if (!SynchAddress(address, copy) || copy.IsNull()) return false;
    copy.WriteOrThrow();
    target.Address().SetOrThrow(copy);
  }
  target.WriteOrThrow();
  if (target.GetOID() == 0) {
    MarkHandled(ObjectId(source));
    target = ovnCUdsGeoCache();
    return true;
  }
  // Logs, each bound to the written cache and registered.
  bool result = true;
  auto logs = source.Logs();
  while (result && logs.MoveNextOrThrow()) {
    ovnCUdsGeoCacheLog log = logs.GetCurrentOrThrow();
    if (log.IsNull()) continue;
    ovnCUdsGeoCacheLog copy;
    ovnCUDSRecordPtr found;
    if (m_map.FindCounterpart(log, found)) copy = ovnCUdsGeoCacheLog(found.get());
    const bool logIsNew = copy.IsNull();
    result = SynchGeoCacheLog(log, copy);
    if (result && !copy.IsNull()) {
      copy.GeoCache().SetOrThrow(target);
      copy.WriteOrThrow();
      result = logIsNew ? m_map.AddPendingLink(EntryOf(log), EntryOf(copy), copy.GetRecord())
                        : MarkSynchronised(EntryOf(log), EntryOf(copy));
    }
  }
  if (!result) return false;
  const ovnCUdsRoot t = EntryOf(target);
  if (isNew) {
    result =
        m_map.AddPendingLink(s, t, target.GetRecord()) &&
        m_map.AddPendingLink(EntryOf(wayPoint), EntryOf(wayPointCopy), wayPointCopy.GetRecord());
  } else {
    result = MarkSynchronised(s, t) && MarkSynchronised(EntryOf(wayPoint), EntryOf(wayPointCopy));
  }
  if (result && !embedded) {
    ++m_nProcessed;
    result = AllowPair(s, t, m_nDirection, m_nProcessed, m_nSecond);
  }
  if (!result) CancelAfterCopy();
  return true;
}

bool ovnCUdsSynchCtxt::SynchGeoCacheLog(ovnCUdsGeoCacheLog source, ovnCUdsGeoCacheLog& target) {
  ovnCUdsStore* store = GetTargetStore();
  if (source.IsNull() || !store) return false;
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  for (uint16_t n : {1, 5}) Copy(target.Long(n), source.Long(n));
  Copy(target.Time(3), source.Time(3));
  for (uint16_t n : {4, 6, 7, 9}) Copy(target.Str(n), source.Str(n));
  ovnCUdsGeoPoint point = source.Position().Get();
  if (!point.IsNull()) {
    ovnCUdsGeoPoint copy = target.Position().Get();
    if (!SynchGeoPoint(point, copy)) return false;
    copy.WriteOrThrow();
    target.Position().SetOrThrow(copy);
  }
  return true;
}

bool ovnCUdsSynchCtxt::SynchGeoCacheOwner(ovnCUdsGeoCacheOwner source,
                                          ovnCUdsGeoCacheOwner& target) {
  if (source.IsNull()) return false;
  auto id = source.OwnerID();
  if (id.Load() < 0) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  if (target.IsNull()) {
    ovnCUdsQuery query;
    auto owners = store->FindGeoCacheOwners(id.Cached(), query);
    if (owners.MoveNextOrThrow()) target = owners.GetCurrentOrThrow();
  }
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  Copy(target.OwnerID(), source.OwnerID());
  Copy(target.Name(), source.Name());
  return true;
}

bool ovnCUdsSynchCtxt::SynchAddress(ovnCUdsAddress source, ovnCUdsAddress& target) {
  if (source.IsNull() || !m_pA || !m_pB) return false;
  ovnCUdsStore* store = GetTargetStore();
  if (!store) return false;
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  for (uint16_t n = 2; n <= 15; ++n) Copy(target.Str(n), source.Str(n));
  ovnCUdsGeoPoint point = source.Position().Get();
  if (point.IsNull()) return true;
  ovnCUdsGeoPoint copy;
  ovnCUDSRecordPtr found;
  if (m_map.FindCounterpart(point, found)) copy = ovnCUdsGeoPoint(found.get());
  if (!SynchGeoPoint(point, copy)) return false;
  copy.WriteOrThrow();
  target.Position().SetOrThrow(copy);
  return true;
}

// --- deletions ---

ovnCUdsSynchCtxt::ovnCUdsDeletedRecordsFilter::ovnCUdsDeletedRecordsFilter(
    ovnCUdsSynchCtxt* context)
    : m_pContext(context),
      m_pSource(context ? context->GetSourceStore() : nullptr),
      m_pTarget(context ? context->GetTargetStore() : nullptr) {}

int32_t ovnCUdsSynchCtxt::ovnCUdsDeletedRecordsFilter::FilterObject(ovnCUdsRoot& entry) {
  if (entry.IsNull()) return UDS_E_NOTANOBJECT;
  if (!m_pContext || !m_pContext->IsMapped(entry.GetOID())) return UDS_S_REJECT;
  if (ListedRecord(entry)) return UDS_S_REJECT;
  if (!m_pSource || !m_pTarget) return UDS_E_INTERNAL;
  switch (entry.GetObjectType()) {
    case 1005:
    case 1014:
    case 1015:
    case 1017:
    case 1025:
    case 1006:
    case 1008:
    case 1016: return 0;
    default: return UDS_S_REJECT;
  }
}

bool ovnCUdsSynchCtxt::UnlinkTarget(int32_t targetOid) {
  return m_map.UnlinkOid(GetTargetStore(), targetOid);
}

bool ovnCUdsSynchCtxt::PropagateDeletions() {
  ovnCUdsStore* source = GetSourceStore();
  ovnCUdsStore* target = GetTargetStore();
  if (!source || !target) return false;
  bool result = true;
  std::set<int32_t> seen;
  {
    ovnCUdsDeletedRecordsFilter filter(this);
    auto entries = source->All<ovnCUdsRoot>(&filter);
    std::vector<int32_t> kept;
    while (entries.MoveNextOrThrow()) {
      ovnCUdsRoot entry = entries.GetCurrentOrThrow();
      if (!entry.IsNull()) kept.push_back(entry.GetOID());
    }
    for (int32_t oid : kept) {
      if (!result) break;
      seen.insert(oid);
      result = PropagateDeletion(oid);
    }
  }
  // Paired ids whose entry went with its object.
  for (const auto& [local, remote] : source->ReadSyncLogOrThrow()) {
    if (!result) break;
    (void)remote;
    if (local == 0 || seen.count(local)) continue;
    ovnCUdsRoot entry;
    const int32_t status = source->GetListEntry(local, entry);
    if (status >= 0 && !entry.IsNull()) continue;
    if (status < 0 && status != UDS_E_NOTANOBJECT) throw ovnCUDSException(status);
    result = PropagateDeletion(local);
  }
  return result;
}

bool ovnCUdsSynchCtxt::PropagateDeletion(int32_t sourceOid) {
  ovnCUdsStore* source = GetSourceStore();
  ovnCUdsStore* target = GetTargetStore();
  int32_t p = 0;
  if (!source->GetRemoteOIDOrThrow(sourceOid, &p) || p == 0) {
    p = 0;
    if (!target->GetLocalOIDOrThrow(sourceOid, &p)) p = 0;
  }
  ovnCUdsRoot t;
  if (p == 0 || target->GetListEntry(p, t) < 0 || t.IsNull()) {
    m_map.UnlinkOid(source, sourceOid);
    return true;
  }
  ovnCUDSRecordPtr x = ListedRecord(t);
  if (!x) {
    m_map.UnlinkOid(source, sourceOid);
    m_map.UnlinkOid(target, p);
    return true;
  }
  // A waypoint a geocache uses goes only with the geocache.
  if (t.GetObjectType() == ovnCUdsWayPoint::kTable &&
      ovnCUdsWayPoint(x.get()).GeoCaches().MoveNextOrThrow())
    return true;
  if (ChangeMask(t.GetRecord()) != 0) return ResolveDeletionConflict(sourceOid, t, x.get());
  return DeleteCounterpart(sourceOid, t, x.get());
}

bool ovnCUdsSynchCtxt::DeleteCounterpart(int32_t sourceOid, const ovnCUdsRoot& target,
                                         ovnCUDSRecord* record) {
  ovnCUdsStore* source = GetSourceStore();
  ovnCUdsStore* to = GetTargetStore();
  if (!source || !to) return false;
  bool deleted = true;
  if (record && record->GetOID() != 0) {
    switch (record->GetObjectType()) {
      case ovnCUdsGeoCache::kTable: {
        ovnCUdsGeoCache cache(record);
        for (auto& log : BoundList(cache.Logs())) UnlinkTarget(ObjectId(log));
        ovnCUdsWayPoint wp = cache.WayPoint().Get();
        if (!wp.IsNull()) {
          UnlinkTarget(ObjectId(wp));
          wp.DeleteOrThrow();
        }
        break;
      }
      case ovnCUdsRoute::kTable: {
        ovnCUdsRoute route(record);
        for (auto& segment : BoundList(route.Segments())) {
          for (auto& via : BoundList(segment.ViaPoints())) UnlinkTarget(ObjectId(via));
          UnlinkTarget(ObjectId(segment));
        }
        deleted = record->Delete() >= 0;
        break;
      }
      case ovnCUdsTrack::kTable: {
        ovnCUdsTrack track(record);
        for (auto& segment : BoundList(track.Segments())) UnlinkTarget(ObjectId(segment));
        deleted = record->Delete() >= 0;
        break;
      }
      default: deleted = record->Delete() >= 0;
    }
  }
  // A refused deletion keeps the pair so that the next run tries again.
  if (!deleted) return true;
  m_map.UnlinkOid(source, sourceOid);
  m_map.Unlink(target);
  return true;
}

bool ovnCUdsSynchCtxt::ResolveDeletionConflict(int32_t sourceOid, const ovnCUdsRoot& target,
                                               ovnCUDSRecord* record) {
  if (!GetSourceStore() || !GetTargetStore() || sourceOid == 0 || target.IsNull()) return false;
  if (DecideConflict(m_nDirection, nullptr, record) == 0)
    return DeleteCounterpart(sourceOid, target, record);
  // The changed counterpart stays, paired with nothing.
  m_map.UnlinkOid(GetSourceStore(), sourceOid);
  m_map.Unlink(target);
  ClearChangeMasks(target.GetRecord());
  return true;
}

// --- categories, points of interest, contacts ---

namespace {

// Read from the source and written only when the source value is set.
template <class F>
void CopyIfSet(F to, F from) {
  const int32_t status = from.Load();
  if (status == UDS_E_NULLCOLUMN) return;
  UdsCheck(status);
  if (!to.Set(from.Cached())) throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
}

constexpr size_t kMaxCategoryDepth = 64;

}  // namespace

template <class T>
T ovnCUdsSynchCtxt::Counterpart(const T& source) {
  return CounterpartOf(m_map, source);
}

int32_t ovnCUdsSynchCtxt::EnterStep(const ovnBCObject& source, const ovnBCObject& target,
                                    ovnCUdsRoot& entry) {
  if (source.IsNull()) return -1;
  if (IsHandled(ObjectId(source))) return 0;
  entry = EntryOf(source);
  if (entry.IsNull()) return -1;
  if (!target.IsNull() && !ShouldCopy(entry, EntryOf(target))) return 0;
  if (!AllowObject(entry, m_nDirection)) {
    ++m_nProcessed;
    return 0;
  }
  return GetTargetStore() ? 1 : -1;
}

bool ovnCUdsSynchCtxt::FinishStep(const ovnCUdsRoot& source, ovnBCObject& target, bool isNew,
                                  bool result) {
  if (!result) return false;
  UdsCheck(target.GetRecord()->Write());
  if (target.GetOID() == 0) {
    MarkHandled(source.GetOID());
    target = ovnBCObject();
    return true;
  }
  const ovnCUdsRoot t = EntryOf(target);
  result =
      isNew ? m_map.AddPendingLink(source, t, target.GetRecord()) : MarkSynchronised(source, t);
  if (result) {
    ++m_nProcessed;
    if (!AllowPair(source, t, m_nDirection, m_nProcessed, m_nSecond)) CancelAfterCopy();
  }
  return result;
}

bool ovnCUdsSynchCtxt::SynchCategories(ovnCUdsCollectionRW<ovnCUdsCategory> collection) {
  return Loop(collection, &ovnCUdsSynchCtxt::SynchCategory);
}
bool ovnCUdsSynchCtxt::SynchPOIs(ovnCUdsCollectionRW<ovnCUdsPOI> collection) {
  return Loop(collection, &ovnCUdsSynchCtxt::SynchPOI);
}
bool ovnCUdsSynchCtxt::SynchContacts(ovnCUdsCollectionRW<ovnCUdsContact> collection) {
  return Loop(collection, &ovnCUdsSynchCtxt::SynchContact);
}

bool ovnCUdsSynchCtxt::SynchCategory(ovnCUdsCategory source, ovnCUdsCategory& target) {
  ovnCUdsRoot s;
  const int32_t enter = EnterStep(source, target, s);
  if (enter <= 0) return enter == 0;
  // A parent chain that comes back to a running step, or goes on without
  // end, stops here.
  const int32_t oid = ObjectId(source);
  if (m_categoriesRunning.count(oid) || m_categoriesRunning.size() >= kMaxCategoryDepth)
    return false;
  m_categoriesRunning.insert(oid);
  struct Leave {
    std::set<int32_t>& running;
    int32_t oid;
    ~Leave() { running.erase(oid); }
  } leave{m_categoriesRunning, oid};

  ovnCUdsStore* store = GetTargetStore();
  bool isNew = false;
  if (target.IsNull()) {
    // The device keeps nameless categories of its own (a waypoint's icon
    // holder): they match nothing, and a nameless source is copied anew.
    auto all = store->GetCategories();
    auto name = source.Name();
    while (!name.IsNull() && all.MoveNextOrThrow()) {
      ovnCUdsCategory candidate = all.GetCurrentOrThrow();
      if (candidate.Name().IsNull()) continue;
      const ovnstring_t key = name.Get();
      const ovnstring_t text = candidate.Name().Get();
      if (std::u16string(key.c_str() ? key.c_str() : u"") == (text.c_str() ? text.c_str() : u"")) {
        target = candidate;
        break;
      }
    }
    if (target.IsNull()) UdsCheck(store->Create(target));
    if (target.IsNull()) return false;
    isNew = true;
  }
  CopyIfSet(target.Name(), source.Name());
  Copy(target.Description(), source.Description());
  Copy(target.Visible(), source.Visible());
  Copy(target.Kind(), source.Kind());

  bool result = true;
  ovnCUdsAddress address = source.Address().Get();
  if (!address.IsNull()) {
    ovnCUdsAddress copy = target.Address().Get();
    result = SynchAddress(address, copy);
    if (result && !copy.IsNull()) {
      copy.WriteOrThrow();
      target.Address().SetOrThrow(copy);
    }
  }
  ovnCUdsIcons icons = source.Icons().Get();
  if (!icons.IsNull()) {
    ovnCUdsIcons copy = target.Icons().Get();
    result = SynchIcons(icons, copy);
    if (result && !copy.IsNull()) target.Icons().SetOrThrow(copy);
  }
  const auto alerts = BoundList(source.Alerts());
  // Alerts are bound to a stored category.
  if (!alerts.empty() && target.GetOID() == 0) target.WriteOrThrow();
  for (auto alert : alerts) {
    ovnCUdsAlerts copy = Counterpart(alert);
    result = SynchAlerts(alert, copy);
    if (result && !copy.IsNull()) {
      copy.Category().SetOrThrow(target);
      copy.WriteOrThrow();
    }
  }
  ovnCUdsCategory parent = source.Parent().Get();
  if (!parent.IsNull()) {
    ovnCUdsCategory copy = Counterpart(parent);
    result = SynchCategory(parent, copy);
    if (result) target.Parent().SetOrThrow(copy);
  }
  return FinishStep(s, target, isNew, result);
}

bool ovnCUdsSynchCtxt::SynchIcons(ovnCUdsIcons source, ovnCUdsIcons& target) {
  ovnCUdsStore* store = GetTargetStore();
  if (source.IsNull() || EntryOf(source).IsNull() || !store) return false;
  if (target.IsNull()) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  CopyIfSet(target.Name(), source.Name());
  Copy(target.Str(2), source.Str(2));
  target.WriteOrThrow();
  if (target.GetOID() == 0) {
    MarkHandled(ObjectId(source));
    target = ovnCUdsIcons();
  }
  return true;
}

bool ovnCUdsSynchCtxt::SynchAlerts(ovnCUdsAlerts source, ovnCUdsAlerts& target) {
  ovnCUdsStore* store = GetTargetStore();
  const ovnCUdsRoot s = EntryOf(source);
  if (source.IsNull() || s.IsNull() || !store) return false;
  const bool isNew = target.IsNull();
  if (isNew) UdsCheck(store->Create(target));
  if (target.IsNull()) return false;
  Copy(target.Long(1), source.Long(1));
  Copy(target.Real(2), source.Real(2));
  target.WriteOrThrow();
  if (target.GetOID() == 0) {
    MarkHandled(ObjectId(source));
    target = ovnCUdsAlerts();
    return true;
  }
  const ovnCUdsRoot t = EntryOf(target);
  return isNew ? m_map.AddPendingLink(s, t, target.GetRecord()) : MarkSynchronised(s, t);
}

bool ovnCUdsSynchCtxt::SynchPOI(ovnCUdsPOI source, ovnCUdsPOI& target) {
  ovnCUdsRoot s;
  const int32_t enter = EnterStep(source, target, s);
  if (enter <= 0) return enter == 0;
  ovnCUdsGeoPoint point = source.Position().Get();
  // Nothing is written for a place without a position.
  if (point.IsNull()) return false;
  bool isNew = false;
  if (target.IsNull()) {
    UdsCheck(GetTargetStore()->Create(target));
    if (target.IsNull()) return false;
    isNew = true;
  }
  CopyIfSet(target.Str(5), source.Str(5));
  for (uint16_t n = 6; n <= 10; ++n) Copy(target.Str(n), source.Str(n));
  ovnCUdsGeoPoint pointCopy = target.Position().Get();
  if (!SynchGeoPoint(point, pointCopy) || pointCopy.IsNull()) return false;
  pointCopy.WriteOrThrow();
  target.Position().SetOrThrow(pointCopy);
  bool result = true;
  ovnCUdsAddress address = source.Address().Get();
  if (!address.IsNull()) {
    ovnCUdsAddress copy = target.Address().Get();
    result = SynchAddress(address, copy);
    if (result && !copy.IsNull()) {
      copy.WriteOrThrow();
      target.Address().SetOrThrow(copy);
    }
  }
  for (int32_t relation : {100604, 100605}) {
    ovnCUdsCategory category = source.Ref<ovnCUdsCategory>(relation).Get();
    if (category.IsNull()) continue;
    ovnCUdsCategory copy = Counterpart(category);
    result = SynchCategory(category, copy);
    if (result) target.Ref<ovnCUdsCategory>(relation).SetOrThrow(copy);
  }
  ovnCUdsTag tag = source.Tag().Get();
  if (tag.IsNull()) {
    if (!target.Tag().Get().IsNull()) target.Tag().UnbindOrThrow();
  } else {
    ovnCUdsTag copy = target.Tag().Get();
    if (!SynchTag(tag, copy) || copy.IsNull()) return false;
    target.Tag().SetOrThrow(copy);
    result = true;
  }
  return FinishStep(s, target, isNew, result);
}

bool ovnCUdsSynchCtxt::SynchContact(ovnCUdsContact source, ovnCUdsContact& target) {
  ovnCUdsRoot s;
  const int32_t enter = EnterStep(source, target, s);
  if (enter <= 0) return enter == 0;
  bool isNew = false;
  if (target.IsNull()) {
    UdsCheck(GetTargetStore()->Create(target));
    if (target.IsNull()) return false;
    isNew = true;
  }
  Copy(target.UID(), source.UID());
  for (uint16_t n : {2, 3, 6, 4, 5, 7, 9}) Copy(target.Str(n), source.Str(n));
  for (uint16_t n : {10, 11}) Copy(target.Time(n), source.Time(n));
  for (uint16_t n : {8, 15, 16, 17}) Copy(target.Str(n), source.Str(n));
  bool result = true;
  for (int32_t n = 1; n <= 3; ++n) {
    ovnCUdsAddress address = source.Address(n).Get();
    if (address.IsNull()) continue;
    ovnCUdsAddress copy = target.Address(n).Get();
    result = SynchAddress(address, copy);
    if (result && !copy.IsNull()) {
      copy.WriteOrThrow();
      target.Address(n).SetOrThrow(copy);
    }
  }
  return FinishStep(s, target, isNew, result);
}
