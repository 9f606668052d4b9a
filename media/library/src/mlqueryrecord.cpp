#include "mlqueryrecord.h"

#include <cstring>

#include "media/sys.h"
#include "mlcore.h"
#include "mlhandle.h"

namespace {

constexpr int32_t kWordName = 17;
constexpr int32_t kWordTail = 18;
static_assert(sizeof(MediaQuerySpec::tail) == (kWordQueryWords - kWordTail) * sizeof(int32_t),
              "the longest tail fills the word record");

// A native record keeps its size at byte 8 (after the parent pointer): a
// type mask above 15 there cannot be a word record's.
bool IsWordForm(const void* record) {
  uint32_t head[3];
  std::memcpy(head, record, sizeof head);
  return head[1] == static_cast<uint32_t>(kWordQueryBytes) && head[2] < 16;
}

// A parent chain that reaches the handle being re-run would loop for ever
// when the query is built. The walk is bounded by the open results.
bool LeadsTo(const CMediaLibCore& core, const CMediaLibHandle* parent, const CMediaLibHandle* self,
             int32_t steps) {
  for (; parent && steps >= 0; --steps) {
    if (parent == self) return true;
    if (!core.IsOpen(parent)) return true;  // a closed link: refuse as well
    parent =
        parent->Query() ? static_cast<const CMediaLibHandle*>(parent->Query()->parent) : nullptr;
  }
  return parent != nullptr;
}

int32_t FromWords(const CMediaLibCore& core, const void* record, MediaQuerySpec& out) {
  int32_t w[kWordQueryWords];
  std::memcpy(w, record, sizeof w);
  if (w[kWordName] != 0) return kSysBadArg;
  out = MediaQuerySpec{};
  if (w[0] != 0) {
    CMediaLibHandle* parent = core.FindByWord(static_cast<uint32_t>(w[0]));
    if (!parent) return kSysBadArg;
    out.parent = parent;
  }
  out.typeMask = w[2];
  out.queryType = w[3];
  out.size = MediaQuerySpecSize(out.queryType);
  out.fromYear = w[4];
  out.fromMonth = w[5];
  out.fromDay = w[6];
  std::memcpy(out.reserved1, &w[7], sizeof out.reserved1);
  out.toYear = w[10];
  out.toMonth = w[11];
  out.toDay = w[12];
  std::memcpy(out.reserved2, &w[13], sizeof out.reserved2);
  out.sortCode = w[16];
  std::memcpy(&out.tail, &w[kWordTail], sizeof out.tail);
  return kSysOk;
}

}  // namespace

int32_t ReadQueryRecord(const CMediaLibCore& core, const void* record, const CMediaLibHandle* self,
                        MediaQuerySpec& converted, const MediaQuerySpec** query) {
  *query = nullptr;
  if (!record) return kSysBadArg;
  const MediaQuerySpec* use = nullptr;
  if (IsWordForm(record)) {
    if (FromWords(core, record, converted) != kSysOk) return kSysBadArg;
    use = &converted;
  } else {
    // Checked before anything past the pointer is read: a shorter 32-bit
    // record read this way has its size in the pointer's upper half.
    void* parent = nullptr;
    std::memcpy(&parent, record, sizeof parent);
    if (parent && !core.IsOpen(parent)) return kSysBadArg;
    use = static_cast<const MediaQuerySpec*>(record);
  }
  if (LeadsTo(core, static_cast<const CMediaLibHandle*>(use->parent), self, core.OpenCount()))
    return kSysBadArg;
  *query = use;
  return kSysOk;
}
