// The camera's PixFmtDescribe over the shared format table.
#include "camimg/campixfmt.h"

namespace camimg {

// Ids 15, 19, 20 and 21 are rewritten in place as 772 to 775, so a caller that needs the original
// id must restore it; a repeat call changes nothing more.
int32_t PixFmtYuvKind(PixFmtInfo* info) {
  if (!info) return 0;
  switch (info->id) {
    case 15: info->id = 772; return 1;
    case 19: info->id = 773; return 1;
    case 20: info->id = 774; return 1;
    case 21: info->id = 775; return 1;
    case 772:
    case 773:
    case 774:
    case 775: return 1;
    default: return 0;
  }
}

int32_t PixFmtDescribe(uint32_t id, PixFmtInfo* info) {
  const int32_t r = ::PixFmtDescribe(id, info);
  if (r == 0) PixFmtYuvKind(info);
  return r;
}

}  // namespace camimg
