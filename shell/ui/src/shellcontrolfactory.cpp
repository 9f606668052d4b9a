#include "shell/shellcontrolfactory.h"

#include <map>

#include "ce/bytes.h"
#include "peg/pegresource.h"
#include "ui/guiengine.h"
#include "ui/layoutreader.h"

namespace {

// The shell's control classes: 5 main screen, 21 memory menu, 24 and 25
// memory screens, 26 USB mode, 27 about, 29 text entry, 30 volume and
// brightness, 35 PC connection, 40 timer options, 45 diagnostics, 49 video
// test, 51 audio test, 56 message box, 57 shutdown countdown, 58 keypad
// test, 59 copyright, 60 owner, 61 version, 62 text input, 63 connection
// detected.
constexpr uint16_t kListed[] = {5,  21, 24, 25, 26, 27, 29, 30, 35, 40, 45,
                                49, 51, 56, 57, 58, 59, 60, 61, 62, 63};

std::map<uint16_t, ShellControlMaker>& Joined() {
  static auto* joined = new std::map<uint16_t, ShellControlMaker>;
  return *joined;
}

// Kit font 33, which the main screen's making registers: the kit's own
// default face.
void RegisterFactoryFont() {
  const PegFontEntry fonts[] = {{PegDefaultFont(), kShellFactoryFont, 0}, {nullptr, 0, 0}};
  PegResourceRecord r;
  r.fonts = fonts;
  PegInstallResources(r);
}

}  // namespace

ShellControlFactory* ShellControlFactory::Instance() {
  static auto* factory = new ShellControlFactory;
  return factory;
}

bool ShellControlFactory::IsListedClass(uint16_t classId) {
  for (uint16_t c : kListed)
    if (c == classId) return true;
  return false;
}

bool ShellControlFactory::JoinClass(uint16_t classId, ShellControlMaker maker) {
  if (!IsListedClass(classId)) return false;
  Joined()[classId] = maker;
  return true;
}

bool ShellControlFactory::Create(PegThing* parent, const LayoutRecordBuffer& record,
                                 ovnCNamedObjectMap* context) {
  if (!parent) return true;
  const uint8_t* body = record.data() + 4;
  ShellControlArgs a{};
  a.classId = ce::get_le16(body + 8);
  a.id = ce::get_le16(body + 10);
  a.rect = PegRect{
      static_cast<int16_t>(ce::get_le16(body)), static_cast<int16_t>(ce::get_le16(body + 2)),
      static_cast<int16_t>(ce::get_le16(body + 4)), static_cast<int16_t>(ce::get_le16(body + 6))};
  a.extra = ce::get_le32(body + 12);
  CGuiEngine* engine = CGuiEngine::Instance();
  LayoutReader* reader = engine ? engine->GetLayoutReader() : nullptr;
  a.children = reader ? reader->List(ce::get_le32(body + 16)) : nullptr;
  a.context = context;
  auto it = Joined().find(a.classId);
  if (it == Joined().end() || !it->second) return false;
  if (a.classId == kShellMainScreenClass) RegisterFactoryFont();
  CBaseControl* control = it->second(a);
  if (!control) return false;
  LayoutAddChild(parent, control);
  if (control->Initialize()) return true;
  parent->Remove(control, true);
  delete control;
  return false;
}
