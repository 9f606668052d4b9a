// Routes as the route screens save and list them; see udsroute.h.
#include "userdata/udsroute.h"

#include "ovnudsapi.h"
#include "udsshared.h"

using uds_detail::CopyField;
using uds_detail::SetOrThrow;
using uds_detail::TextOf;
using uds_detail::TextVariant;

namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

[[noreturn]] void Refuse(int32_t id, const std::u16string& name) {
  static const struct {
    int32_t id;
    const char16_t* text;
  } kTexts[] = {
      {kMsgRouteExists, u"Route %s already exists. Please select a different name."},
      {kMsgRouteNotCreated, u"Route %s cannot be Created."},
      {kMsgRouteNotSaved, u"Route %s cannot be Saved."},
  };
  std::u16string text;
  for (const auto& t : kTexts)
    if (t.id == id) text = t.text;
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, name);
  throw UdsScreenError(id, text);
}

// The stored record of that table and object id, or an empty one.
template <class R>
R StoredRecord(const UdsContextPtr& context, int32_t oid) {
  ovnCUDSRecordPtr record;
  if (oid == 0 || context.GetContext() == nullptr) return R();
  const int32_t status =
      context.GetContext()->GetObjectListEntry(oid, R::kTableId, record.Receive());
  return status < 0 || !record ? R() : R(record.get());
}

RoutePointRecord CopyPoint(const UdsContextPtr& context, const RoutePointRecord& earlier) {
  RoutePointRecord point;
  UdsThrowIfFailed(CreateRoutePointRecord(context, point));
  LatLonRecord where = earlier.GetRef102004().GetTarget();
  if (!where.IsNull()) point.GetRef102004().BindOrThrow(where);
  ItemRecord item = earlier.GetRef102006().GetTarget();
  if (!item.IsNull()) point.GetRef102006().BindOrThrow(item);
  CopyField(earlier.GetField1(), point.GetField1());
  CopyField(earlier.GetField5(), point.GetField5());
  CopyField(earlier.GetKind(), point.GetKind());
  CopyField(earlier.GetField8(), point.GetField8());
  CopyField(earlier.GetField9(), point.GetField9());
  CopyField(earlier.GetField10(), point.GetField10());
  return point;
}

RoutePointRecord NewPoint(const UdsContextPtr& context, RouteEditorPoint& from) {
  if (from.place && from.poi.IsNull()) {
    const char16_t* texts[4];
    for (int i = 0; i < 4; ++i) texts[i] = from.placeAddress[i].c_str();
    from.poi = FindOrCreatePOI(context, from.placeName.c_str(), from.position, texts);
  }
  RoutePointRecord point;
  UdsThrowIfFailed(CreateRoutePointRecord(context, point));
  LatLonRecord where;
  if (!from.waypoint.IsNull()) {
    where = from.waypoint.GetRef100502().GetTarget();
    point.GetRef102006().SetWaypointOrThrow(from.waypoint);
  } else if (!from.geocache.IsNull()) {
    WaypointRecord own = from.geocache.GetRef101402().GetTarget();
    if (!own.IsNull()) where = own.GetRef100502().GetTarget();
    point.GetRef102006().SetGeocacheOrThrow(from.geocache);
  } else if (!from.poi.IsNull()) {
    where = from.poi.GetRef100602().GetTarget();
    point.GetRef102006().SetPOIOrThrow(from.poi);
  }
  if (where.IsNull()) {
    UdsThrowIfFailed(CreateLatLonRecord(context, where));
    SetOrThrow(where.GetField1().Set(UdsDegreesOf(from.position.lat)));
    SetOrThrow(where.GetField2().Set(UdsDegreesOf(from.position.lon)));
    where.WriteOrThrow();
    StorePositionDetails(&context, 0, where);
  }
  point.GetRef102004().BindOrThrow(where);
  SetOrThrow(point.GetField1().Set(where.GetOID()));
  SetOrThrow(point.GetKind().Set(from.kind));
  return point;
}

}  // namespace

UdsScreenError::UdsScreenError(int32_t messageId, const std::u16string& text)
    : std::runtime_error(Narrow(text)), m_nMessageId(messageId), m_text(text) {}

RouteRecord FindRouteByName(const UdsContextPtr& context, const char16_t* name) {
  UdsQuery query = UdsIndexQuery(ovnSeekEqual, u"UQ_RouteName", {TextVariant(name)});
  RouteRecordSet set;
  OpenRouteSet(context, set, &query);
  return set.Next() ? set.GetCurrent() : RouteRecord();
}

void SaveRoute(UdsContextPtr& context, RouteEditor& editor) {
  if (editor.name.empty()) Refuse(kMsgRouteNotSaved, editor.name);
  const bool isNew = editor.routeOid == 0;
  if (isNew && !FindRouteByName(context, editor.name.c_str()).IsNull())
    Refuse(kMsgRouteExists, editor.name);
  if ((isNew && editor.points.empty()) || editor.points.size() == 1)
    Refuse(kMsgRouteNotCreated, editor.name);

  context.BeginTransOrThrow();
  try {
    RouteRecord route;
    if (isNew) {
      UdsThrowIfFailed(CreateRouteRecord(context, route));
    } else {
      route = StoredRecord<RouteRecord>(context, editor.routeOid);
      if (route.IsNull()) Refuse(kMsgRouteNotCreated, editor.name);
    }
    SetOrThrow(route.GetField3().Set(editor.carried.c_str()));
    SetOrThrow(route.GetName().Set(editor.name.c_str()));
    SetOrThrow(route.GetField4().Set(u"Description"));
    // Written now so that the new point list can link to a stored route.
    route.WriteOrThrow();

    if (!editor.points.empty()) {
      Table1016RecordSet lists = route.GetPointLists();
      Table1016Record earlier = lists.Next() ? lists.GetCurrent() : Table1016Record();

      Table1016Record header;
      UdsThrowIfFailed(CreateTable1016Record(context, header));
      header.GetRef101601().BindOrThrow(route);
      header.WriteOrThrow();
      UdsLinkedList list = header.GetRoutePointList();
      for (RouteEditorPoint& from : editor.points) {
        RoutePointRecord point;
        if (from.storedOid != 0) {
          const RoutePointRecord stored = StoredRecord<RoutePointRecord>(context, from.storedOid);
          if (stored.IsNull()) Refuse(kMsgRouteNotCreated, editor.name);
          point = CopyPoint(context, stored);
        } else {
          point = NewPoint(context, from);
        }
        point.WriteOrThrow();
        list.AppendOrThrow(point);
        from.savedOid = point.GetOID();
      }
      header.WriteOrThrow();
      // The earlier list goes with its points: they were copied above, and
      // left behind they would belong to no route.
      if (!earlier.IsNull()) {
        std::vector<RoutePointRecord> old;
        RoutePointRecordSet points = earlier.GetRoutePoints();
        while (points.Next()) old.push_back(points.GetCurrent());
        for (RoutePointRecord& p : old) p.DeleteOrThrow();
        earlier.DeleteOrThrow();
      }
    }
    route.WriteOrThrow();
    context.CommitOrThrow();
    editor.routeOid = route.GetOID();
    editor.savedName = editor.name;
  } catch (...) {
    context.Abort();
    throw;
  }
}

int32_t RouteListFilter::Filter(ovnCUDSRecord* record) {
  if (m_mode == All) return 0;
  const RouteRecord route(record);
  if (m_mode == ById) return route.GetOID() == m_oid ? 0 : UDS_S_REJECT;
  if (m_mode != ByName) return UDS_S_REJECT;
  UdsStringField name = route.GetName();
  if (name.IsNull()) return UDS_S_REJECT;
  return uds_detail::UpperStartsWith(TextOf(name), m_text) ? 0 : UDS_S_REJECT;
}
