// The media library client's listeners and throttle, and the query sources.
#include "media/medialibclient.h"

#include <cstdlib>
#include <cstring>

#include "ce/wstr.h"

namespace {

// Fans the media library's events out to registered listeners, holding repeated change notices to
// a falling rate, and wraps library entries so that success reads as 1 and failure as 0.
// OnLibraryEvent shows an incoming event to the listeners at once, then decides from the tick and
// count kept in the client whether it goes on to NotifyChange or NotifyItem. The query sources
// turn their construction words into one cached query record and reach stored values through the
// same helpers; the kind source picks between media records and list items by Kind().
constexpr int32_t kListItemKind = 12;
// Counted in bytes: 520 bytes hold 260 two-byte characters, terminator included.
constexpr int32_t kNameBytes = 520;
constexpr uint32_t kSelectorFirstOnly = 0xFF11;
constexpr uint32_t kSelectorFolders = 0xFF07;
constexpr uint32_t kSelectorRecent = 0xFF08;

template <class Fn>
Fn lib_entry(void* library, int32_t n) {
  return SysCompEntry<Fn>(library, n);
}

bool ok(int32_t status) { return status == 0; }

// The record entries every caller here uses, answering 1 on success.
int32_t get_media_value(void* lib, int32_t id, uint32_t property, void* buffer, int32_t size) {
  // The size goes in through a local copy, so a length written back by the library is dropped.
  // Callers check `lib` for null first.
  int32_t inOut = size;
  return ok(lib_entry<MediaLibGetMediaValueFn>(lib, kMediaLibGetMediaValue)(lib, id, property,
                                                                            buffer, &inOut))
             ? 1
             : 0;
}

int32_t set_media_value(void* lib, int32_t id, uint32_t property, const void* value, int32_t size) {
  return ok(lib_entry<MediaLibSetMediaValueFn>(lib, kMediaLibSetMediaValue)(lib, id, property,
                                                                            value, size))
             ? 1
             : 0;
}

int32_t delete_media(void* lib, int32_t id) {
  return ok(lib_entry<MediaLibDeleteMediaFn>(lib, kMediaLibDeleteMedia)(lib, id)) ? 1 : 0;
}

}  // namespace

// ---- CMediaLibClient --------------------------------------------------------------

CMediaLibClient::CMediaLibClient(void* library)
    : m_library(library), m_listeners(nullptr), m_lastForwardTick(SysGetTickCount()) {}

int32_t CMediaLibClient::AddListener(IMediaLibListener* listener) {
  const int32_t at = m_listeners.Find(listener);
  // A second registration returns the existing position, so a listener is told of an event once.
  return at >= 0 ? at : m_listeners.Add(listener);
}

void CMediaLibClient::RemoveListener(IMediaLibListener* listener) {
  const int32_t at = m_listeners.Find(listener);
  if (at >= 0) m_listeners.RemoveAt(at, 1);
}

void CMediaLibClient::NotifyChange(intptr_t source, int32_t reason) {
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IMediaLibListener*>(m_listeners.GetAt(i))->OnChange(this, source, reason);
}

void CMediaLibClient::NotifyItem(intptr_t first, int32_t second) {
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IMediaLibListener*>(m_listeners.GetAt(i))->OnItem(this, first, second);
}

int32_t CMediaLibClient::OnLibraryEvent(int32_t argument, const MediaLibEvent* event) {
  if (!event) return 0;
  // This comes before the phase and throttle checks, so listeners also see the events that are not
  // forwarded.
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IMediaLibListener*>(m_listeners.GetAt(i))->OnRecord(this, argument, event);
  const uint32_t now = SysGetTickCount();
  // From tick 0xFFFFFF00 to 0x00000100 the unsigned difference is 0x200, or 512 ms.
  const uint32_t elapsed = now - m_lastForwardTick;  // wraps with the tick count
  // A start opens a new round without being forwarded itself; the first notice is due 500 ms
  // later.
  if (event->phase == kMediaLibPhaseStart) {
    m_lastForwardTick = now;
    m_forwarded = 0;
    return 0;
  }
  // An end skips the throttle, however recently something was forwarded.
  if (event->phase == kMediaLibPhaseEnd) {
    m_lastForwardTick = now;
    m_forwarded = 0;
  } else {
    // The wait grows with the count: 500 ms for the first notice, 1000 for the second, 5000 for
    // the third to fifth, then nothing until a start or end resets it. After a start at 0, events
    // at 600, 1700 and 7000 go out, but one at 800 is held back because only 200 ms have passed.
    const bool due = (elapsed >= 500 && m_forwarded < 1) || (elapsed >= 1000 && m_forwarded < 2) ||
                     (elapsed >= 5000 && m_forwarded < 5);
    if (!due) return 0;
    // The turn is spent before the reason is looked at, so an event whose reason forwards nothing
    // still delays the next one.
    m_lastForwardTick = now;
    ++m_forwarded;
  }
  switch (event->reason) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 1000: NotifyChange(event->source, event->reason); break;
    case 5: NotifyItem(event->source, event->second); break;
    default: break;
  }
  return 0;
}

int32_t CMediaLibClient::GetObjectProperty(int32_t id, uint32_t property, void* buffer,
                                           int32_t size) {
  return m_library ? get_media_value(m_library, id, property, buffer, size) : 0;
}

int32_t CMediaLibClient::RemoveObject(int32_t id) {
  return m_library ? delete_media(m_library, id) : 0;
}

int32_t CMediaLibClient::GetMediaCounts(uint32_t counts[kMediaCountWords]) {
  if (!m_library || !counts) return 0;
  return ok(lib_entry<MediaLibGetMediaCountsFn>(m_library, kMediaLibGetMediaCounts)(m_library,
                                                                                    counts))
             ? 1
             : 0;
}

// ---- query sources ------------------------------------------------------------------

CMediaQuerySource::~CMediaQuerySource() { std::free(m_query); }

int32_t CMediaQuerySource::SetFile(void*, const WCHAR*, int32_t) { return 0; }

uint32_t* CMediaQuerySource::NewQuery() {
  // calloc leaves the words that are not filled in at zero, and pairs with the free in the
  // destructor.
  auto* q = static_cast<uint32_t*>(std::calloc(kMediaQueryWords, sizeof(uint32_t)));
  if (!q) return nullptr;
  q[0] = m_words[2];
  // The record carries its own size in bytes: 33 words make 132.
  q[1] = kMediaQueryWords * sizeof(uint32_t);
  q[2] = m_words[3];
  q[3] = m_words[4];
  q[16] = m_words[12];
  return q;
}

CMediaFileQuerySource::CMediaFileQuerySource(uint32_t w2, uint32_t w4, uint32_t selector,
                                             uint32_t w12)
    : m_selector(selector) {
  m_words[2] = w2;
  m_words[3] = 2;
  m_words[4] = w4;
  m_words[12] = w12;
}

const uint32_t* CMediaFileQuerySource::BuildQuery() {
  // The record is built once and belongs to the source, so the returned pointer dies with it. A
  // failed allocation is not remembered, and a later call tries again.
  if (m_query) return m_query;
  uint32_t* q = NewQuery();
  if (!q) return nullptr;
  // The selector becomes three flags: kSelectorFolders gives 2, 1, 0 in q[21], q[22] and q[27],
  // and a selector matching none of the three constants gives 2, 0, 0.
  q[21] = m_selector == kSelectorFirstOnly ? 1 : 2;
  q[22] = m_selector == kSelectorFolders ? 1 : 0;
  q[27] = m_selector == kSelectorRecent ? 1 : 0;
  m_query = q;
  return q;
}

int32_t CMediaFileQuerySource::GetValue(void* lib, int32_t id, uint32_t property, void* buffer,
                                        int32_t size) {
  // Reading needs an earlier BuildQuery that succeeded; SetValue and RemoveItem do not.
  return lib && m_query ? get_media_value(lib, id, property, buffer, size) : 0;
}

int32_t CMediaFileQuerySource::SetValue(void* lib, int32_t id, uint32_t property, const void* value,
                                        int32_t size) {
  return lib ? set_media_value(lib, id, property, value, size) : 0;
}

int32_t CMediaFileQuerySource::AddItem(void*, const WCHAR*, int32_t*) { return 0; }

int32_t CMediaFileQuerySource::RemoveItem(void* lib, int32_t id) {
  return lib ? delete_media(lib, id) : 0;
}

int32_t CMediaFileQuerySource::SetFile(void* lib, const WCHAR* path, int32_t id) {
  if (!lib || !path || id <= 0) return 0;
  // The terminator is counted: "Song.mp3" has 8 characters, so (8 + 1) * 2 = 18 bytes.
  const int32_t pathBytes = static_cast<int32_t>((ce_wcslen(path) + 1) * sizeof(WCHAR));
  if (!set_media_value(lib, id, kMediaPropFilePath, path, pathBytes)) return 1;
  WCHAR name[kNameBytes / sizeof(WCHAR)] = {};
  const WCHAR* slash = ce_wcsrchr(path, u'\\');
  // At most 259 characters go into a zeroed buffer of 260, so a name that is cut stays terminated.
  ce_wcsncpy(name, slash ? slash + 1 : path, kNameBytes / sizeof(WCHAR) - 1);
  // Only the last dot cuts, so "Best.Of.Song.mp3" becomes "Best.Of.Song". The search runs on the
  // copied name, which keeps dots in folder names out of it.
  if (WCHAR* dot = ce_wcsrchr(name, u'.')) *dot = 0;
  set_media_value(lib, id, kMediaPropName, name, kNameBytes);
  return 1;
}

CMediaKindQuerySource::CMediaKindQuerySource(const uint32_t words[11], uint32_t selector)
    : m_selector(selector) {
  // The words land in m_words[2] to m_words[12], so words[0] becomes m_words[2], which NewQuery
  // puts in q[0].
  for (int32_t i = 0; i < 11; ++i) m_words[2 + i] = words[i];
}

const uint32_t* CMediaKindQuerySource::BuildQuery() {
  if (m_query) return m_query;
  uint32_t* q = NewQuery();
  if (!q) return nullptr;
  q[4] = m_words[6];
  q[5] = m_words[8];
  q[6] = m_words[10];
  q[10] = m_words[7];
  q[11] = m_words[9];
  q[12] = m_words[11];
  m_query = q;
  return q;
}

int32_t CMediaKindQuerySource::GetValue(void* lib, int32_t id, uint32_t property, void* buffer,
                                        int32_t size) {
  if (!lib) return 0;
  // Kind 1 uses the media record entries; another kind is passed along with the id to the item
  // entries.
  if (Kind() == 1) return get_media_value(lib, id, property, buffer, size);
  int32_t inOut = size;
  return ok(lib_entry<MediaLibGetItemValueFn>(lib, kMediaLibGetItemValue)(lib, Kind(), id, property,
                                                                          buffer, &inOut))
             ? 1
             : 0;
}

int32_t CMediaKindQuerySource::SetValue(void* lib, int32_t id, uint32_t property, const void* value,
                                        int32_t size) {
  if (!lib) return 0;
  if (Kind() == 1) return set_media_value(lib, id, property, value, size);
  return ok(lib_entry<MediaLibSetItemValueFn>(lib, kMediaLibSetItemValue)(lib, Kind(), id, property,
                                                                          value, size))
             ? 1
             : 0;
}

int32_t CMediaKindQuerySource::AddItem(void* lib, const WCHAR* path, int32_t* value) {
  if (!lib) return 0;
  // For kind 1 `path` is a file to add; otherwise the same argument is the text of a list item.
  if (Kind() == 1)
    return ok(lib_entry<MediaLibAddMediaFileFn>(lib, kMediaLibAddMediaFile)(lib, path, 1, value))
               ? 1
               : 0;
  return ok(lib_entry<MediaLibAddListItemFn>(lib, kMediaLibAddListItem)(lib, kListItemKind, path,
                                                                        value))
             ? 1
             : 0;
}

int32_t CMediaKindQuerySource::RemoveItem(void* lib, int32_t id) {
  if (!lib) return 0;
  if (Kind() == 1) return delete_media(lib, id);
  return ok(lib_entry<MediaLibDeleteListItemFn>(lib, kMediaLibDeleteListItem)(lib, kListItemKind,
                                                                              id))
             ? 1
             : 0;
}
