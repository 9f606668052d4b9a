// UDSOpen: a new store, opened with the caller's parameters unchanged.
#include "ovnudsopen.h"

#include "ovnudsstatus.h"

extern "C" int32_t UDSOpen(const ovnCUDSInit* init, ovnCUDSStore** store) {
  if (!init || !store) return UDS_E_INVALIDARG;
  ovnCUDSObjectPtr<ovnCUDSStore> s(new ovnCUDSStore());
  if (!s) return UDS_E_INTERNAL;
  const int32_t status = s->Open(*init);
  if (status != 0) {
    s->Close();
    return status;
  }
  *store = s.Detach();
  return 0;
}
