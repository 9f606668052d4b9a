// Attachments of waypoints and geocaches; see udsmedia.h.
#include "userdata/udsmedia.h"

#include <algorithm>
#include <cstring>

#include "ovnudsapi.h"
#include "udsshared.h"
#include "userdata/udsscreenhook.h"

#include <ce/bytes.h>
#include <ce/wstr.h>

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

// The latitude (field 1) and longitude (field 2) of a waypoint's position;
// left as they are when it has none.
void ReadWaypointPosition(const WaypointRecord& waypoint, double& latitude, double& longitude) {
  LatLonRecord where = waypoint.IsNull() ? LatLonRecord() : waypoint.GetRef100502().GetTarget();
  if (where.IsNull()) return;
  if (!where.GetField1().IsNull()) latitude = where.GetField1().Get();
  if (!where.GetField2().IsNull()) longitude = where.GetField2().Get();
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
  // Cameras name their files in capitals; the card's FAT volume ignores case.
  for (const MimeEntry& e : kMimeTypes)
    if (_wcsicmp(extension.c_str(), e.extension) == 0) return e.type;
  return nullptr;
}

void WriteWaypointMedia(const WaypointRecord& waypoint, const std::vector<std::u16string>& files) {
  WriteMedia(waypoint, 102501, waypoint.GetMedia(), files);
}

void WriteGeocacheMedia(const GeocacheRecord& geocache, const std::vector<std::u16string>& files) {
  WriteMedia(geocache, 102505, geocache.GetMedia(), files);
}

namespace {

std::vector<AttachedFile> ReadMedia(MediaRecordSet set, const WaypointRecord& dated) {
  UdsFileTimeField when = dated.GetField12();
  // Loaded for every record as the screens do; a waypoint without a time
  // lists its files at zero.
  FILETIME time{};
  std::vector<AttachedFile> out;
  while (set.Next()) {
    if (!dated.IsNull() && !when.IsNull()) time = when.Get();
    out.push_back({TextOf(set.GetCurrent().GetField3()), time});
  }
  return out;
}

}  // namespace

std::vector<AttachedFile> ReadWaypointMedia(const WaypointRecord& waypoint) {
  if (waypoint.IsNull()) throw UdsScreenError(0, u"Invalid waypoint object");
  return ReadMedia(waypoint.GetMedia(), waypoint);
}

std::vector<AttachedFile> ReadGeocacheMedia(const GeocacheRecord& geocache) {
  if (geocache.IsNull()) throw UdsScreenError(0, u"Invalid geocache object");
  return ReadMedia(geocache.GetMedia(), geocache.GetRef101402().GetTarget());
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
  ReadWaypointPosition(waypoint, out.latitude, out.longitude);
  const std::u16string name = TextOf(waypoint.GetName());
  // The answer's name has room for 39 characters and the terminator.
  const size_t n = std::min(name.size(), std::size(out.name) - 1);
  std::copy_n(name.data(), n, out.name);
  out.name[n] = u'\0';
  return true;
}

// --- attaching the media application's current file ---

namespace {

int32_t AttachedMessage(MediaFileKind kind) {
  switch (kind) {
    case MediaFileKind::Audio: return kMsgAudioAttached;
    case MediaFileKind::Video: return kMsgVideoAttached;
    case MediaFileKind::Photo: break;
  }
  return kMsgPhotoAttached;
}

std::u16string FileNameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The item's attachments by "Attached == @P0", then the new file when it
// is not among them; the item is stored with the longer list.
template <class R>
int32_t Attach(const MediaAttachRequest& request, const UdsContextPtr& context, const R& item,
               const WaypointRecord& placed, MediaAttachAnswer& answer,
               void (*write)(const R&, const std::vector<std::u16string>&)) {
  UdsQuery query;
  query.SetQueryText(u"Attached == @P0");
  UdsQueryParam param = query.GetParam(u"P0");
  param = item.GetOID();
  MediaRecordSet set;
  OpenMediaSet(context, set, &query);
  std::vector<std::u16string> files;
  while (set.Next()) {
    const std::u16string path = TextOf(set.GetCurrent().GetField3());
    if (_wcsicmp(path.c_str(), request.path.c_str()) == 0) {
      if (UdsScreenHook* hook = UdsGetScreenHook()) {
        UdsScreenMessage message;
        message.id = AttachedMessage(request.kind);
        message.args = {FileNameOf(request.path), request.itemName};
        hook->ShowMessage(message);
      }
      return UDS_S_FALSE;
    }
    files.push_back(path);
  }
  files.push_back(request.path);
  write(item, files);
  R stored = item;
  stored.WriteOrThrow();
  ReadWaypointPosition(placed, answer.latitude, answer.longitude);
  return 0;
}

template <class F>
int32_t StatusOf(F steps) {
  try {
    return steps();
  } catch (const ovnCUDSException& e) {
    return e.GetStatus();
  }
}

}  // namespace

void MediaAttachAnswerBytes(const MediaAttachAnswer& answer, uint8_t out[kMediaAttachAnswerSize]) {
  std::fill_n(out, kMediaAttachAnswerSize, uint8_t{0});
  ce::put_le_f64(out, answer.latitude);
  ce::put_le_f64(out + 8, answer.longitude);
}

int32_t AttachMediaFileToWaypoint(const MediaAttachRequest& request, const UdsContextPtr& context,
                                  MediaAttachAnswer& answer) {
  return StatusOf([&] {
    WaypointRecordSet found = FindWaypointsByName(
        context, ovnSeekEqual, uds_detail::TextVariant(request.itemName.c_str()));
    if (!found.Next()) return static_cast<int32_t>(UDS_E_NOTANOBJECT);
    const WaypointRecord waypoint = found.GetCurrent();
    return Attach(request, context, waypoint, waypoint, answer, &WriteWaypointMedia);
  });
}

int32_t AttachMediaFileToGeocache(const MediaAttachRequest& request, const UdsContextPtr& context,
                                  MediaAttachAnswer& answer) {
  return StatusOf([&] {
    GeocacheNameFilter filter(request.itemName);
    UdsQuery query;
    query.SetParameters(filter);
    GeocacheRecordSet found;
    OpenGeocacheSet(context, found, &query);
    if (!found.Next()) return static_cast<int32_t>(UDS_E_NOTANOBJECT);
    const GeocacheRecord geocache = found.GetCurrent();
    const WaypointRecord placed = geocache.GetRef101402().GetTarget();
    return Attach(request, context, geocache, placed, answer, &WriteGeocacheMedia);
  });
}

int32_t AttachCurrentMediaFile(const MediaAttachRequest& request, UdsContextSource& source) {
  UdsScreenHook* hook = UdsGetScreenHook();
  if (hook == nullptr || !hook->AskYesNo(u"Are you sure?")) return UDS_S_FALSE;
  UdsContextPtr* holder = source.GetUDSContext();
  if (holder == nullptr) return UDS_E_NOTANOBJECT;
  MediaAttachAnswer answer;
  const int32_t status = request.toGeocache ? AttachMediaFileToGeocache(request, *holder, answer)
                                            : AttachMediaFileToWaypoint(request, *holder, answer);
  source.ReleaseUDSContext(holder);
  uint8_t bytes[kMediaAttachAnswerSize];
  MediaAttachAnswerBytes(answer, bytes);
  hook->SendToMediaApp(kMediaAttachCopyData, bytes, sizeof bytes);
  return status;
}
