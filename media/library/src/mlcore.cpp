#include "mlcore.h"

#include <new>

#include "media/sys.h"
#include "mlfiletypes.h"

CMediaLibCore::~CMediaLibCore() { ClearTables(); }

void CMediaLibCore::Reset() {
  m_callback = nullptr;
  m_user = nullptr;
  m_handles.RemoveAll();
}

int32_t CMediaLibCore::SetEventCallback(MediaLibEventCallback callback, void* user) {
  m_callback = callback;
  m_user = user;
  return kSqlOk;
}

int32_t CMediaLibCore::AddHandle(CMediaLibHandle* handle) {
  if (!handle) return kListBadArg;
  if (m_handles.Find(handle) < 0 && m_handles.Add(handle) < 0) return kListNoMemory;
  return kSqlOk;
}

void CMediaLibCore::RemoveHandle(CMediaLibHandle* handle) {
  const int32_t index = m_handles.Find(handle);
  if (index >= 0) m_handles.RemoveAt(index);
}

int32_t CMediaLibCore::ClearTables() {
  if (m_media) {
    m_media->Close();
    delete m_media;
    m_media = nullptr;
  }
  if (m_mediaQuery) SysMemFree(m_lib->pool, m_mediaQuery);
  m_mediaQuery = nullptr;
  return kSqlOk;
}

CMediaBaseTable* CMediaLibCore::MediaTable() {
  if (m_media) return m_media;
  m_mediaQuery = static_cast<MediaQuerySpec*>(SysMemAlloc(m_lib->pool, sizeof(MediaQuerySpec)));
  if (!m_mediaQuery) return nullptr;
  SysMemSet(m_mediaQuery, 0, sizeof(MediaQuerySpec));
  m_mediaQuery->size = MediaQuerySpecSize(kQueryMedia);
  m_mediaQuery->queryType = kQueryMedia;
  m_mediaQuery->sortCode = 1;
  m_media = new (std::nothrow) CMediaBaseTable(m_lib);
  if (!m_media) return nullptr;
  m_media->Attach(m_lib, 0);
  m_media->SetQuery(m_mediaQuery);
  return m_media;
}

CMediaLibHandle* CMediaLibCore::FindHandle(int32_t type, uint32_t code, int32_t id,
                                           int32_t* index) const {
  if (!index) return nullptr;
  for (int32_t i = m_handles.Count() - 1; i >= 0; --i) {
    auto* handle = static_cast<CMediaLibHandle*>(m_handles.GetAt(i));
    if (type != 0 && !handle->IsType(type)) continue;
    int32_t at = -1;
    if (handle->FindIndex(id, &at) != kSqlOk && id != 0) continue;
    if (code == 0xFF07 && handle->IsA17List() != 1) continue;
    *index = at;
    return handle;
  }
  return nullptr;
}

int32_t CMediaLibCore::EventSink(int32_t code, const MediaLibProgress* progress) {
  if (code != 3 || !progress) return kListBadArg;
  MediaLibEvent event{0, -1, progress->kind, progress->state};
  if (progress->recordId > 0) {
    int32_t index = -1;
    if (CMediaLibHandle* handle = FindHandle(0, 0, progress->recordId, &index)) {
      event.source = reinterpret_cast<intptr_t>(handle);
      event.second = index;
    }
  }
  if (!m_callback) return kSqlOk;
  m_callback(1, &event, m_user);
  return kSqlOk;
}

int32_t CMediaLibCore::AddMediaFile(const WCHAR* path, int32_t* id) {
  if (!path || !id) return kListBadArg;
  const int32_t type = ClassifyMediaPath(path, m_lib->photoExtensions, m_lib->musicExtensions,
                                         m_lib->videoExtensions, m_lib->audiobookExtensions);
  if (type <= 0) return kListUnsupported;  // folder changes come through entry 12
  CMediaBaseTable* table = MediaTable();
  return table ? table->AddFile(path, id) : kListNoMemory;
}

int32_t CMediaLibCore::DeleteMedia(int32_t id) {
  int32_t index = -1;
  int32_t rc;
  if (CMediaLibHandle* handle = FindHandle(kQueryMedia, 0, id, &index)) {
    rc = handle->DeleteItem(id, 1);
  } else {
    CMediaBaseTable* table = MediaTable();
    rc = table ? table->DeleteItem(id, 1) : kListNoMemory;
  }
  const int32_t committed = CMediaLibTable(m_lib).Commit();
  return rc == kSqlOk && committed != kSqlOk ? kListUnsupported : rc;
}

int32_t CMediaLibCore::SetMediaValue(int32_t id, uint32_t code, const void* data, int32_t size) {
  int32_t index = -1;
  int32_t rc;
  if (CMediaLibHandle* handle = FindHandle(kQueryMedia, code, id, &index)) {
    rc = handle->SetValue(id, code, data, size);
  } else {
    CMediaBaseTable* table = MediaTable();
    rc = table ? table->SetValue(id, code, data, size) : kListNoMemory;
  }
  const int32_t committed = CMediaLibTable(m_lib).Commit();
  return rc == kSqlOk && committed != kSqlOk ? kListUnsupported : rc;
}

int32_t CMediaLibCore::GetMediaValue(int32_t id, uint32_t code, void* buffer, int32_t* size) {
  int32_t index = -1;
  if (CMediaLibHandle* handle = FindHandle(kQueryMedia, code, id, &index))
    return handle->GetValue(id, code, buffer, size);
  CMediaBaseTable* table = MediaTable();
  return table ? table->GetValue(id, code, buffer, size) : kListNoMemory;
}
