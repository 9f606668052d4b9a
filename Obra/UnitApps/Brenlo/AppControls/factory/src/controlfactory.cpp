// The control factory's class table and the common steps of every class:
// record decoding, attaching to the parent, the failed-initialise cleanup.
#include "appcontrols/controlfactory.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "ce/bytes.h"
#include "navcommon/messagebox.h"
#include "ovnholdanemanager.h"
#include "ui/guiengine.h"
#include "ui/layoutreader.h"
#include "ui/notebook.h"

namespace {

// Class ids the application's layouts use; the gaps (3103, 3107, 3125,
// 3237, ...) are classes no layout names.
constexpr uint16_t kListed[] = {
    3100, 3101, 3102, 3104, 3105, 3106, 3108, 3110, 3111, 3114, 3115, 3116, 3117, 3118, 3119,
    3124, 3126, 3127, 3130, 3131, 3132, 3133, 3134, 3135, 3137, 3138, 3139, 3140, 3141, 3142,
    3143, 3144, 3145, 3146, 3147, 3149, 3150, 3151, 3153, 3154, 3155, 3157, 3158, 3159, 3160,
    3161, 3162, 3163, 3164, 3165, 3166, 3167, 3168, 3169, 3170, 3171, 3172, 3173, 3174, 3175,
    3176, 3177, 3178, 3179, 3180, 3181, 3182, 3183, 3184, 3185, 3186, 3187, 3189, 3209, 3210,
    3211, 3212, 3213, 3214, 3215, 3216, 3217, 3218, 3219, 3220, 3221, 3222, 3223, 3224, 3226,
    3227, 3228, 3229, 3230, 3231, 3232, 3233, 3234, 3235, 3236, 3238, 3239};

// Not owned. Create sets it after the maker has run, and the destructor of CMapControlBase clears
// it.
CMapControlBase* g_currentMap = nullptr;

// The cast is unchecked, so this may be paired only with a CMessageBoxControl, as MakeMessageBox
// does. Any nonzero result counts as success.
bool InitializeMessageBox(PegThing* control) {
  return static_cast<CMessageBoxControl*>(control)->Initialize() != 0;
}

// Tries layouts 57 to 69 and takes the first whose class id matches; with no match the null
// control makes AttachControl refuse. Control id 7 with class 3176 packs into the word 0x00070C68.
MadeControl MakeMessageBox(const ControlArgs& a) {
  for (uint16_t layout = 57; layout <= 69; ++layout) {
    const MessageBoxLayout* node = FindMessageBoxLayout(layout);
    if (node != nullptr && node->classId == a.classId) {
      const uint32_t word = (static_cast<uint32_t>(a.id) << 16) | a.classId;
      return {MakeMessageBoxControl(word, a.rect, node), &InitializeMessageBox};
    }
  }
  return {nullptr, nullptr};
}

// Built on first use, so a class may join from another file's static initialiser whatever the
// order. The map is never deleted.
std::map<uint16_t, ControlMaker>& Table() {
  static auto* table = [] {
    auto* t = new std::map<uint16_t, ControlMaker>;
    // These ids bypass JoinClass and its check, so they must also stand in kListed.
    for (uint16_t id = 3176; id <= 3185; ++id) (*t)[id] = &MakeMessageBox;
    return t;
  }();
  return *table;
}

// The cast to SHORT restores the sign: a stored 0xFFFF becomes -1.
PegRect RectAt(const uint8_t* b) {
  return {static_cast<SHORT>(ce::get_le16(b)), static_cast<SHORT>(ce::get_le16(b + 2)),
          static_cast<SHORT>(ce::get_le16(b + 4)), static_cast<SHORT>(ce::get_le16(b + 6))};
}

}  // namespace

bool InitializeBaseControl(PegThing* control) {
  return static_cast<CBaseControl*>(control)->Initialize();
}

ControlFactory* ControlFactory::Instance() {
  static auto* factory = new ControlFactory;
  return factory;
}

bool ControlFactory::IsListedClass(uint16_t classId) {
  // The binary search needs kListed in ascending order; an id inserted out of place could be
  // missed.
  return std::binary_search(std::begin(kListed), std::end(kListed), classId);
}

bool ControlFactory::IsJoinedClass(uint16_t classId) { return Table().count(classId) != 0; }

bool ControlFactory::JoinClass(uint16_t classId, ControlMaker maker) {
  if (!IsListedClass(classId) || maker == nullptr) return false;
  // Joining a class again replaces its earlier maker.
  Table()[classId] = maker;
  return true;
}

bool ControlFactory::Create(PegThing* parent, const LayoutRecordBuffer& record,
                            ovnCNamedObjectMap* context) {
  if (parent == nullptr) return false;
  // The first four bytes are the tag; the body offsets count from here.
  const uint8_t* b = record.data() + 4;
  const uint32_t word = ce::get_le32(b + 8);
  // Zeroed first, so node stays null for list handle 0 and dbHandle stays null for classes other
  // than the map.
  ControlArgs args{};
  args.classId = static_cast<uint16_t>(word & 0xFFFFu);
  args.id = static_cast<uint16_t>(word >> 16);
  args.rect = RectAt(b);
  args.map = context;
  const auto found = Table().find(args.classId);
  if (found == Table().end()) return false;
  if (const uint32_t handle = ce::get_le32(b + 16)) {
    CGuiEngine* engine = CGuiEngine::Instance();
    LayoutReader* reader = engine != nullptr ? engine->GetLayoutReader() : nullptr;
    args.node = reader != nullptr ? reader->List(handle) : nullptr;
  }
  // Must come before the maker, which receives the handle in its arguments.
  if (args.classId == kMapControlClass) ovnCHoldaneManager::GetDBHandle(&args.dbHandle);
  const MadeControl made = found->second(args);
  if (args.classId == kMapControlClass) {
    // Set before AttachControl, so the control is already current while it initialises. If that
    // fails on an ordinary parent, the delete there clears the pointer again through the
    // destructor.
    SetCurrentMapControl(dynamic_cast<CMapControlBase*>(made.control));
  }
  return AttachControl(parent, made);
}

bool ControlFactory::AttachControl(PegThing* parent, MadeControl made) {
  if (made.control == nullptr) return false;
  if (parent == nullptr) {
    delete made.control;
    return false;
  }
  // Every notebook says so by its type: the cast, dear when it fails, only
  // for one.
  if (auto* notebook =
          parent->Type() == kPegTypeNotebook ? dynamic_cast<CNotebook*>(parent) : nullptr) {
    // Read before AppendPage, which moves the next page on. With two tabs, a third page gives 2 <
    // 2, so initialize is not called on a control the notebook has released.
    const bool fits = notebook->NextPage() < notebook->TabCount();
    if (!notebook->AppendPage(made.control)) {
      delete made.control;  // a notebook without tabs takes nothing
      return false;
    }
    // A page beyond the last tab was released by the notebook.
    return fits && (made.initialize == nullptr || made.initialize(made.control));
  }
  parent->Add(made.control);
  if (made.initialize == nullptr || made.initialize(made.control)) return true;
  // Unlinked before the delete, so the parent keeps no pointer to a destroyed child.
  parent->Remove(made.control, true);
  delete made.control;
  return false;
}

CMapControlBase::~CMapControlBase() {
  // The comparison matters when a newer map has taken over: destroying the older one must leave
  // the newer current.
  if (g_currentMap == this) g_currentMap = nullptr;
}

CMapControlBase* CurrentMapControl() { return g_currentMap; }
void SetCurrentMapControl(CMapControlBase* control) { g_currentMap = control; }
