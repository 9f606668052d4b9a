#include "apiholder.h"

#include "devicewait.h"
#include "remote/remoteapi.h"

namespace farhandtest {

void* ConnectRemoteApi() {
  ovnCRemoteAPI* api = ovnCRemoteAPIFx::Create();
  if (!api) return nullptr;
  api->Upcount();
  const DWORD start = GetTickCount();
  HRESULT hr = E_FAIL;
  while (hr != S_OK && GetTickCount() - start < 60000) hr = api->Connect();
  if (hr != S_OK || !WaitForDevice(api)) {
    ReleaseRemoteApi(api);
    return nullptr;
  }
  return api;
}

void ReleaseRemoteApi(void* p) {
  auto* api = static_cast<ovnCRemoteAPI*>(p);
  if (!api) return;
  api->Disconnect();
  api->Downcount();
}

}  // namespace farhandtest
