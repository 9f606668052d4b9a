// A view library's stand-in for the shared-list tests: it asks the host's
// binding for the three shared lists, as the music and audiobook views do
// first, and is unloaded afterwards while the lists stay with the binding.
#include <cstdint>

#include "media/playerbinding.h"

extern "C" __attribute__((visibility("default"))) int32_t AskSharedLists(PlayerBinding* binding) {
  int32_t made = 0;
  for (CMediaQueryList* list :
       {binding->GetQueryList1(), binding->GetQueryList2(), binding->GetQueryList3()})
    made += list != nullptr;
  return made;
}
