// The link protocol of a device reached as a USB queue: connecting reads
// the settings file "RlxSettings.xml" beside the program, opens (installing
// when needed) the device extension it names, copies the listed modules to
// the device and starts those marked for launch; then each Send is one data
// request to the extension and each Receive collects its reply.
#pragma once

#include <ce/guid.h>
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "link/uppqueue.h"

struct ovnSRlxModule {
  std::u16string name;         // up to 255 units
  std::u16string path;         // up to 255 units
  std::u16string commandLine;  // up to 259 units, launched modules only
  bool launch = false;
};

class ovnCRlxSettings {
 public:
  static constexpr size_t kDeviceIdUnits = 64;
  static constexpr size_t kNameUnits = 255;
  static constexpr size_t kPathUnits = 259;

  std::u16string m_Model;
  std::u16string m_DeviceId;
  GUID m_Extension{};
  std::u16string m_ExtensionPath;
  std::u16string m_InQueue, m_OutQueue;
  DWORD m_dwMaxPacket = 65536;
  std::vector<ovnSRlxModule> m_Modules;

  bool FirstModule(ovnSRlxModule& out);
  bool NextModule(ovnSRlxModule& out);

 private:
  size_t m_Cursor = 0;
};

class ovnCUsbQueProtocol : public ovnBCProtocol {
 public:
  static constexpr DWORD kReplyWaitMs = 5000;
  static constexpr DWORD kCopyPiece = 63488;

  // The model text (up to 4 characters), "0000" when none.
  explicit ovnCUsbQueProtocol(const char* model);
  ~ovnCUsbQueProtocol() override;

  // The folder the settings and modules are read from, with a trailing
  // backslash: the running program's folder ("\\" until a caller sets it;
  // the platform has no module-path call yet).
  void SetProgramFolder(const std::u16string& folder) { m_Folder = folder; }
  // Prepares the device over the port (not owned); false at any failing
  // step.
  bool Connect(ovnCUppPort* port);
  BOOL Send(const void* data, DWORD length, DWORD* sent) override;
  BOOL Receive(void* buffer, DWORD capacity, DWORD* length) override;

  // Reads "RlxSettings.xml" from the folder for the model; true when every
  // step succeeded.
  static bool ReadSettings(ovnCRlxSettings& settings, const std::u16string& model,
                           const std::u16string& folder);

  const ovnCRlxSettings& GetSettings() const { return m_Settings; }
  DWORD GetExtensionHandle() const { return m_dwHandle; }
  const std::vector<std::array<DWORD, 4>>& GetLaunched() const { return m_Launched; }

 private:
  bool CopyModules(ovnCUppRemote& remote);
  bool LaunchModules(ovnCUppRemote& remote);

  ovnCUppChannel m_Channel;
  ovnCUppExecute* m_pData = nullptr;
  DWORD m_dwHandle = 0;
  std::u16string m_Model;
  std::u16string m_Folder = u"\\";
  ovnCRlxSettings m_Settings;
  std::vector<std::array<DWORD, 4>> m_Launched;
  std::vector<uint8_t> m_Reply;
  bool m_bStarted = false;
};
