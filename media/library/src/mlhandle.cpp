/*
 * Carries out the calls on one query result: the handle keeps its own copy of the query and passes
 * the work to a table it owns. Open copies the query, attaches the table and hands it the copy;
 * from then on both use that one record, so Close shuts the table first and frees the query after.
 * Marks, the current index and the order flag live in the table, where its load and save code can
 * see them. Without a table GetCount and its like answer kListBadArg, and GetIdAt answers -1.
 */
#include "mlhandle.h"

#include "media/sys.h"

// Names its own Close because the subclass part is already gone here. A Close made earlier is
// harmless: both pointers are null after it.
CMediaLibHandle::~CMediaLibHandle() { CMediaLibHandle::Close(); }

// The prefix goes first, since the only pointer to it is in the record.
void CMediaLibHandle::FreeQuery() {
  if (!m_query) return;
  if (m_query->namePrefix) SysMemFree(m_lib->pool, const_cast<WCHAR*>(m_query->namePrefix));
  SysMemFree(m_lib->pool, m_query);
  m_query = nullptr;
}

// A null query succeeds and keeps the copy held so far. Otherwise the old copy is freed before the
// new one is made, so after a failure there is no query.
int32_t CMediaLibHandle::CopyQuery(const MediaQuerySpec* query) {
  if (!query) return kSqlOk;
  FreeQuery();
  const int32_t size = QueryRecordSize();
  if (size <= 0 || static_cast<size_t>(size) > sizeof(MediaQuerySpec)) return kListBadArg;
  auto* copy = static_cast<MediaQuerySpec*>(SysMemAlloc(m_lib->pool, sizeof(MediaQuerySpec)));
  if (!copy) return kListNoMemory;
  // Only QueryRecordSize() bytes come from the caller; the zeros make the fields beyond them read
  // as not set.
  SysMemSet(copy, 0, sizeof(MediaQuerySpec));
  SysMemCopy(copy, query, static_cast<size_t>(size));
  // Drops the caller's pointer before anything can fail, so FreeQuery never frees memory the
  // handle does not own. If the prefix finds no memory, the query goes on without one.
  copy->namePrefix = nullptr;
  if (query->namePrefix) {
    const size_t bytes = (SysWcsLen(query->namePrefix) + 1) * sizeof(WCHAR);
    if (auto* prefix = static_cast<WCHAR*>(SysMemAlloc(m_lib->pool, bytes))) {
      SysMemCopy(prefix, query->namePrefix, bytes);
      copy->namePrefix = prefix;
    }
  }
  m_query = copy;
  return kSqlOk;
}

int32_t CMediaLibHandle::Open(const MediaQuerySpec* query) {
  const int32_t rc = CopyQuery(query);
  if (rc != kSqlOk) return rc;
  if (m_table) {
    m_table->Attach(m_lib, 1);
    m_table->SetQuery(m_query);
  }
  return kSqlOk;
}

// A null query hands the table the present copy again. What SetQuery returns is not passed on,
// here or in Open.
int32_t CMediaLibHandle::Requery(const MediaQuerySpec* query) {
  if (!m_table || CopyQuery(query) != kSqlOk) return kListBadArg;
  m_table->SetQuery(m_query);
  return kSqlOk;
}

int32_t CMediaLibHandle::Close() {
  if (m_table) {
    // Must come before FreeQuery: a media table writes a pending order on closing and reads the
    // query for it.
    m_table->Close();
    delete m_table;
    m_table = nullptr;
  }
  FreeQuery();
  return kSqlOk;
}

int32_t CMediaLibHandle::DeleteItem(int32_t id, int32_t flag) {
  return m_table ? m_table->DeleteItem(id, flag) : kListBadArg;
}

int32_t CMediaLibHandle::GetIdAt(int32_t index) const {
  const MediaLibItem* item = m_table ? m_table->Item(index) : nullptr;
  return item ? item->id : -1;
}

int32_t CMediaLibHandle::GetItem(int32_t index, void* record) const {
  const MediaLibItem* item = m_table ? m_table->Item(index) : nullptr;
  if (!item || !record) return kListBadArg;
  auto* bytes = static_cast<uint8_t*>(record);
  // The zeros also end the text, which is copied without its terminator.
  SysMemSet(bytes, 0, kItemRecordBytes);
  SysMemCopy(bytes, &item->id, sizeof item->id);
  if (const WCHAR* text = item->texts[0]) {
    size_t n = SysWcsLen(text);
    if (n > kItemTextChars - 1) n = kItemTextChars - 1;
    SysMemCopy(bytes + 4, text, n * sizeof(WCHAR));
  }
  return kSqlOk;
}

int32_t CMediaLibHandle::FindIndex(int32_t id, int32_t* index) const {
  if (!m_table || !index) return kListBadArg;
  return m_table->FindItem(id, index) ? kSqlOk : kListBadArg;
}

int32_t CMediaLibHandle::SetValue(int32_t item, uint32_t code, const void* data, int32_t size) {
  if (!m_table || !data) return kListBadArg;
  return m_table->SetValue(item, code, data, size);
}

int32_t CMediaLibHandle::GetValue(int32_t item, uint32_t code, void* buffer, int32_t* size) {
  if (!m_table || !buffer) return kListBadArg;
  return m_table->GetValue(item, code, buffer, size);
}

int32_t CMediaLibHandle::IsEmpty(int32_t* out) const {
  if (!m_table || !out) return kListBadArg;
  *out = m_table->Count() == 0;
  return kSqlOk;
}

int32_t CMediaLibHandle::GetCount(int32_t* out) const {
  if (!m_table || !out) return kListBadArg;
  *out = m_table->Count();
  return kSqlOk;
}

int32_t CMediaLibHandle::SetSelected(int32_t index, int32_t flag) {
  MediaLibItem* item = m_table ? m_table->Item(index) : nullptr;
  const int32_t mark = flag == 1;
  // Setting the state the item already has is an error, so markedCount moves only when a mark
  // really changes.
  if (!item || item->marked == mark) return kListBadArg;
  item->marked = mark;
  m_table->markedCount += mark ? 1 : -1;
  return kSqlOk;
}

int32_t CMediaLibHandle::GetSelected(int32_t index, int32_t* out) const {
  const MediaLibItem* item = m_table ? m_table->Item(index) : nullptr;
  if (!item || !out) return kListBadArg;
  *out = item->marked;
  return kSqlOk;
}

int32_t CMediaLibHandle::GetSelectedCount(int32_t* out) const {
  if (!m_table || !out) return kListBadArg;
  *out = m_table->markedCount;
  return kSqlOk;
}

int32_t CMediaLibHandle::GetSelectedList(int32_t* indexes, int32_t capacity) const {
  if (!m_table || !indexes) return kListBadArg;
  // Checked before writing, so a list that is too short is left untouched.
  if (capacity < m_table->markedCount) return kListTooSmall;
  int32_t n = 0;
  for (int32_t i = 0; i < m_table->Count() && n < capacity; ++i)
    if (m_table->Item(i)->marked) indexes[n++] = i;
  return kSqlOk;
}

int32_t CMediaLibHandle::SetCurrent(int32_t index) {
  if (!m_table || index >= m_table->Count()) return kListBadArg;
  m_table->currentIndex = index;
  return kSqlOk;
}

int32_t CMediaLibHandle::GetCurrent(int32_t* out) {
  if (!m_table || !out || m_table->Count() == 0) return kListBadArg;
  // The list may have shrunk since SetCurrent: index 9 in a list of 5 becomes 4, and is stored
  // that way.
  if (m_table->currentIndex > m_table->Count() - 1) m_table->currentIndex = m_table->Count() - 1;
  *out = m_table->currentIndex;
  return kSqlOk;
}

int32_t CMediaLibHandle::MoveItem(int32_t from, int32_t to) {
  if (!m_table) return kListBadArg;
  const int32_t count = m_table->Count();
  if (from < 0 || from >= count || to < 0 || to >= count) return kListBadArg;
  if (from != to) m_table->m_items.Move(from, to);
  // Set even when from equals to; SaveOrder of the media list then writes the places.
  m_table->orderChanged = 1;
  return kSqlOk;
}
