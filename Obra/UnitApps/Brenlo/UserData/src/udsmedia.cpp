// Attachments of waypoints and geocaches; see udsmedia.h.
#include "userdata/udsmedia.h"

#include <algorithm>
#include <cstring>

#include "ovnudsapi.h"
#include "udsshared.h"

using uds_detail::SetOrThrow;
using uds_detail::TextOf;

namespace {

struct MimeEntry {
  const char16_t* extension;
  const char16_t* type;
};
constexpr MimeEntry kMimeTypes[] = {
    {u"3gp", u"video/3gp"},  {u"aac", u"audio/aac"},  {u"avi", u"video/avi"},
    {u"bmp", u"image/bmp"},  {u"gif", u"image/gif"},  {u"ico", u"image/x-ico"},
    {u"jpg", u"image/jpeg"}, {u"mp4", u"video/mpeg"}, {u"mpeg", u"video/mpeg"},
    {u"mpg", u"video/mpeg"}, {u"png", u"image/png"},  {u"wav", u"audio/wav"},
};

template <class R>
void WriteMedia(const R& item, int32_t refId, MediaRecordSet existing,
                const std::vector<std::u16string>& files) {
  const UdsContextPtr context = item.GetContext();
  if (context.GetContext() == nullptr) throw ovnCUDSException(UDS_E_INTERNAL);
  // One transaction for the old list and the new one: a failure half way
  // would otherwise leave the item with neither.
  ovnCUDSLocalTrans trans(context.GetContext(), false);
  UdsThrowIfFailed(trans.Start());
  std::vector<MediaRecord> old;
  while (existing.Next()) old.push_back(existing.GetCurrent());
  for (MediaRecord& media : old) media.DeleteOrThrow();
  for (const std::u16string& path : files) {
    MediaRecord media;
    UdsThrowIfFailed(CreateMediaRecord(context, media));
    SetOrThrow(media.GetField3().Set(path.c_str()));
    const char16_t* type = MimeTypeFromExtension(path.c_str());
    if (type != nullptr) SetOrThrow(media.GetField2().Set(type));
    SetOrThrow(media.GetField1().Set(item.GetOID()));
    UdsRefField<R>(media.GetRecord(), refId).BindOrThrow(item);
    media.WriteOrThrow();
  }
  UdsThrowIfFailed(trans.End(true));
}

template <class S>
bool AnyHasOid(S set, int32_t oid) {
  while (set.Next())
    if (set.GetCurrent().GetOID() == oid) return true;
  return false;
}

}  // namespace

const char16_t* MimeTypeFromExtension(const char16_t* path) {
  if (path == nullptr) return nullptr;
  const std::u16string text(path);
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string::npos) return nullptr;
  const std::u16string extension = text.substr(dot + 1);
  for (const MimeEntry& e : kMimeTypes)
    if (extension == e.extension) return e.type;
  return nullptr;
}

void WriteWaypointMedia(const WaypointRecord& waypoint, const std::vector<std::u16string>& files) {
  WriteMedia(waypoint, 102501, waypoint.GetMedia(), files);
}

void WriteGeocacheMedia(const GeocacheRecord& geocache, const std::vector<std::u16string>& files) {
  WriteMedia(geocache, 102505, geocache.GetMedia(), files);
}

int32_t CountItemMedia(const UdsContextPtr& context, int32_t itemOid) {
  UdsQuery query;
  query.SetQueryText(u"Attached == @P0");
  UdsQueryParam param = query.GetParam(u"P0");
  param = itemOid;
  MediaRecordSet set;
  OpenMediaSet(context, set, &query);
  int32_t n = 0;
  while (set.Next()) ++n;
  return n;
}

int32_t MediaPathFilter::Filter(ovnCUDSRecord* record) {
  const MediaRecord media(record);
  UdsStringField path = media.GetField3();
  return !path.IsNull() && TextOf(path) == m_path ? 0 : UDS_S_REJECT;
}

void RemoveMediaByPath(const UdsContextPtr& context, const char16_t* path) {
  MediaPathFilter filter(path != nullptr ? path : u"");
  UdsQuery query;
  query.SetParameters(filter);
  MediaRecordSet set;
  OpenMediaSet(context, set, &query);
  std::vector<MediaRecord> found;
  while (set.Next()) found.push_back(set.GetCurrent());
  UdsContextPtr& holder = const_cast<UdsContextPtr&>(context);
  for (MediaRecord& media : found) {
    holder.BeginTransOrThrow();
    try {
      media.DeleteOrThrow();
      holder.CommitOrThrow();
    } catch (...) {
      holder.Abort();
      throw;
    }
  }
}

int32_t CountMediaUses(const UdsContextPtr& context, const char16_t* path) {
  MediaPathFilter filter(path != nullptr ? path : u"");
  UdsQuery query;
  query.SetParameters(filter);
  MediaRecordSet set;
  OpenMediaSet(context, set, &query);
  int32_t count = 0;
  while (set.Next()) {
    UdsIntField attached = set.GetCurrent().GetField1();
    if (attached.IsNull()) continue;
    const int32_t oid = attached.Get();
    WaypointRecordSet waypoints;
    if (AnyHasOid(OpenWaypointSet(context, waypoints), oid)) ++count;
    GeocacheRecordSet geocaches;
    if (AnyHasOid(OpenGeocacheSet(context, geocaches), oid)) ++count;
  }
  return count;
}

bool FindMediaItem(const UdsContextPtr& context, const char16_t* path, MediaItemAnswer& out) {
  out = MediaItemAnswer();
  MediaPathFilter filter(path != nullptr ? path : u"");
  UdsQuery query;
  query.SetParameters(filter);
  MediaRecordSet set;
  OpenMediaSet(context, set, &query);
  if (!set.Next()) return false;
  MediaRecord media = set.GetCurrent();
  GeocacheRecord geocache = media.GetRef102505().GetTarget();
  WaypointRecord waypoint =
      geocache.IsNull() ? media.GetRef102501().GetTarget() : geocache.GetRef101402().GetTarget();
  if (waypoint.IsNull()) return false;
  LatLonRecord where = waypoint.GetRef100502().GetTarget();
  if (!where.IsNull()) {
    if (!where.GetField1().IsNull()) out.latitude = where.GetField1().Get();
    if (!where.GetField2().IsNull()) out.longitude = where.GetField2().Get();
  }
  const std::u16string name = TextOf(waypoint.GetName());
  // The answer's name has room for 39 characters and the terminator.
  const size_t n = std::min(name.size(), std::size(out.name) - 1);
  std::copy_n(name.data(), n, out.name);
  out.name[n] = u'\0';
  return true;
}
