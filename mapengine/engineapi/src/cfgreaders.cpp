// List of extra configuration readers; see kx/cfgreaders.h.
#include "kx/cfgreaders.h"

#include <mutex>

#include "kx/tarray.h"

namespace {
// Guards the list in List(). It is not recursive, so code holding it must not call another member
// of kxCfgReaderList.
std::mutex g_lock;
// The function-local static is built on first use, so appending also works during static
// initialisation elsewhere.
kxTArray<kxCCfgReader*>& List() {
  static kxTArray<kxCCfgReader*> list(10);
  return list;
}
}  // namespace

// Stores the bare pointer without a duplicate check: a reader appended twice runs twice, and it
// must outlive its entry.
int32_t kxCfgReaderList::Append(kxCCfgReader* reader) {
  if (reader == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_lock);
  return List().Add(reader) ? 1 : 0;
}

bool kxCfgReaderList::Contains(const kxCCfgReader* reader) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (int32_t i = 0; i < List().GetCount(); ++i) {
    if (List()[i] == reader) return true;
  }
  return false;
}

int32_t kxCfgReaderList::GetCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return List().GetCount();
}

kxCCfgReader* kxCfgReaderList::GetAt(int32_t index) {
  std::lock_guard<std::mutex> lock(g_lock);
  return index >= 0 && index < List().GetCount() ? List()[index] : nullptr;
}

int32_t kxCfgReaderList::RunAll(const char* text, int32_t mapCount) {
  // Copy the list so a reader may append (or the list change) during the run.
  kxTArray<kxCCfgReader*> copy(10);
  {
    // Held only while copying. Read then runs unlocked and may call Append; a reader added that
    // way first runs in the next RunAll.
    std::lock_guard<std::mutex> lock(g_lock);
    copy.Assign(List());
  }
  for (int32_t i = 0; i < copy.GetCount(); ++i) {
    if (copy[i]->Read(text, mapCount) == 0) return 0;
  }
  return 1;
}

void kxCfgReaderList::Clear() {
  std::lock_guard<std::mutex> lock(g_lock);
  List().Clear();
}
