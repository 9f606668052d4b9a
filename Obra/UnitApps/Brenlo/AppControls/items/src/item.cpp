// Items: loading from their records, content on first use, writing back,
// creating and deleting. Writes of an existing item and creations each run
// in one transaction of the context the records were found in, so a
// failure part-way leaves the stored item as it was.
#include "items/item.h"

#include <cmath>
#include <limits>
#include <new>

#include "items/defaultnames.h"
#include "items/itemvalues.h"
#include "items/namecache.h"
#include "userdata/udsmedia.h"

namespace {

// Turns a refused field assignment into an exception, so a run of sets stops at the first refusal
// and the enclosing transaction is left uncommitted. The status is the same whatever made the
// setter refuse.
void SetOrThrow(bool accepted) {
  if (!accepted) throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
}

// Returns a copy, so the result does not depend on the record staying alive. A null character
// pointer becomes an empty string, because a std::u16string cannot be built from null.
std::u16string TextOf(UdsStringField field) {
  const ovnstring_t& text = field.Get();  // throws the accessor's status when absent
  return text.c_str() != nullptr ? std::u16string(text.c_str()) : std::u16string();
}

template <class F>
bool Present(F& field) {
  return !field.IsNull();
}

// A text field's value when present, else the fallback.
template <class F>
std::u16string TextOr(F field, const std::u16string& fallback) {
  // The fallback answers for an absent value only. A field that is present but whose text pointer
  // is null gives an empty string, not the fallback.
  if (field.IsNull()) return fallback;
  const ovnstring_t& text = field.Get();
  return text.c_str() != nullptr ? std::u16string(text.c_str()) : std::u16string();
}

// The text a record holds in the field as it is stored, without copies on
// the way; null when it holds none (the field's accessor then says why).
const char16_t* StoredText(const UdsRecord& record, const UdsField& field) {
  // Asks the underlying record by ordinal instead of going through the typed accessor. The
  // returned pointer is into the record's own value, so it must be used or copied while the record
  // still holds it.
  const ovnCStdVariant* v = record.GetRecord()->GetField(field.GetOrdinal());
  if (v == nullptr || v->VariantGetType() != stdvt_text) return nullptr;  // also when missing
  return v->GetText();
}

// As TextOf, reading the stored text in place where there is one. A column
// left NULL (the PC side writes waypoints without a symbol) reads as empty.
std::u16string KeyText(const UdsRecord& record, const UdsStringField& field) {
  if (const char16_t* text = StoredText(record, field)) return text;
  if (field.IsNull()) return std::u16string();
  // Reached only when the field is not null and yet no text value was found in place. The accessor
  // then supplies the text or throws its own status, so a missing column is not mistaken for an
  // empty one.
  return TextOf(field);
}

// The record of the table by its object id; empty when it has gone.
template <class R>
R RecordById(const UdsContextPtr* context, int32_t oid) {
  // Both the holder and the context inside it can be absent; either case throws, so an empty
  // result below can only mean that the record itself is gone.
  if (context == nullptr || context->GetContext() == nullptr)
    throw CBrenloException("Internal error: UDS object not found");
  ovnCUDSRecordPtr found;
  const int32_t status =
      context->GetContext()->GetObjectListEntry(oid, R::kTableId, found.Receive());
  // Only this status becomes an empty record. Other failures throw, which lets callers treat a
  // deleted record as normal without hiding a failing store.
  if (status == UDS_E_NOTANOBJECT) return R();
  UdsThrowIfFailed(status);
  return R(found.get());
}

// All zero bits stand for "no time": LoadWaypointContent stores that value for a null time field,
// and DetailsOf turns it back into hasTime = false.
bool IsZero(const FILETIME& t) { return t.dwLowDateTime == 0 && t.dwHighDateTime == 0; }

// Picks out the part of the content that a waypoint record can hold. An unset time is flagged
// through hasTime, as a zero FILETIME would otherwise read as the start of the year 1601.
WaypointDetails DetailsOf(const ItemContent& content) {
  WaypointDetails d;
  d.comment = content.comment;
  d.hasTime = !IsZero(content.created);
  d.time = content.created;
  d.alert = content.alert;
  d.elevation = content.elevation;
  return d;
}

// A coordinate left NULL reads as 0.
double DegreesOr0(UdsInt64Field field) { return field.IsNull() ? 0.0 : field.Get(); }

// A waypoint without a position record (the PC side may store one so)
// stands at 0, 0.
void ReadPosition(const WaypointRecord& waypoint, CItemBase& item) {
  // A missing waypoint and a waypoint without a linked position both end up as an empty position
  // record, so the single test below covers the two cases.
  LatLonRecord where = waypoint.IsNull() ? LatLonRecord() : waypoint.GetRef100502().GetTarget();
  if (where.IsNull()) {
    item.latitude = item.longitude = 0;
    return;
  }
  // Field 1 of a position is the latitude and field 2 the longitude. Each is defaulted on its own,
  // so a record with only one of them keeps that one and takes 0 for the other.
  item.latitude = DegreesToE5(DegreesOr0(where.GetField1()));
  item.longitude = DegreesToE5(DegreesOr0(where.GetField2()));
}

// A position still pending, from the waypoint at hand: the content just
// read followed the same link.
void TakePendingPosition(const WaypointRecord& waypoint, CItemBase& item) {
  // An item whose position is already known is left alone, so coordinates that were set meanwhile
  // are not overwritten by the stored ones. With no position record at hand the item stays pending
  // and EnsurePosition deals with it later.
  if (!item.PositionPending() || waypoint.IsNull()) return;
  LatLonRecord where = waypoint.GetRef100502().GetTarget();
  if (where.IsNull()) return;
  // SetPosition takes the longitude first, hence field 2 before field 1.
  item.SetPosition(DegreesToE5(DegreesOr0(where.GetField2())),
                   DegreesToE5(DegreesOr0(where.GetField1())));
}

// Begins the holder's transaction; a store that is not there or refuses
// throws.
UdsContextPtr& Begin(UdsTransactionContext& tx) {
  // The returned reference belongs to tx and is good only while tx lives. If an exception leaves
  // the caller before Commit, the destructor of tx aborts what was begun here.
  if (tx.Context() == nullptr) throw CBrenloException("Internal error: UDS object not found");
  UdsThrowIfFailed(tx.BeginTrans());
  return *tx.Context();
}

// A null list means the attachments were never touched, not that there are none. Only a list
// marked as modified is written, so saving other changes leaves the stored media as they are.
void SaveAttachments(const ItemContent& content, const WaypointRecord& waypoint) {
  if (content.attachments && content.attachments->modified)
    WriteWaypointMedia(waypoint, content.attachments->files);
}

void SaveAttachments(const ItemContent& content, const GeocacheRecord& geocache) {
  if (content.attachments && content.attachments->modified)
    WriteGeocacheMedia(geocache, content.attachments->files);
}

// The two vectors run in parallel: times[i] belongs to files[i], so both must be extended
// together.
std::shared_ptr<AttachmentList> ListOf(const std::vector<AttachedFile>& files) {
  auto list = std::make_shared<AttachmentList>();
  for (const AttachedFile& f : files) {
    list->files.push_back(f.path);
    list->times.push_back(f.time);
  }
  return list;
}

// Another record than the waypoint holds the position.
bool PositionShared(LatLonRecord& position, int32_t waypointOid) {
  // The waypoint itself turns up among the holders of its position and is skipped by id. With
  // holders 7 and 9 and waypointOid 7, record 9 makes this true; with 7 alone the answer depends
  // on the other three kinds, where a single record is enough.
  WaypointRecordSet waypoints = position.GetWaypoints();
  while (waypoints.Next())
    if (waypoints.GetCurrent().GetOID() != waypointOid) return true;
  return position.GetPOIs().Next() || position.GetAddresses().Next() || position.GetMedia().Next();
}

}  // namespace

// --- counting ---

void CItemBase::Release() {
  // The count does not go below zero. When it is zero, the state decides who owns the item: a new
  // or detached one belongs to its references and is deleted, while a stored one stays alive for
  // the cache and gives up only its content, which GetDetails can read again.
  if (m_nRefs > 0) --m_nRefs;
  if (m_nRefs > 0) return;
  if (m_state == ItemDetached || m_state == ItemNew)
    delete this;
  else if (m_state == ItemStored)
    DropContent();
}

// Ends the cache's ownership. The state changes first, so that with references still out the last
// Release deletes the item; without references it is deleted right here. The caller must not touch
// the pointer afterwards.
void CItemBase::ReleaseFromCache() {
  m_state = ItemDetached;
  if (m_nRefs == 0) delete this;
}

// Zero in m_nPositionFrom means that nothing is pending. It is cleared even when the record turned
// out to be gone, so the lookup is not repeated; if the read throws, it stays set and the next
// call tries again.
void CItemBase::EnsurePosition() {
  if (m_nPositionFrom == 0) return;
  ReadPendingPosition();
  m_nPositionFrom = 0;
}

// --- waypoints ---

template <class T, class R>
T* CItemBase::Make(const R* record) {
  // The non-throwing new lets lack of memory surface as a CBrenloException, like the other
  // failures here. The item is returned without a reference counted for the caller, which is why
  // StartNew calls AddRef before adopting it.
  T* item = new (std::nothrow) T();
  if (item == nullptr) throw CBrenloException("Low memory");
  if (record == nullptr) {
    item->SetState(ItemNew);
    return item;
  }
  // The item is still a bare pointer with no owner, so a failed load has to delete it before
  // passing the exception on.
  try {
    item->LoadFromRecord(*record);
  } catch (...) {
    delete item;
    throw;
  }
  return item;
}

CItem* CItem::MakeNew() { return Make<CItem, WaypointRecord>(nullptr); }
CItem* CItem::FromRecord(const WaypointRecord& record) { return Make<CItem>(&record); }

// Builds an item without reading the store. The position is only noted by its object id and
// fetched when EnsurePosition or a content load needs it, so the coordinates mean nothing until
// then unless positionOid is 0.
CItem* CItem::FromCachedName(const std::u16string& key, int32_t symbol, int32_t positionOid) {
  CItem* item = new (std::nothrow) CItem();
  if (item == nullptr) throw CBrenloException("Low memory");
  item->key = key;
  item->symbol = symbol;
  item->m_nPositionFrom = positionOid;
  return item;
}

// Fills the variables it is given, not the item's members, so key and symbol can be read without
// building an item. The symbol is stored as a name and turned into a table index here.
void CItem::ReadNames(const WaypointRecord& record, std::u16string& key, int32_t& symbol) {
  if (record.IsNull()) throw CBrenloException("Internal error occured");
  key = KeyText(record, record.GetName());
  symbol = WaypointSymbolTable::Instance().GetIndex(KeyText(record, record.GetField9()));
}

void CItem::LoadFromRecord(const WaypointRecord& record) {
  ReadNames(record, key, symbol);
  ReadPosition(record, *this);
  // The position was read just above, so nothing may stay pending; otherwise EnsurePosition would
  // fetch it a second time.
  m_nPositionFrom = 0;
}

void CItem::ReadPendingPosition() {
  // For a waypoint the pending id names the position record itself, whereas CGeocacheItem keeps
  // the id of a waypoint. If the record has gone, the coordinates stay as they are.
  const LatLonRecord where =
      RecordById<LatLonRecord>(CWaypointNameCache::Instance().OwnContext(), m_nPositionFrom);
  if (where.IsNull()) return;
  latitude = DegreesToE5(DegreesOr0(where.GetField1()));
  longitude = DegreesToE5(DegreesOr0(where.GetField2()));
}

// Also serves geocaches, for the part kept in their location waypoint; CGeocacheItem then replaces
// the ids set here with the geocache's own.
void LoadWaypointContent(ItemContent& content, const WaypointRecord& record) {
  if (record.IsNull()) throw CBrenloException("Internal error: Unable to load details");
  content.itemId = record.GetOID();
  UdsFileTimeField time = record.GetField12();
  content.created = Present(time) ? time.Get() : FILETIME{};
  UdsIntField alert = record.GetField3();
  content.alert = Present(alert) && alert.Get() != 0;
  UdsStringField comment = record.GetField5();
  if (Present(comment)) content.comment = TextOr(comment, {});
  // The elevation lies two links away: waypoint, position, then field 9 of the further record, as
  // a whole number. If a link or the value is missing, 0 remains.
  content.elevation = 0.0;
  LatLonRecord where = record.GetRef100502().GetTarget();
  if (!where.IsNull()) {
    Table1002Record stored = where.GetRef100201().GetTarget();
    if (!stored.IsNull()) {
      UdsIntField metres = stored.GetField9();
      if (Present(metres)) content.elevation = static_cast<double>(metres.Get());
    }
  }
  content.recordId = content.itemId;
}

// Loaded content is returned as it is, and a new item gets empty content because it has no record.
// A stored item is looked up by its current key, so the content must be loaded before the key is
// changed; afterwards the lookup would search for a name not yet stored.
ItemContent& CItem::GetDetails() {
  if (State() == ItemDetached) throw CBrenloException("Internal error: Access to deleted object");
  if (m_content) return *m_content;
  if (State() == ItemNew) return NewDetails();
  LoadContentFromRecord(CWaypointNameCache::Instance().FindRecord(key.c_str()));
  return *m_content;
}

// Replaces whatever content there was, so references obtained earlier from GetDetails are no
// longer valid.
ItemContent& CItem::NewDetails() {
  m_content.reset(new (std::nothrow) ItemContent());
  if (!m_content) throw CBrenloException("Low memory");
  return *m_content;
}

void CItem::LoadContentFromRecord(const WaypointRecord& record) {
  if (record.IsNull()) throw CBrenloException("Internal error: Unable to load details");
  // The content is filled aside and moved into the item only when complete. If reading fails, the
  // item keeps no half-read content and the next GetDetails starts afresh.
  std::unique_ptr<ItemContent> content(new (std::nothrow) ItemContent());
  if (!content) throw CBrenloException("Low memory");
  LoadWaypointContent(*content, record);
  m_content = std::move(content);
  TakePendingPosition(record, *this);
}

// Reads the media on each call and keeps nothing in the item. It finds the record by key, so an
// item that is not stored yet ends in the exception.
std::shared_ptr<AttachmentList> CItem::GetAttachments() {
  WaypointRecord record = CWaypointNameCache::Instance().FindRecord(key.c_str());
  if (record.IsNull()) throw CBrenloException("Internal error: UDS object was not found");
  return ListOf(ReadWaypointMedia(record));
}

void CItem::Write(const char16_t* storedKey) {
  // The coordinates are about to be written, so a pending position has to be fetched first;
  // otherwise the placeholder values would overwrite the stored ones.
  EnsurePosition();
  if (storedKey == nullptr) {
    Create();
    return;
  }
  if (State() == ItemDetached)
    throw CBrenloException("Internal error: Trying to save deleted object");
  UdsTransactionContext tx;
  const UdsContextPtr& context = Begin(tx);
  // Searched by the stored key, since the item's key may already be the new name. Passing the
  // context makes the record belong to the transaction begun above, so its changes are committed
  // or dropped together.
  WaypointRecord record = CWaypointNameCache::Instance().FindRecord(storedKey, &context);
  if (record.IsNull()) throw CBrenloException("Internal error: UDS object not found");
  const ItemContent& content = GetDetails();
  WriteWaypointContent(context, record, key.c_str(), longitude, latitude,
                       WaypointSymbolTable::Instance().GetName(symbol), content);
  // Media are written before the commit, so an exception here takes the field changes back too.
  SaveAttachments(content, record);
  UdsThrowIfFailed(tx.Commit());
}

void CItem::Create() {
  UdsTransactionContext tx;
  const UdsContextPtr& context = Begin(tx);
  ItemContent& content = GetDetails();
  WaypointRecord record;
  CreateWaypointRecords(context, key, longitude, latitude,
                        WaypointSymbolTable::Instance().GetName(symbol), content, record);
  // The holder's Commit reads both ids from the content after the write, so they must be set here.
  content.itemId = content.recordId = record.GetOID();
  SaveAttachments(content, record);
  UdsThrowIfFailed(tx.Commit());
}

// --- geocaches ---

CGeocacheItem* CGeocacheItem::MakeNew() { return Make<CGeocacheItem, GeocacheRecord>(nullptr); }
CGeocacheItem* CGeocacheItem::FromRecord(const GeocacheRecord& record) {
  return Make<CGeocacheItem>(&record);
}

// The location id plays two parts: m_nLocation keeps naming the waypoint, while m_nPositionFrom
// only marks the position as unread and is cleared once it has been fetched. The unique_ptr frees
// the item if reading the names throws.
CGeocacheItem* CGeocacheItem::FromRecordWithoutPosition(const GeocacheRecord& record,
                                                        int32_t locationOid) {
  std::unique_ptr<CGeocacheItem> item(new (std::nothrow) CGeocacheItem());
  if (!item) throw CBrenloException("Low memory");
  item->LoadNamesFromRecord(record);
  item->m_nLocation = item->m_nPositionFrom = locationOid;
  return item.release();
}

CGeocacheItem* CGeocacheItem::FromCachedName(const std::u16string& key, int32_t symbol,
                                             int32_t locationOid) {
  CGeocacheItem* item = new (std::nothrow) CGeocacheItem();
  if (item == nullptr) throw CBrenloException("Low memory");
  // The display text is not known here, so the identifier stands in for it, just as
  // LoadNamesFromRecord does for a record without a name.
  item->key = item->text = key;
  item->symbol = symbol;
  item->m_nLocation = item->m_nPositionFrom = locationOid;
  return item;
}

// Field 1 is the identifier and becomes the key, field 2 the display name. With "AB12" in field 1
// and nothing in field 2, text is first empty and then becomes "AB12" as well. A record without a
// type gets symbol 0 without asking the type table.
void CGeocacheItem::LoadNamesFromRecord(const GeocacheRecord& record) {
  if (record.IsNull()) throw CBrenloException("Internal error occured");
  key = KeyText(record, record.GetField1());
  UdsStringField name = record.GetField2();
  if (const char16_t* stored = StoredText(record, name))
    text = stored;
  else
    text = TextOr(name, {});
  if (text.empty()) text = key;
  UdsStringField type = record.GetField5();
  symbol = Present(type) ? GeocacheTypeTable::Instance().GetIndex(KeyText(record, type)) : 0;
}

void CGeocacheItem::LoadFromRecord(const GeocacheRecord& record) {
  LoadNamesFromRecord(record);
  // A geocache without its location waypoint stands at 0, 0.
  WaypointRecord waypoint = record.GetRef101402().GetTarget();
  ReadPosition(waypoint, *this);
  m_nLocation = waypoint.GetOID();
  m_nPositionFrom = 0;
}

// The pending id is that of the location waypoint, so one more link is followed than for a plain
// waypoint. If either record is gone, the coordinates stay unchanged.
void CGeocacheItem::ReadPendingPosition() {
  const WaypointRecord waypoint =
      RecordById<WaypointRecord>(CGeocacheNameCache::Instance().OwnContext(), m_nPositionFrom);
  if (waypoint.IsNull()) return;
  const LatLonRecord where = waypoint.GetRef100502().GetTarget();
  if (where.IsNull()) return;
  latitude = DegreesToE5(DegreesOr0(where.GetField1()));
  longitude = DegreesToE5(DegreesOr0(where.GetField2()));
}

GeocacheItemContent& CGeocacheItem::GetDetails() {
  if (State() == ItemDetached) throw CBrenloException("Internal error: Access to deleted object");
  // The cast holds because NewDetails and LoadContentFromRecord of this class both put a
  // GeocacheItemContent into m_content.
  if (m_content) return static_cast<GeocacheItemContent&>(*m_content);
  if (State() == ItemNew) return NewDetails();
  LoadContentFromRecord(CGeocacheNameCache::Instance().FindRecord(key.c_str()));
  return static_cast<GeocacheItemContent&>(*m_content);
}

GeocacheItemContent& CGeocacheItem::NewDetails() {
  m_content.reset(new (std::nothrow) GeocacheItemContent());
  if (!m_content) throw CBrenloException("Low memory");
  return static_cast<GeocacheItemContent&>(*m_content);
}

void CGeocacheItem::LoadContentFromRecord(const GeocacheRecord& record) {
  WaypointRecord waypoint;
  if (!record.IsNull()) {
    try {
      waypoint = record.GetRef101402().GetTarget();
    } catch (const ovnCUDSException&) {
      // a geocache without its waypoint has no details to load
    }
  }
  std::unique_ptr<GeocacheItemContent> content(new (std::nothrow) GeocacheItemContent());
  if (!content) throw CBrenloException("Low memory");
  // An empty waypoint makes this throw, which covers a null geocache record as well as a failed
  // link. The reads from record below are therefore reached only with a real record.
  LoadWaypointContent(*content, waypoint);
  UdsInt64Field difficulty = record.GetField7();
  if (Present(difficulty)) content->difficulty = difficulty.Get();
  UdsInt64Field terrain = record.GetField8();
  if (Present(terrain)) content->terrain = terrain.Get();
  UdsTextBlobField longText = record.GetField11();
  if (Present(longText)) content->longText = TextOr(longText, {});
  // Passing the current value as the fallback leaves the member untouched when the field is
  // absent.
  content->shortText = TextOr(record.GetField10(), content->shortText);
  content->hint = TextOr(record.GetField12(), content->hint);
  content->hider = TextOr(record.GetField9(), content->hider);
  // LoadWaypointContent has put the waypoint's id here. For geocache 40 located at waypoint 12
  // both ids change from 12 to 40.
  content->itemId = content->recordId = record.GetOID();
  m_content = std::move(content);
  // Reuses the waypoint already in hand, which spares EnsurePosition a separate lookup.
  TakePendingPosition(waypoint, *this);
}

std::shared_ptr<AttachmentList> CGeocacheItem::GetAttachments() {
  GeocacheRecord record = CGeocacheNameCache::Instance().FindRecord(key.c_str());
  if (record.IsNull()) throw CBrenloException("Internal error: UDS object was not found");
  return ListOf(ReadGeocacheMedia(record));
}

namespace {

// Fields 2, 11, 10, 1, 7, 8, 9, 12, 5 of a geocache from the item.
void SetGeocacheFields(GeocacheRecord& record, const CGeocacheItem& item,
                       const GeocacheItemContent& content, const std::u16string& typeName) {
  // A refused field throws before the record is written. Both callers bind the location waypoint
  // and call WriteOrThrow after this.
  SetOrThrow(record.GetField2().Set(item.text.c_str()));
  SetOrThrow(record.GetField11().Set(content.longText.c_str()));
  SetOrThrow(record.GetField10().Set(content.shortText.c_str()));
  SetOrThrow(record.GetField1().Set(item.key.c_str()));
  SetOrThrow(record.GetField7().Set(content.difficulty));
  SetOrThrow(record.GetField8().Set(content.terrain));
  SetOrThrow(record.GetField9().Set(content.hider.c_str()));
  SetOrThrow(record.GetField12().Set(content.hint.c_str()));
  SetOrThrow(record.GetField5().Set(typeName.c_str()));
}

}  // namespace

void CGeocacheItem::Write(const char16_t* storedKey, bool keyChanged) {
  EnsurePosition();
  if (storedKey == nullptr) {
    Create();
    return;
  }
  if (State() == ItemDetached)
    throw CBrenloException("Internal error: Trying to save deleted object");
  UdsTransactionContext tx;
  const UdsContextPtr& context = Begin(tx);
  GeocacheRecord record = CGeocacheNameCache::Instance().FindRecord(storedKey, &context);
  if (record.IsNull()) throw CBrenloException("Internal error: UDS object not found");
  const GeocacheItemContent& content = GetDetails();
  WaypointRecord waypoint = record.GetRef101402().GetTarget();
  // Coordinates, comment and elevation are kept with the waypoint, so without one there is nowhere
  // to write them and the update is refused.
  if (waypoint.IsNull()) throw ovnCUDSException(UDS_E_NOTANOBJECT);
  // Checked inside the transaction and before anything is changed. The record's own id goes along
  // to tell it apart from other holders of the identifier; Create passes none.
  if (keyChanged) ThrowIfCacheIdTaken(context, key.c_str(), record.GetOID());
  const std::u16string typeName = GeocacheTypeTable::Instance().GetName(symbol);
  // The waypoint of a geocache carries the geocache's identifier as its
  // name, so a new identifier renames it too.
  WriteWaypointContent(context, waypoint, keyChanged ? key.c_str() : nullptr, longitude, latitude,
                       typeName, content);
  SetGeocacheFields(record, *this, content, typeName);
  record.GetRef101402().BindOrThrow(waypoint);
  record.WriteOrThrow();
  SaveAttachments(content, record);
  UdsThrowIfFailed(tx.Commit());
}

void CGeocacheItem::Create() {
  UdsTransactionContext tx;
  const UdsContextPtr& context = Begin(tx);
  // For a new item this returns the content the holder has filled, or empty content if there was
  // none yet.
  GeocacheItemContent& content = GetDetails();
  GeocacheRecord record;
  UdsThrowIfFailed(CreateGeocacheRecord(context, record));
  const std::u16string typeName = GeocacheTypeTable::Instance().GetName(symbol);
  // A given key names both the geocache and its waypoint. Without one, two defaults are made in
  // the same buffer, so the waypoint name must be copied out before the second call overwrites it.
  // The generated identifier is also left in key, where the holder picks it up.
  std::u16string waypointName = key;
  if (key.empty()) {
    WCHAR buffer[kDefaultNameChars] = {};
    MakeDefaultGeocacheWaypointName(buffer);
    waypointName = buffer;
    MakeDefaultGeocacheName(buffer);
    key = buffer;
  }
  // Comes after the default has been made, so generated identifiers are checked as well as entered
  // ones.
  ThrowIfCacheIdTaken(context, key.c_str());
  WaypointRecord waypoint;
  CreateWaypointRecords(context, waypointName, longitude, latitude, typeName, content, waypoint);
  SetGeocacheFields(record, *this, content, typeName);
  record.GetRef101402().BindOrThrow(waypoint);
  record.WriteOrThrow();
  content.itemId = content.recordId = record.GetOID();
  SaveAttachments(content, record);
  UdsThrowIfFailed(tx.Commit());
  // Set only after a successful commit, so a failed creation does not leave the item naming a
  // waypoint that was rolled back.
  m_nLocation = waypoint.GetOID();
}

// --- records ---

void WriteWaypointContent(const UdsContextPtr& context, WaypointRecord& record,
                          const char16_t* name, int32_t longitude, int32_t latitude,
                          const std::u16string& symbol, const ItemContent& content) {
  if (record.IsNull()) throw CBrenloException("Internal error: UDS object not found");
  if (record.GetRef100502().GetTarget().IsNull()) {
    // A waypoint stored without a position (the PC side may write one so)
    // gets its position record now; the elevation record goes into the
    // waypoint's own context, as an update makes it.
    LatLonRecord where;
    UdsThrowIfFailed(CreateLatLonRecord(context, where));
    where.WriteOrThrow();
    record.GetRef100502().BindOrThrow(where);
  }
  // A null name comes from a geocache whose identifier has not changed. The position is given
  // longitude first, unlike the field order in the record.
  UpdateWaypoint(DetailsOf(content), name, UdsMapPosition{longitude, latitude}, symbol.c_str(),
                 record);
}

void CreateWaypointRecords(const UdsContextPtr& context, const std::u16string& name,
                           int32_t longitude, int32_t latitude, const std::u16string& symbol,
                           const ItemContent& content, WaypointRecord& out) {
  StoreNewWaypoint(DetailsOf(content), context, name.c_str(), UdsMapPosition{longitude, latitude},
                   symbol.c_str(), out);
}

bool CreateElevationRecord(const UdsContextPtr* context, double elevation, LatLonRecord& position) {
  return StorePositionDetails(context, elevation, position);
}

// Route points hold the position's object id as a plain number in field 1, so the set is scanned
// until a match turns up. The cost grows with the number of route points, and a point with a null
// field matches nothing.
bool IsPositionUsedByRoutePoint(const UdsContextPtr& context, int32_t positionOid) {
  RoutePointRecordSet points;
  OpenRoutePointSet(context, points);
  while (points.Next()) {
    UdsIntField field = points.GetCurrent().GetField1();
    if (!field.IsNull() && field.Get() == positionOid) return true;
  }
  return false;
}

void DeleteWaypointRecords(WaypointRecord& record, bool checkRoutes) {
  if (record.IsNull()) return;
  // The links are followed before anything is deleted, because the waypoint they start from is the
  // first record to go. No transaction is begun here.
  LatLonRecord where = record.GetRef100502().GetTarget();
  CategoryRecord category = record.GetRef100503().GetTarget();
  bool deletePosition = false;
  if (!where.IsNull()) {
    // A position another record holds stays with that record.
    deletePosition =
        !PositionShared(where, record.GetOID()) &&
        !(checkRoutes && IsPositionUsedByRoutePoint(record.GetContext(), where.GetOID()));
  }
  // The waypoint goes first and always: deleting what it links to need
  // not take the waypoint along, and a kept position must not leave it
  // behind.
  record.DeleteOrThrow();
  if (deletePosition) {
    // The elevation record is reached through the position, so it is fetched and deleted before
    // the position goes.
    Table1002Record stored = where.GetRef100201().GetTarget();
    if (!stored.IsNull()) stored.DeleteOrThrow();
    where.DeleteOrThrow();
  }
  if (!category.IsNull()) {
    IconRecord icon = category.GetRef100803().GetTarget();
    if (!icon.IsNull())
      icon.DeleteOrThrow();
    else
      category.DeleteOrThrow();
  }
}
