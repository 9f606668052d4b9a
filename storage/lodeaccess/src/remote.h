// The remote back end: volumes mounted through a remote context run every
// call on the device's own storage provider over the PC link. PC build only.
#pragma once

#include "frame.h"

class ovnCRemoteAPI;

class ovnCRdaContext : public ovnCUdaContext {
 public:
  // Makes api the process-wide remote API (one count); connected says
  // whether its link is open already.
  ovnCRdaContext(ovnCRemoteAPI* api, bool connected);
  ~ovnCRdaContext() override;
  bool BindBackend(int flags) override;
  UdaBackendTable* GetBackendTable() override { return &m_table; }
  bool IsRemote() override { return true; }
  bool IsConnected() override { return m_bConnected; }
  bool Disconnect() override;
  void SetConnected(bool c) { m_bConnected = c; }

 private:
  UdaBackendTable m_table;
  bool m_bConnected;
};

namespace lodeaccess {
// The process-wide remote API, or null.
ovnCRemoteAPI* RemoteApi();
// Device handles cross as 32-bit ids; -1 for none.
inline DWORD DeviceId(HANDLE h) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(h)); }
inline HANDLE FromDeviceId(DWORD id) {
  return id == 0xFFFFFFFFu ? INVALID_HANDLE_VALUE
                           : reinterpret_cast<HANDLE>(static_cast<uintptr_t>(id));
}
// The device's volume ids are told apart from this process's own (both
// back ends number their volumes from the same start) by a mark in Data2.
constexpr DWORD kRemoteGuidMark = 0x544D4552u;
inline CEGUID MarkRemote(const CEGUID& g) {
  CEGUID r = g;
  r.Data2 ^= kRemoteGuidMark;
  return r;
}
}  // namespace lodeaccess
