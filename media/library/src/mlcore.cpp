#include "mlcore.h"

#include <new>

#include "media/sys.h"
#include "mlfiletypes.h"
#include "mlfolders.h"
#include "mlgroupings.h"
#include "mlplaces.h"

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
  for (int32_t i = 0; i < m_handles.Count(); ++i)
    static_cast<CMediaLibHandle*>(m_handles.GetAt(i))->ForgetParent(handle);
}

bool CMediaLibCore::IsOpen(const void* handle) const {
  return handle && m_handles.Find(handle) >= 0;
}

CMediaLibHandle* CMediaLibCore::FindByWord(uint32_t word) const {
  CMediaLibHandle* found = nullptr;
  for (int32_t i = 0; i < m_handles.Count(); ++i) {
    void* handle = m_handles.GetAt(i);
    if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)) != word) continue;
    if (found) return nullptr;
    found = static_cast<CMediaLibHandle*>(handle);
  }
  return found;
}

int32_t CMediaLibCore::ClearTables() {
  for (int32_t i = m_tables.Count() - 1; i >= 0; --i) {
    auto* table = static_cast<CMediaLibTable*>(m_tables.GetAt(i));
    table->Close();
    delete table;
    SysMemFree(m_lib->pool, m_queries.GetAt(i));
  }
  m_tables.RemoveAll();
  m_queries.RemoveAll();
  return kSqlOk;
}

namespace {

bool IsGroupingType(int32_t type) {
  return (type >= kQueryAlbums && type <= kQueryBookGenres) || type == kQueryPlaylists;
}

}  // namespace

CMediaLibTable* CMediaLibCore::Existing(int32_t type) const {
  for (int32_t i = 0; i < m_tables.Count(); ++i) {
    auto* table = static_cast<CMediaLibTable*>(m_tables.GetAt(i));
    const int32_t own = table->GetQueryType();
    if (own == type) return table;
    if (IsGroupingType(type) && IsGroupingType(own)) {
      table->SetQueryType(type);
      return table;
    }
  }
  return nullptr;
}

CMediaLibTable* CMediaLibCore::GetTable(int32_t type) {
  if (CMediaLibTable* table = Existing(type)) return table;
  CMediaLibTable* table = nullptr;
  if (type == kQueryMedia)
    table = new (std::nothrow) CMediaBaseTable(m_lib);
  else if (type == kQueryFolders)
    table = new (std::nothrow) CFolderTable(m_lib);
  else if (IsGroupingType(type))
    table = new (std::nothrow) CMediaResearchTable(m_lib);
  else if (type == kQueryDateGroups)
    table = new (std::nothrow) CDateGroupTable(m_lib);
  else if (type == kQueryPlaces)
    table = new (std::nothrow) CPhotoPlaceTable(m_lib);
  else if (type == kQueryBookmarks)
    table = new (std::nothrow) CMediaMarkTable(m_lib);
  if (!table) return nullptr;
  auto* query = static_cast<MediaQuerySpec*>(SysMemAlloc(m_lib->pool, sizeof(MediaQuerySpec)));
  if (!query || m_tables.EnsureRoom(1) != 1 || m_queries.EnsureRoom(1) != 1) {
    if (query) SysMemFree(m_lib->pool, query);
    delete table;
    return nullptr;
  }
  SysMemSet(query, 0, sizeof(MediaQuerySpec));
  query->size = MediaQuerySpecSize(type);
  query->queryType = type;
  if (type != kQueryMedia) query->typeMask = 2;
  query->sortCode = 1;
  table->Attach(m_lib, 0);
  table->SetQuery(query);
  m_tables.Add(table);
  m_queries.Add(query);
  return table;
}

CMediaBaseTable* CMediaLibCore::MediaTable() {
  return static_cast<CMediaBaseTable*>(GetTable(kQueryMedia));
}

CMediaLibHandle* CMediaLibCore::FindLatestHandle(int32_t type) const {
  for (int32_t i = m_handles.Count() - 1; i >= 0; --i) {
    auto* handle = static_cast<CMediaLibHandle*>(m_handles.GetAt(i));
    if (handle->IsType(type)) return handle;
  }
  return nullptr;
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
  if (type <= 0) {
    // Not a media file: a folder path counts as a created folder.
    typedef int32_t (*NotifyFn)(void*, const MediaPathChange*);
    const MediaPathChange change{2, path, nullptr};
    return reinterpret_cast<NotifyFn>(m_lib->table[12])(m_lib, &change);
  }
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

namespace {

// A user edit is kept at once; a commit that fails means it was not.
int32_t Kept(MediaLibState* lib, int32_t rc) {
  const int32_t committed = CMediaLibTable(lib).Commit();
  return rc == kSqlOk && committed != kSqlOk ? kListUnsupported : rc;
}

}  // namespace

int32_t CMediaLibCore::AddListItem(int32_t type, const WCHAR* name, int32_t* id) {
  if (!name || !name[0] || !id) return kListBadArg;
  CMediaLibHandle* handle = FindLatestHandle(type);
  CMediaLibTable* table = handle ? handle->Table() : GetTable(type);
  if (!table) return handle ? kListBadArg : kListNoMemory;
  int32_t rc;
  if (type == kQueryBookmarks) {
    // The name carries the position as decimal text; id in is the record.
    int32_t position = 0;
    for (const WCHAR* c = name; *c >= u'0' && *c <= u'9'; ++c)
      position = position * 10 + (*c - u'0');
    rc = static_cast<CMediaMarkTable*>(table)->AddMark(position, id);
  } else if (IsGroupingType(type)) {
    rc = static_cast<CMediaResearchTable*>(table)->AddGrouping(type, name, id);
  } else {
    return kListBadArg;
  }
  return Kept(m_lib, rc);
}

int32_t CMediaLibCore::DeleteListItem(int32_t type, int32_t id) {
  if (type == kQueryBookmarks) {
    CMediaLibHandle* handle = FindLatestHandle(kQueryBookmarks);
    return handle ? Kept(m_lib, handle->DeleteItem(id, 1)) : kListBadArg;
  }
  if (!IsGroupingType(type)) return kListBadArg;
  CMediaLibHandle* handle = FindLatestHandle(type);
  if (!handle) {
    CMediaLibTable* table = Existing(type);
    if (!table) table = GetTable(kQueryPlaylists);
    return table ? Kept(m_lib, table->DeleteItem(id, 1)) : kListNoMemory;
  }
  // A grouping an open media list narrows by stays.
  for (int32_t i = 0; i < m_handles.Count(); ++i) {
    auto* other = static_cast<CMediaLibHandle*>(m_handles.GetAt(i));
    auto* media = other->IsType(kQueryMedia) ? static_cast<CMediaQuery*>(other->Table()) : nullptr;
    if (!media) continue;
    for (int32_t selected : media->SelectedIds())
      if (selected == id) return kListBadArg;
  }
  return Kept(m_lib, handle->DeleteItem(id, 1));
}

int32_t CMediaLibCore::RenameListItem(int32_t type, int32_t id, const WCHAR* name) {
  if (!name || !name[0]) return kListBadArg;
  const int32_t bytes = static_cast<int32_t>((SysWcsLen(name) + 1) * sizeof(WCHAR));
  CMediaLibHandle* handle = FindLatestHandle(type);
  CMediaLibTable* table = nullptr;
  if (!handle) {
    // A bookmark's id names no grouping: bookmarks keep their own table.
    table = Existing(type);
    if (!table) table = GetTable(type == kQueryBookmarks ? kQueryBookmarks : kQueryPlaylists);
    if (!table) return kListNoMemory;
  } else if (type == kQueryBookmarks || (handle->Query() && handle->Query()->queryType == 10)) {
    table = handle->Table();
  } else {
    return kListBadArg;
  }
  return table ? Kept(m_lib, table->SetValue(id, 3, name, bytes)) : kListBadArg;
}

int32_t CMediaLibCore::SetItemValue(int32_t type, int32_t id, uint32_t code, const void* data,
                                    int32_t size) {
  int32_t index = -1;
  if (CMediaLibHandle* handle = FindHandle(type, code, id, &index))
    return Kept(m_lib, handle->SetValue(id, code, data, size));
  CMediaLibTable* table = GetTable(type);
  return table ? Kept(m_lib, table->SetValue(id, code, data, size)) : kListNoMemory;
}

int32_t CMediaLibCore::GetItemValue(int32_t type, int32_t id, uint32_t code, void* buffer,
                                    int32_t* size) {
  int32_t index = -1;
  if (CMediaLibHandle* handle = FindHandle(type, code, id, &index))
    return handle->GetValue(id, code, buffer, size);
  CMediaLibTable* table = GetTable(type);
  return table ? table->GetValue(id, code, buffer, size) : kListNoMemory;
}

int32_t CMediaLibCore::ChangePlaylist(int32_t type, int32_t playlist, int32_t media, bool add) {
  CMediaLibHandle* handle = FindLatestHandle(kQueryPlaylists);
  CMediaResearchTable* table = nullptr;
  if (handle && handle->Query() && handle->Query()->queryType == kQueryPlaylists) {
    int32_t id = 0, size = 4;
    if (handle->GetValue(playlist, 1, &id, &size) != kSqlOk || id != playlist) return kListBadArg;
    table = static_cast<CMediaResearchTable*>(handle->Table());
  } else {
    if (!IsGroupingType(type)) return kListBadArg;
    table = static_cast<CMediaResearchTable*>(GetTable(type));
    if (!table) return kListNoMemory;
  }
  return Kept(m_lib,
              add ? table->AddRelation(playlist, media) : table->RemoveRelation(playlist, media));
}
