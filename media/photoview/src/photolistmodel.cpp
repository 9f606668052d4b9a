#include "photoview/photolistmodel.h"

#include "media/sys.h"
#include "media/sysfile.h"
#include "media/thumbengine.h"
#include "photoview/pvdate.h"

namespace {

typedef int32_t (*EngInitFn)(void*, const ThumbEngineConfig*);
typedef int32_t (*EngNotifyFn)(void*, TENotifyFn, void*);
typedef int32_t (*EngGetThumbFn)(void*, int32_t, ImageFrame**, int32_t*, int32_t*);
typedef int32_t (*EngIndexFn)(void*, int32_t);
typedef int32_t (*EngRangeFn)(void*, int32_t, int32_t);
constexpr int32_t kEngSetNotify = 8, kEngGetThumb = 11, kEngReleaseThumb = 12, kEngSetRange = 13;

WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c; }

bool Same(const WCHAR* lowered, const char* ascii) {
  for (; *lowered && *ascii; ++lowered, ++ascii)
    if (*lowered != WCHAR(*ascii)) return false;
  return !*lowered && !*ascii;
}

}  // namespace

// ---- the engine client -------------------------------------------------------------

int32_t ThumbEngineClient::Setup(uint32_t format, int32_t width, int32_t height) {
  if (!m_manager || width <= 0 || height <= 0) return 0;
  if (m_engine) return 1;
  void* engine = nullptr;
  if (SysCompMgrCreateInstance(m_manager, kClassThumbEngine, &engine) != 0 || !engine) return 0;
  const ThumbEngineConfig config{format, width, height, &EngineCount, nullptr, &EnginePath, this};
  if (SysCompEntry<EngInitFn>(engine, 0)(engine, &config) != 0 ||
      SysCompEntry<EngNotifyFn>(engine, kEngSetNotify)(engine, &EngineEvent, this) != 0) {
    SysCompUninit(engine);
    return 0;
  }
  m_engine = engine;
  m_active = 1;
  return 1;
}

void ThumbEngineClient::SetSource(int32_t source, int32_t) {
  if (source) {
    if (!m_engine) Setup(kPvThumbFormat, 80, 70);
  } else if (m_engine) {
    SysCompUninit(m_engine);
    m_engine = nullptr;
  }
  m_active = source;
}

int32_t ThumbEngineClient::Release() {
  if (!m_engine) return 1;
  SysCompUninit(m_engine);
  m_engine = nullptr;
  m_active = 0;
  return 0;
}

void ThumbEngineClient::Install(void* model, PvEventFn event, PvCountFn count, PvPathFn path) {
  m_model = model, m_event = event, m_count = count, m_path = path;
}

void ThumbEngineClient::EngineEvent(uint32_t code, int32_t index, void* client) {
  auto* c = static_cast<ThumbEngineClient*>(client);
  if (c && c->m_event) c->m_event(code, index, c->m_model);
}

int32_t ThumbEngineClient::EngineCount(int32_t* count, void* client) {
  auto* c = static_cast<ThumbEngineClient*>(client);
  return c && c->m_count ? c->m_count(count, c->m_model) : 5;
}

int32_t ThumbEngineClient::EnginePath(int32_t index, WCHAR* path, void* client) {
  auto* c = static_cast<ThumbEngineClient*>(client);
  return c && c->m_path ? c->m_path(index, path, c->m_model) : 5;
}

// ---- item types ----------------------------------------------------------------------

int32_t PvItemTypeOfPath(const WCHAR* path) {
  if (!path) return kThumbItemOther;
  const WCHAR* dot = SysWcsRChr(path, u'.');
  if (!dot) return kThumbItemOther;
  WCHAR ext[7] = {};  // 12 bytes of the extension, terminated
  for (int32_t i = 0; i < 6 && dot[i]; ++i) ext[i] = Lower(dot[i]);
  if (SysWcsLen(dot) > 6) return kThumbItemOther;
  static const struct {
    const char* ext;
    int32_t type;
  } kTable[] = {{".aif", 0},  {".aiff", 0}, {".3gp", 2}, {".3g2", 2}, {".wav", 3},  {".mp3", 3},
                {".avi", 2},  {".mpg", 2},  {".asf", 2}, {".jpg", 1}, {".jpeg", 1}, {".tif", 1},
                {".tiff", 1}, {".bmp", 1},  {".gif", 1}, {".png", 1}, {".wma", 3},  {".ogg", 3},
                {".aac", 3},  {".aa", 0},   {".wmv", 2}, {".mp4", 2}};
  for (const auto& row : kTable)
    if (Same(ext, row.ext)) return row.type;
  return kThumbItemOther;
}

// ---- the model ------------------------------------------------------------------------

PhotoListModel::PhotoListModel(ThumbEngineClient* client, PvMediaQueryList* list) : m_list(list) {
  if (m_list) m_list->AddListener(this);
  SetThumbEngine(client);
}

PhotoListModel::~PhotoListModel() {
  SetThumbEngine(nullptr);
  if (m_list) m_list->RemoveListener(this);
}

void PhotoListModel::SetThumbEngine(ThumbEngineClient* client) {
  if (m_client) m_client->Install(nullptr, nullptr, nullptr, nullptr);
  m_client = client;
  if (m_client) m_client->Install(this, &ModelEvent, &ModelCount, &ModelPath);
}

void PhotoListModel::SetActive(int32_t value, int32_t argument) {
  m_active = value;
  if (m_client) m_client->SetSource(value, argument);
}

ImageFrame* PhotoListModel::GetThumbnail(int32_t index, int32_t* request) {
  if (!m_list || !IsValidIndex(index) || !m_client || !m_client->Engine()) return nullptr;
  void* engine = m_client->Engine();
  ImageFrame* thumb = nullptr;
  if (SysCompEntry<EngGetThumbFn>(engine, kEngGetThumb)(
          engine, index, &thumb, request ? request : nullptr, request ? request + 1 : nullptr) != 0)
    return nullptr;
  // Without one yet the engine makes it while the index is in its range.
  return thumb;
}

void PhotoListModel::ReleaseThumbnail(int32_t index) {
  if (!IsValidIndex(index) || !m_client || !m_client->Engine()) return;
  void* engine = m_client->Engine();
  SysCompEntry<EngIndexFn>(engine, kEngReleaseThumb)(engine, index);
}

void PhotoListModel::PrefetchThumbnails(int32_t a, int32_t b) {
  const int32_t n = GetCount();
  if (n <= 0 || !m_client || !m_client->Engine()) return;
  int32_t first = a < b ? a : b, last = a < b ? b : a;
  if (first < 0) first = 0;
  if (last > n - 1) last = n - 1;
  if (first > last) return;
  void* engine = m_client->Engine();
  SysCompEntry<EngRangeFn>(engine, kEngSetRange)(engine, first, last);
}

int32_t PhotoListModel::GetCount() { return m_list ? m_list->GetCount() : 0; }

void PhotoListModel::SetCheck(int32_t index, int32_t on) {
  if (IsValidIndex(index)) m_list->SetMark(index, 0, on);
}

int32_t PhotoListModel::GetCheck(int32_t index) {
  return IsValidIndex(index) ? m_list->GetMark(index, 0) : 0;
}

void PhotoListModel::ClearChecks() {
  if (m_list) m_list->SetAllMarks(0);
}

void PhotoListModel::SetAllChecks() {
  if (m_list) m_list->SetAllMarks(1);
}

int32_t PhotoListModel::GetItemType(int32_t index) {
  WCHAR path[260];
  if (GetItemPath(index, path, 260) != 0) return kThumbItemOther;
  return PvItemTypeOfPath(path);
}

void PhotoListModel::GetItemText(int32_t index, WCHAR* buffer, int32_t size) {
  if (!buffer || size <= 1 || !m_list || !IsValidIndex(index)) return;
  buffer[0] = 0;
  int32_t bytes = 2 * size - 2;
  if (!m_list->GetItemValue(index, 0, kPropDisplayName, buffer, &bytes)) return;
  buffer[size - 1] = 0;
  int32_t used = int32_t(SysWcsLen(buffer));
  if (size - used < 2) return;
  buffer[used++] = u'\n';
  buffer[used] = 0;
  WCHAR date[260] = {};
  int32_t dateBytes = 520;
  if (!m_list->GetItemValue(index, 0, kPropDateText, date, &dateBytes)) return;
  date[259] = 0;
  used += MediaDateToDateText(date, PV_DATE_LAYOUT, buffer + used, size - used, nullptr);
  if (size - used < 2) return;
  buffer[used++] = u' ';
  buffer[used] = 0;
  MediaDateToTimeText(date, PV_DATE_LAYOUT, buffer + used, size - used, nullptr);
}

int32_t PhotoListModel::GetItemPath(int32_t index, WCHAR* buffer, int32_t length) {
  if (!m_active) return 1;
  if (length <= 0 || !buffer) return 2;
  if (!m_list) return 5;
  if (m_list->GetItemText(index, 0, buffer, length) && SysFileExists(buffer)) return 0;
  buffer[0] = 0;
  return 1;
}

int32_t PhotoListModel::ModelEvent(uint32_t code, int32_t index, void* model) {
  if (!model) return 1;
  if (code == kThumbReady) static_cast<PhotoListModel*>(model)->NotifyThumbnailReady(index);
  return 0;
}

int32_t PhotoListModel::ModelCount(int32_t* out, void* model) {
  if (!out || !model) return 5;
  *out = static_cast<PhotoListModel*>(model)->GetCount();
  return 0;
}

int32_t PhotoListModel::ModelPath(int32_t index, WCHAR* buffer, void* model) {
  if (!buffer || !model) return 5;
  return static_cast<PhotoListModel*>(model)->GetItemPath(index, buffer, 256);
}
