// The camera's view of the pixel format table: the media suite's
// PixFmtDescribe, with the planar YUV ids reported as the camera's own
// planar kinds (15 -> 772 4:2:0, 19 -> 773 chroma halved vertically,
// 20 -> 774 4:2:2, 21 -> 775 4:4:4; Y, U, V planes of one byte a sample).
#pragma once

#include <cstdint>

#include "media/pixfmt.h"

namespace camimg {

// As ::PixFmtDescribe (0, 2 null record, 3 unknown id), the YUV ids mapped.
int32_t PixFmtDescribe(uint32_t id, PixFmtInfo* info);
// Maps the record's YUV id in place; 1 for those ids and for 772-775
// already mapped, 0 for any other record (left alone) or a null one.
int32_t PixFmtYuvKind(PixFmtInfo* info);

}  // namespace camimg
