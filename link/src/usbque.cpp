#include "link/usbque.h"

#include <ce/bytes.h>
#include <ce/msxml.h>
#include <ce/serial.h>
#include <ce/utf.h>

#include <cstring>
#include <cwctype>

namespace {

bool EqualsNoCase(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// A model is four hexadecimal digits (or "0000"): anything else could not
// stand inside the quoted predicate.
bool ValidModel(const std::u16string& m) {
  if (m.size() != 4) return false;
  for (char16_t c : m)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
      return false;
  return true;
}

// A module name is one file name; a module path stays inside the program
// folder (no "..", no drive, no leading separator).
bool ValidName(const std::u16string& n) {
  return !n.empty() && n.size() <= ovnCRlxSettings::kNameUnits && n != u"." && n != u".." &&
         n.find_first_of(u"\\/:") == std::u16string::npos;
}

bool ValidSubPath(const std::u16string& p) {
  if (p.size() > ovnCRlxSettings::kNameUnits || p.find(u':') != std::u16string::npos) return false;
  if (!p.empty() && (p[0] == u'\\' || p[0] == u'/')) return false;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = p.size();
    if (p.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::u16string Join(const std::u16string& folder, const std::u16string& path,
                    const std::u16string& name) {
  std::u16string out = folder + path;
  if (!out.empty() && out.back() != u'\\') out += u'\\';
  return out + name;
}

}  // namespace

bool ovnCRlxSettings::FirstModule(ovnSRlxModule& out) {
  m_Cursor = 0;
  return NextModule(out);
}

bool ovnCRlxSettings::NextModule(ovnSRlxModule& out) {
  if (m_Cursor >= m_Modules.size()) return false;
  out = m_Modules[m_Cursor++];
  return true;
}

ovnCUsbQueProtocol::ovnCUsbQueProtocol(const char* model) : m_Reply(linkwire::upp::kMessageMax) {
  m_Model = model && *model ? ce::from_utf8(std::string(model).substr(0, 4)) : u"0000";
}

ovnCUsbQueProtocol::~ovnCUsbQueProtocol() {
  if (m_bStarted && m_dwHandle) {
    ovnCUppRemote remote(m_Channel, m_dwHandle, m_Reply.data(), linkwire::upp::kMessageMax,
                         kReplyWaitMs);
    for (const auto& v : m_Launched) remote.EndRemoteProcess(v[0], v[2]);
  }
  m_Launched.clear();
  m_Channel.Stop();
  if (m_pData) m_pData->Release();
}

bool ovnCUsbQueProtocol::ReadSettings(ovnCRlxSettings& s, const std::u16string& model,
                                      const std::u16string& folder) {
  if (!ValidModel(model)) return false;
  ce::XmlDocument doc;
  if (!doc.Load((folder + u"RlxSettings.xml").c_str())) return false;
  ce::XmlNode* root = doc.Document();
  ce::XmlNode* id = root->SelectSingleNode(u"devices/device/device-id/id[@model='" + model + u"']");
  if (!id) id = root->SelectSingleNode(u"devices/device/device-id/id[@model='0000']");
  if (!id) return false;
  s.m_Model = model;
  if (id->HasText()) {
    s.m_DeviceId = id->Text();
    if (s.m_DeviceId.size() > ovnCRlxSettings::kDeviceIdUnits) return false;
  }
  ce::XmlNode* device = id->Parent() ? id->Parent()->Parent() : nullptr;
  if (!device || device->Name() != u"device") return false;
  ce::XmlNode* ext = device->SelectSingleNode(u"uppExtention");
  if (!ext) return false;
  const std::u16string* iid = ext->Attribute(u"ID");
  if (!iid || IIDFromString(iid->c_str(), &s.m_Extension) != S_OK) return false;
  if (ce::XmlNode* m = ext->SelectSingleNode(u"module")) {
    const std::u16string* path = m->Attribute(u"path");
    const std::u16string* name = m->Attribute(u"name");
    if (path && name) {
      if (!ValidSubPath(*path) || !ValidName(*name)) return false;
      s.m_ExtensionPath = Join(folder, *path, *name);
      if (s.m_ExtensionPath.size() > ovnCRlxSettings::kPathUnits) return false;
    }
  }
  if (ce::XmlNode* q = ext->SelectSingleNode(u"inQueue")) s.m_InQueue = q->Text();
  if (ce::XmlNode* q = ext->SelectSingleNode(u"outQueue")) s.m_OutQueue = q->Text();
  if (ce::XmlNode* q = ext->SelectSingleNode(u"maxPacketSize")) {
    const std::string text = ce::to_utf8(q->Text());
    char* end = nullptr;
    const uint64_t v = std::strtoull(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == 0 && v > 0 && v <= 0xFFFFFFFFull)
      s.m_dwMaxPacket = static_cast<DWORD>(v);
  }
  s.m_Modules.clear();
  for (ce::XmlNode* m : device->SelectNodes(u"module")) {
    ovnSRlxModule rec;
    const std::u16string* path = m->Attribute(u"path");
    const std::u16string* name = m->Attribute(u"name");
    if (!path || !name || !ValidSubPath(*path) || !ValidName(*name)) return false;
    rec.path = *path;
    rec.name = *name;
    const std::u16string* launch = m->Attribute(u"isLaunch");
    rec.launch = launch && EqualsNoCase(*launch, u"true");
    if (rec.launch) {
      if (const std::u16string* cmd = m->Attribute(u"commandLine")) rec.commandLine = *cmd;
      if (rec.commandLine.size() > ovnCRlxSettings::kPathUnits) return false;
    }
    s.m_Modules.push_back(std::move(rec));
  }
  ovnSRlxModule first;
  s.FirstModule(first);
  s.FirstModule(first);  // the cursor stands at the first record
  return true;
}

bool ovnCUsbQueProtocol::Connect(ovnCUppPort* port) {
  if (!port) return false;
  if (!ReadSettings(m_Settings, m_Model, m_Folder)) return false;
  if (!m_Channel.Start(port)) return false;
  m_bStarted = true;

  auto* open = new ovnCUppOpen(m_Settings.m_Extension);
  open->AddRef();
  if (!m_Channel.Submit(open)) {
    open->Release();
    return false;
  }
  WaitForSingleObject(open->m_hDone, INFINITE);
  ovnCUppOpen* answer = open;
  if (open->m_dwStatus == ERROR_SERVICE_NOT_FOUND && open->m_dwResult == ERROR_SERVICE_NOT_FOUND) {
    auto* install = new ovnCUppInstall(m_Settings.m_Extension);
    install->AddRef();
    if (m_Settings.m_ExtensionPath.empty() ||
        !install->LoadImage(m_Settings.m_ExtensionPath.c_str()) || !m_Channel.Submit(install)) {
      install->Release();
      open->Release();
      return false;
    }
    WaitForSingleObject(install->m_hDone, INFINITE);
    answer = install;
    open->Release();
    open = nullptr;
  }
  const bool ok = answer->m_dwStatus == 0 && answer->m_dwResult == 0;
  m_dwHandle = answer->m_dwHandle;
  answer->Release();
  if (!ok) {
    m_dwHandle = 0;
    return false;
  }
  m_pData = new ovnCUppExecute(m_dwHandle);
  m_pData->AddRef();
  ovnCUppRemote remote(m_Channel, m_dwHandle, m_Reply.data(), linkwire::upp::kMessageMax);
  if (!CopyModules(remote)) return false;
  return LaunchModules(remote);
}

bool ovnCUsbQueProtocol::CopyModules(ovnCUppRemote& remote) {
  std::vector<uint8_t> piece(kCopyPiece);
  for (const ovnSRlxModule& m : m_Settings.m_Modules) {
    const std::u16string local = Join(m_Folder, m.path, m.name);
    const std::u16string device = u"\\" + m.name;
    const DWORD present =
        remote.OpenRemoteFile(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    if (present != static_cast<DWORD>(-1)) {
      remote.CloseRemoteFile(present);
      continue;
    }
    HANDLE f = CreateFileW(local.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    const DWORD h =
        remote.OpenRemoteFile(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    bool ok = true;
    if (h != static_cast<DWORD>(-1)) {
      for (;;) {
        DWORD got = 0;
        if (!ReadFile(f, piece.data(), kCopyPiece, &got, nullptr) || got == 0) break;
        if (!remote.WriteRemoteFile(h, piece.data(), got)) {
          ok = false;
          break;
        }
      }
      remote.CloseRemoteFile(h);
    }
    CloseHandle(f);
    if (!ok) return false;
  }
  return true;
}

bool ovnCUsbQueProtocol::LaunchModules(ovnCUppRemote& remote) {
  for (const ovnSRlxModule& m : m_Settings.m_Modules) {
    if (!m.launch) continue;
    const std::u16string device = u"\\" + m.name;
    std::array<DWORD, 4> v{};
    if (!remote.LaunchRemoteProcess(device.c_str(), m.commandLine.c_str(), 0, v.data()))
      return false;
    m_Launched.push_back(v);
  }
  return true;
}

BOOL ovnCUsbQueProtocol::Send(const void* data, DWORD length, DWORD* sent) {
  if (sent) *sent = 0;
  if (!m_pData || length > linkwire::upp::kMessageMax) return 0;
  std::vector<uint8_t> command(static_cast<size_t>(length) + 8);
  ce::put_le32(command.data(), 1);
  ce::put_le32(command.data() + 4, length);
  if (length) std::memcpy(command.data() + 8, data, length);
  m_pData->SetCommand(command.data(), length + 8);
  m_pData->SetReplyBuffer(m_Reply.data(), linkwire::upp::kMessageMax);
  // The request is reused: an earlier failure must not stand for this one.
  m_pData->m_dwStatus = m_pData->m_dwResult = 0;
  const bool ok = m_Channel.Submit(m_pData);
  m_pData->SetCommand(nullptr, 0);  // the buffer goes with this call
  if (ok && sent) *sent = length;
  return ok;
}

BOOL ovnCUsbQueProtocol::Receive(void* buffer, DWORD capacity, DWORD* length) {
  if (length) *length = 0;
  if (!m_pData) return 0;
  if (WaitForSingleObject(m_pData->m_hDone, kReplyWaitMs) != WAIT_OBJECT_0) {
    m_pData->AddRef();  // Cancel drops one reference: the protocol keeps its own
    m_Channel.Cancel(m_pData);
    return 0;
  }
  // Aborted (the device went away) or refused: no answer to hand on.
  if (m_pData->m_dwStatus != 0) {
    SetLastError(m_pData->m_dwStatus);
    return 0;
  }
  const DWORD n = m_pData->m_dwReplyLength < capacity ? m_pData->m_dwReplyLength : capacity;
  if (n) std::memcpy(buffer, m_Reply.data(), n);
  if (length) *length = n;
  return 1;
}
