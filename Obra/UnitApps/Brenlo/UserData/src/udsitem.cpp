// Items and item links: the object an item stands for, in its own class.
#include "ovnudsapi.h"
#include "userdata/udstables.h"

int32_t ItemRecord::GetType() const {
  if (!m_pRecord) return 0;
  const ovnCStdVariant* type = m_pRecord->GetField(1);
  return type != nullptr ? static_cast<int32_t>(type->val.lVal) : 0;
}

bool ItemRecord::IsTargetMissing() const {
  if (!m_pRecord) return false;
  ovnCUDSRecordPtr object;
  const int32_t status =
      m_pRecord->GetFirstBoundRecord(ItemLinkBase + GetType(), object.Receive(), 0);
  return status != 0 || !object;
}

template <class X>
int32_t UdsItemLink::SetObject(const X& x) {
  // An object without an item gives an empty item, which removes the link.
  return Bind(x.GetItem());
}

template <class X>
int32_t UdsItemLink::GetObject(X& out) {
  ItemRecord item;
  const int32_t status = GetTarget(item);
  if (status < 0) return status;
  if (item.IsNull()) throw ovnCUDSException(UDS_E_NOTANOBJECT);
  out = UdsRefField<X>(item.GetRecord(), ItemLinkBase + X::kTableId).GetTarget();
  return status;
}

template <class X>
X UdsItemLink::GetObjectOrThrow() {
  ItemRecord item;
  UdsThrowIfFailed(GetTarget(item));
  if (item.IsNull()) return X();
  return UdsRefField<X>(item.GetRecord(), ItemLinkBase + X::kTableId).GetTarget();
}

int32_t UdsItemLink::Unbind() {
  if (GetHolder() == nullptr) return UDS_E_NOTANOBJECT;
  return Bind(ItemRecord());
}

#define UDS_ITEM_TARGET(X, Name)                                                       \
  int32_t UdsItemLink::Set##Name(const X& x) { return SetObject(x); }                  \
  void UdsItemLink::Set##Name##OrThrow(const X& x) { UdsThrowIfFailed(SetObject(x)); } \
  int32_t UdsItemLink::Get##Name(X& out) { return GetObject(out); }                    \
  X UdsItemLink::Get##Name##OrThrow() { return GetObjectOrThrow<X>(); }
UDS_ITEM_TARGET(WaypointRecord, Waypoint)
UDS_ITEM_TARGET(GeocacheRecord, Geocache)
UDS_ITEM_TARGET(AddressRecord, Address)
UDS_ITEM_TARGET(TrackRecord, Track)
UDS_ITEM_TARGET(RouteRecord, Route)
UDS_ITEM_TARGET(ContactRecord, Contact)
UDS_ITEM_TARGET(POIRecord, POI)
UDS_ITEM_TARGET(RoutePointRecord, RoutePoint)
#undef UDS_ITEM_TARGET
