#include "photoview/pvquerylist.h"

#include "media/sys.h"

namespace {
typedef int32_t (*FindIndexFn)(void*, intptr_t, int32_t, int32_t*);
typedef int32_t (*SetSelectedFn)(void*, intptr_t, int32_t, int32_t);
typedef int32_t (*GetSelectedFn)(void*, intptr_t, int32_t, int32_t*);
typedef int32_t (*SelectedCountFn)(void*, intptr_t, int32_t*);
typedef int32_t (*SelectedListFn)(void*, intptr_t, int32_t*, int32_t);
typedef int32_t (*SetCurrentFn)(void*, intptr_t, int32_t);
typedef int32_t (*GetCurrentFn)(void*, intptr_t, int32_t*);
}  // namespace

void PvMediaQueryList::OnChange(CMediaLibClient* client, intptr_t result, int32_t reason) {
  if (!m_enabled) {
    if (result == 0 || result == Result()) {
      m_pending = 1;
      Touch();  // held back, but the rows may already differ from what was read
    }
    return;
  }
  m_pending = 0;
  CMediaQueryList::OnChange(client, result, reason);
}

int32_t PvMediaQueryList::GetIndexOfId(int32_t id) {
  void* lib = Lib();
  if (!Result() || !lib || !GetSource()) return -1;
  int32_t index = -1;
  if (SysCompEntry<FindIndexFn>(lib, kMediaLibResultFindIndex)(lib, Result(), id, &index) != 0)
    return -1;
  return index;
}

int32_t PvMediaQueryList::GetItemText(int32_t value, int32_t isId, WCHAR* buffer, int32_t size) {
  void* lib = Lib();
  if (!Result() || !lib || !GetSource() || !buffer || size <= 0) return 0;
  const int32_t index = IndexOf(value, isId);
  if (index < 0 || index >= GetCount()) return 0;
  uint32_t record[kMediaRecordWords] = {};
  if (SysCompEntry<MediaLibRecordAtFn>(lib, kMediaLibRecordAt)(lib, Result(), index, record) != 0)
    return 0;
  const auto* text = reinterpret_cast<const WCHAR*>(reinterpret_cast<const uint8_t*>(record) +
                                                    kItemRecordTextOffset);
  const int32_t chars = (kMediaRecordWords * 4 - kItemRecordTextOffset) / 2;
  int32_t n = 0;
  while (n < chars && text[n]) ++n;
  if (n >= chars || n >= size) return 0;  // unterminated, or longer than the buffer
  SysMemCopy(buffer, text, size_t(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return 1;
}

int32_t PvMediaQueryList::GetItemName(int32_t value, int32_t isId, WCHAR* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  const int32_t id = isId ? value : GetItemId(value);
  if (id == -1) return 0;
  int32_t bytes = size * 2;
  return GetItemValue(id, 1, kPropDisplayName, buffer, &bytes) ? 1 : 0;
}

int32_t PvMediaQueryList::GetMark(int32_t value, int32_t isId) {
  void* lib = Lib();
  if (!Result() || !lib) return 0;
  const int32_t index = IndexOf(value, isId);
  if (index < 0) return 0;
  int32_t mark = 0;
  if (SysCompEntry<GetSelectedFn>(lib, kMediaLibResultGetSelected)(lib, Result(), index, &mark))
    return 0;
  return mark;
}

int32_t PvMediaQueryList::SetMark(int32_t value, int32_t isId, int32_t on) {
  void* lib = Lib();
  if (!Result() || !lib) return -1;
  const int32_t index = IndexOf(value, isId);
  if (index < 0) return -1;
  return SysCompEntry<SetSelectedFn>(lib, kMediaLibResultSetSelected)(lib, Result(), index, on);
}

void PvMediaQueryList::SetAllMarks(int32_t on) {
  void* lib = Lib();
  if (!Result() || !lib) return;
  for (int32_t i = 0; i < GetCount(); ++i)
    SysCompEntry<SetSelectedFn>(lib, kMediaLibResultSetSelected)(lib, Result(), i, on);
}

int32_t PvMediaQueryList::GetMarkCount() {
  void* lib = Lib();
  if (!Result() || !lib) return 0;
  int32_t n = 0;
  if (SysCompEntry<SelectedCountFn>(lib, kMediaLibResultSelectedCount)(lib, Result(), &n)) return 0;
  return n;
}

int32_t PvMediaQueryList::GetMarkedIndexes(int32_t** out) {
  if (!out) return 0;
  *out = nullptr;
  const int32_t n = GetMarkCount();
  if (n <= 0) return n;
  void* lib = Lib();
  auto* indexes = static_cast<int32_t*>(SysMemAlloc(nullptr, size_t(n) * sizeof(int32_t)));
  if (!indexes) return 0;
  if (SysCompEntry<SelectedListFn>(lib, kMediaLibResultSelectedList)(lib, Result(), indexes, n)) {
    SysMemFree(nullptr, indexes);
    return 0;
  }
  *out = indexes;
  return n;
}

int32_t PvMediaQueryList::GetCurrent() {
  void* lib = Lib();
  if (!Result() || !lib) return -1;
  int32_t current = -1;
  if (SysCompEntry<GetCurrentFn>(lib, kMediaLibResultGetCurrent)(lib, Result(), &current))
    return -1;
  return current;
}

int32_t PvMediaQueryList::DeleteItem(int32_t value, int32_t isId) {
  Touch();
  void* lib = Lib();
  if (!Result() || !m_client || !GetSource()) return 0;
  const int32_t id = isId ? value : GetItemId(value);
  const int32_t current = GetCurrent();
  const int32_t currentId = current >= 0 ? GetItemId(current) : -1;
  if (id == -1) return 0;
  const int32_t rc = GetSource()->RemoveItem(lib, id);
  if (!rc) return 0;
  const auto keepCurrent = [&] {
    if (!lib || currentId == -1 || currentId == id) return;
    const int32_t now = GetIndexOfId(currentId);
    if (now >= 0) SysCompEntry<SetCurrentFn>(lib, kMediaLibResultSetCurrent)(lib, Result(), now);
  };
  keepCurrent();
  m_pending = 1;
  RefreshAll();
  // The kit's refresh hands entry 23 the lowest visible index, which the
  // library takes for the current item: the noted record is made current
  // again.
  keepCurrent();
  return rc;
}

int32_t PvMediaQueryList::SetItemFileName(int32_t value, int32_t isId, const WCHAR* name) {
  Touch();
  void* lib = Lib();
  if (!Result() || !m_client || !GetSource() || !lib || !name) return 0;
  const int32_t index = IndexOf(value, isId);
  const int32_t id = isId ? value : GetItemId(value);
  if (index < 0 || id == -1) return 0;
  if (!GetSource()->SetFile(lib, name, id)) return 0;
  m_pending = 1;
  if (m_enabled) OnItem(m_client, Result(), index);
  return 1;
}

void PvMediaQueryList::Enable(int32_t on) {
  m_enabled = on;
  if (on && m_pending) {
    m_pending = 0;
    CMediaQueryList::OnChange(m_client, Result(), 0);
  }
}

void PvMediaQueryList::RefreshAll() {
  if (!m_pending || !m_client) return;
  const MediaLibEvent event{0, 0, kMediaReasonCurrent, kMediaLibPhaseEnd};
  m_pending = 0;  // a disabled list sets it again
  m_client->OnLibraryEvent(0, &event);
}

// ---- query sources ----------------------------------------------------------------------

#include <cstdlib>

#include "media/mediaquery.h"

namespace {
typedef int32_t (*GetItemValueFn)(void*, int32_t, int32_t, uint32_t, void*, int32_t*);
typedef int32_t (*SetItemValueFn)(void*, int32_t, int32_t, uint32_t, const void*, int32_t);
typedef int32_t (*DeleteListItemFn)(void*, int32_t, int32_t);
typedef int32_t (*GetMediaValueFn)(void*, int32_t, uint32_t, void*, int32_t*);
typedef int32_t (*SetMediaValueFn)(void*, int32_t, uint32_t, const void*, int32_t);
typedef int32_t (*DeleteMediaFn)(void*, int32_t);
constexpr int32_t kEntryDeleteMedia = 28, kEntrySetMediaValue = 29, kEntryGetMediaValue = 30;
constexpr int32_t kEntryDeleteListItem = 32, kEntrySetItemValue = 34, kEntryGetItemValue = 35;
constexpr uint32_t kPropFilePath = 0xDC07;
}  // namespace

PhotoDateQuerySource::PhotoDateQuerySource(void*, int32_t depth, int32_t typeMask, int32_t fromYear,
                                           int32_t toYear, int32_t fromMonth, int32_t toMonth,
                                           int32_t fromDay, int32_t toDay)
    : m_depth(depth),
      m_typeMask(typeMask),
      m_from{fromYear, fromMonth, fromDay},
      m_to{toYear, toMonth, toDay} {}

PhotoDateQuerySource::~PhotoDateQuerySource() { std::free(m_spec); }

const uint32_t* PhotoDateQuerySource::BuildQuery() {
  if (!m_spec) {
    auto* q = static_cast<MediaQuerySpec*>(std::calloc(1, sizeof(MediaQuerySpec)));
    if (!q) return nullptr;
    q->size = MediaQuerySpecSize(kQueryDateGroups);
    q->typeMask = m_typeMask;
    q->queryType = kQueryDateGroups;
    q->fromYear = m_from[0], q->fromMonth = m_from[1], q->fromDay = m_from[2];
    q->toYear = m_to[0], q->toMonth = m_to[1], q->toDay = m_to[2];
    q->sortCode = 2;
    q->tail.date.depth = m_depth;
    m_spec = q;
  }
  return static_cast<const uint32_t*>(m_spec);
}

int32_t PhotoDateQuerySource::GetValue(void* lib, int32_t id, uint32_t property, void* buffer,
                                       int32_t size) {
  if (!lib || !m_spec) return 0;
  int32_t n = size;
  return SysCompEntry<GetItemValueFn>(lib, kEntryGetItemValue)(lib, kQueryDateGroups, id, property,
                                                               buffer, &n) == 0;
}

int32_t PhotoDateQuerySource::SetValue(void* lib, int32_t id, uint32_t property, const void* value,
                                       int32_t size) {
  if (!lib || !m_spec) return 0;
  return SysCompEntry<SetItemValueFn>(lib, kEntrySetItemValue)(lib, kQueryDateGroups, id, property,
                                                               value, size) == 0;
}

int32_t PhotoDateQuerySource::RemoveItem(void* lib, int32_t id) {
  if (!lib || !m_spec) return 0;
  return SysCompEntry<DeleteListItemFn>(lib, kEntryDeleteListItem)(lib, kQueryDateGroups, id) == 0;
}

MediaRecordQuerySource::MediaRecordQuerySource(void* parent, int32_t typeMask, int32_t queryType,
                                               int32_t, const int32_t from[3], const int32_t to[3],
                                               int32_t sortCode) {
  auto* q = static_cast<MediaQuerySpec*>(std::calloc(1, sizeof(MediaQuerySpec)));
  if (!q) return;
  q->parent = parent;
  q->size = MediaQuerySpecSize(queryType);
  q->typeMask = typeMask;
  q->queryType = queryType;
  if (from) q->fromYear = from[0], q->fromMonth = from[1], q->fromDay = from[2];
  if (to) q->toYear = to[0], q->toMonth = to[1], q->toDay = to[2];
  q->sortCode = sortCode;
  m_spec = q;
}

MediaRecordQuerySource::~MediaRecordQuerySource() { std::free(m_spec); }

void MediaRecordQuerySource::SetSortCode(int32_t code) {
  if (m_spec) static_cast<MediaQuerySpec*>(m_spec)->sortCode = code;
}

int32_t MediaRecordQuerySource::SortCode() const {
  return m_spec ? static_cast<const MediaQuerySpec*>(m_spec)->sortCode : 0;
}

const uint32_t* MediaRecordQuerySource::BuildQuery() {
  return static_cast<const uint32_t*>(m_spec);
}

int32_t MediaRecordQuerySource::GetValue(void* lib, int32_t id, uint32_t property, void* buffer,
                                         int32_t size) {
  if (!lib) return 0;
  int32_t n = size;
  return SysCompEntry<GetMediaValueFn>(lib, kEntryGetMediaValue)(lib, id, property, buffer, &n) ==
         0;
}

int32_t MediaRecordQuerySource::RemoveItem(void* lib, int32_t id) {
  return lib && SysCompEntry<DeleteMediaFn>(lib, kEntryDeleteMedia)(lib, id) == 0;
}

int32_t MediaRecordQuerySource::SetFile(void* lib, const WCHAR* name, int32_t id) {
  if (!lib || !name || id <= 0) return 0;
  const int32_t bytes = int32_t((SysWcsLen(name) + 1) * sizeof(WCHAR));
  auto set = SysCompEntry<SetMediaValueFn>(lib, kEntrySetMediaValue);
  // A record that does not take the path has not followed the file: the
  // rename reports it, so the file goes back to its old name.
  if (set(lib, id, kPropFilePath, name, bytes) != 0) return 0;
  WCHAR title[260] = {};
  const WCHAR* slash = SysWcsRChr(name, u'\\');
  SysWcsNCopy(title, slash ? slash + 1 : name, 259);
  if (WCHAR* dot = SysWcsRChr(title, u'.')) *dot = 0;
  set(lib, id, kPropDisplayName, title, 520);
  return 1;
}
