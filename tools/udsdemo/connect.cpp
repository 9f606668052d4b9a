// The device's remote API object, kept apart from the store's sources: the
// link and the store each have a stream class of the same name.
#include "remote/remoteapi.h"

void* UdsDemoConnect() {
  ovnCRemoteAPI* api = ovnCRemoteAPIFx::Create();
  if (!api) return nullptr;
  api->Upcount();
  const DWORD start = GetTickCount();
  HRESULT hr = E_FAIL;
  // The device may still be starting: try for ten seconds at most.
  while (hr != S_OK && GetTickCount() - start < 10000) hr = api->Connect();
  if (hr != S_OK) {
    api->Downcount();
    return nullptr;
  }
  return api;
}

void UdsDemoDisconnect(void* p) {
  auto* api = static_cast<ovnCRemoteAPI*>(p);
  if (!api) return;
  api->Disconnect();
  api->Downcount();
}
