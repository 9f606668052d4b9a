#include "kx/places/layernames.h"

#include <cstring>

#include "ce/bytes.h"
#include "kx/decoders/linedecoders.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/maps/featurequery.h"

bool kxCLayerObjectNames::ReadObjectName(int16_t layerId, uint32_t object, int16_t part,
                                         char* buffer, int32_t length) {
  (void)part;
  if (!buffer || length <= 0) return false;
  buffer[0] = 0;
  kxCLayerCursor* cursor = m_table ? m_table->FindLayerById(m_map, layerId) : nullptr;
  if (!cursor) return false;
  const kxObjectRef ref{m_map, layerId, (object >> 16) & 0x7FFFu, object & 0xFFFFu};
  const uint8_t* record = cursor->GetRecord(ref.block, ref.record);
  if (!record) return false;
  kxCRecordDecoder* decoder = cursor->GetDecoder(ref, record);
  if (!decoder) return false;
  // A line's own label text, else its name by reference.
  // The tail is only read (and cleared) for label codes from 249 on, so a
  // line without one would show the tail of the line decoded before it.
  if (decoder->recordType == 13 && ce::get_le16(record) > 20 && record[20] >= 251) {
    const auto* line = static_cast<const kxCLineDecoder*>(decoder);
    if (line->tail.textPresent && line->tail.textLength > 0) {
      const int32_t n = line->tail.textLength < length ? line->tail.textLength : length - 1;
      std::memcpy(buffer, line->tail.text, static_cast<size_t>(n));
      buffer[n] = 0;
      return true;
    }
  }
  if (kxObjectName(decoder, nullptr, m_names, buffer, length, false, m_names == nullptr) == 1)
    return buffer[0] != 0;
  buffer[0] = 0;
  return false;
}
