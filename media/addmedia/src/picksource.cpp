// The add-media screens' media queries.
#include "addmedia/picksource.h"

#include <cstdlib>
#include <memory>

#include "media/medialib.h"
#include "media/uichecklist.h"

PickQuerySource::PickQuerySource(int32_t kinds, int32_t sortCode, bool recordingsOnly) {
  m_spec = static_cast<MediaQuerySpec*>(std::calloc(1, sizeof(MediaQuerySpec)));
  if (!m_spec) return;
  m_spec->size = MediaQuerySpecSize(kQueryMedia);
  m_spec->typeMask = kinds;
  m_spec->queryType = kQueryMedia;
  m_spec->sortCode = sortCode;
  m_spec->tail.media.source = recordingsOnly ? 1 : 0;
}

PickQuerySource::~PickQuerySource() { std::free(m_spec); }

const uint32_t* PickQuerySource::BuildQuery() { return reinterpret_cast<const uint32_t*>(m_spec); }

void PickQuerySource::SetSortOrder(int32_t sortCode) {
  if (m_spec) m_spec->sortCode = sortCode;
}

int32_t PickQuerySource::GetValue(void* lib, int32_t id, uint32_t property, void* buffer,
                                  int32_t size) {
  if (!lib || !buffer) return 0;
  int32_t n = size;
  return SysCompEntry<MediaLibGetMediaValueFn>(lib, kMediaLibGetMediaValue)(lib, id, property,
                                                                            buffer, &n) == 0;
}

int32_t PickQuerySource::SetValue(void* lib, int32_t id, uint32_t property, const void* value,
                                  int32_t size) {
  if (!lib || !value) return 0;
  return SysCompEntry<MediaLibSetMediaValueFn>(lib, kMediaLibSetMediaValue)(lib, id, property,
                                                                            value, size) == 0;
}

int32_t PickQuerySource::RemoveItem(void* lib, int32_t id) {
  return lib && SysCompEntry<MediaLibDeleteMediaFn>(lib, kMediaLibDeleteMedia)(lib, id) == 0;
}

int32_t CountPickItems(CMediaLibClient* client, PickQuerySource* source) {
  std::unique_ptr<PickQuerySource> owned(source);
  if (!client || !source) return -1;
  CMediaQueryList list(client, source);
  if (!list.Open()) return -1;
  return list.GetCount();
}
