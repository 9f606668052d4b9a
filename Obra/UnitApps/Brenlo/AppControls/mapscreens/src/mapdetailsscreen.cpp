// The map details screen; see mapdetailsscreen.h.
#include "mapscreens/mapdetailsscreen.h"

#include "mapscreens/mapimagemanager.h"
#include "mapscreens/maplistwidgets.h"
#include "mapscreens/mapsscreen.h"
#include "navcommon/messagebox.h"
#include "peg/pegimage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"

namespace {

constexpr uint16_t kQuestionLayout = 59;
constexpr uint16_t kBoxText = 302;
constexpr uint16_t kYes = 304;

SHORT S(int v) { return static_cast<SHORT>(v); }

std::u16string Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(t)) : std::u16string();
}

PegBitmapButton* Picture(const PegRect& r, WORD bitmap, DWORD clear) {
  auto* p = new PegBitmapButton(r, bitmap, 0, 1);
  p->RemoveStatus(clear);
  return p;
}

PegBitmapButton* Button(const PegRect& r, WORD id, WORD normal, WORD pressed) {
  auto* b = new PegBitmapButton(r, normal, id, 0xC0000001);
  b->SetFace(PegBitmapButton::kPressed, pressed);
  b->SetFace(PegBitmapButton::kDisabled, pressed);
  return b;
}

void Look(PegThing* t, BYTE text) {
  t->SetColour(kPegColourText, text);
  t->SetColour(kPegColourSelectedText, text);
  t->SetColour(kPegColourNormal, 25);
  t->SetColour(kPegColourSelected, 25);
}

}  // namespace

void RegisterMapDetailsTexts() {
  static const PegStringEntry kTexts[] = {
      {962, u"Version:"}, {826, u"Provider:"}, {823, u"Product:"}, {516, u"Copyright:"},
      {630, u"File:"},    {677, u"Internal"},  {866, u"SD Card"},  {552, u"Delete %s map?"},
  };
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

CMapDetailsScreen::CMapDetailsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* owner,
                                     const LayoutNode* node)
    : CBaseControl(id, rect, 0, owner, node) {}

CMapDetailsScreen::~CMapDetailsScreen() {
  if (m_logo != nullptr) PegReleaseImage(m_logo);
}

void CMapDetailsScreen::LoadLogo(const MapImagePtr& image) {
  if (m_logo != nullptr) PegReleaseImage(m_logo);
  m_logo = nullptr;
  const std::vector<uint8_t> bytes = image ? image->GetLogo() : std::vector<uint8_t>();
  if (bytes.empty()) return;
  auto converter = PegMakeImageConverter(PegDetectImageFormat(bytes.data(), bytes.size()));
  if (converter == nullptr || !converter->Convert(bytes.data(), bytes.size()) ||
      !converter->SetOutputDepth(16) || !converter->Render(false))
    return;
  m_logo = converter->TakeFrame();
}

void CMapDetailsScreen::Draw() {
  PegScreen* s = Screen();
  if (s == nullptr || !IsVisible()) return;
  s->BeginDraw(this);
  CBaseControl::Draw();
  if (m_logo != nullptr && m_logo->data != nullptr)
    s->Bitmap({S(Rect().left + 5), S(Rect().top + 45)}, m_logo);
  s->EndDraw();
}

bool CMapDetailsScreen::Initialize() {
  SelectionSlot& slot = SelectionSlot::Instance();
  m_presentation = AnyCastMapPresentation(slot.Copy());
  slot.Clear();
  if (!CreateChildren()) return false;
  // Nothing to show: the opener gets the empty presentation back at once.
  if (m_presentation == nullptr || m_presentation->GetImageCount() == 0) {
    if (m_presentation != nullptr) slot.Set(MakeMapPresentationAny(m_presentation));
    ReportResult(kDetailsResultEmpty);
    return true;
  }
  ShowCurrentImage();
  return true;
}

// Each child goes on top of those before it (the kit's first child is the
// topmost).
bool CMapDetailsScreen::CreateChildren() {
  Add(Picture({0, 0, 239, 41}, 220, 0x444), false);
  m_title = new PegTextBox({37, 0, 207, 41}, nullptr, 0, 0x40000481, 34);
  Look(m_title, 15);
  m_title->RemoveStatus(0x444);
  Add(m_title, false);
  m_left = Button({12, 4, 35, 43}, kDetailsPrevious, 278, 279);
  Add(m_left, false);
  m_right = Button({209, 4, 232, 43}, kDetailsNext, 303, 304);
  Add(m_right, false);
  Add(Button({23, 262, 115, 291}, kDetailsDelete, 83, 84), false);
  PegBitmapButton* ok = Button({125, 262, 217, 291}, kDetailsOk, 150, 151);
  ok->AddStatus(0x100);
  Add(ok, false);
  Add(Picture({3, 43, 237, 254}, 213, 0x44), false);
  for (PegThing* c = First(); c != nullptr; c = c->Next())
    if (c->Id() != 0) c->SetSignals(static_cast<WORD>(c->SignalMask() | 0x10));
  return true;
}

std::u16string CMapDetailsScreen::FormatLocation(const std::u16string& path) {
  std::u16string place;
  if (path.rfind(u"\\HDD", 0) == 0)
    place = Text(677);
  else if (path.rfind(u"\\SDMMC", 0) == 0)
    place = Text(866);
  const size_t slash = path.rfind(u'\\');
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  return u"(" + place + u") " + name;
}

void CMapDetailsScreen::SetFieldValue(PegRect& r, WORD label, PegPrompt** value,
                                      const std::u16string& text) {
  if (*value == nullptr) {
    auto* l = new MapLabel(r, label, 0, 0x40000041 | 0x44, 33);
    Look(l, 0);
    Add(l, false);
  }
  r = {S(r.left + 5), S(r.top + 15), 230, S(r.bottom + 15)};
  if (*value == nullptr) {
    *value = new MapLabel(r, nullptr, 0, 0x50000041 | 0x44, 39);
    Look(*value, 0);
    Add(*value, false);
  }
  (*value)->DataSet(reinterpret_cast<const WCHAR*>(text.c_str()));
  r = {S(r.left - 5), S(r.top + 15), r.right, S(r.bottom + 15)};
}

void CMapDetailsScreen::ShowCurrentImage() {
  const MapImagePtr image = m_presentation->GetImage(static_cast<int32_t>(m_index));
  if (m_presentation->GetImageCount() == 1) {
    for (PegThing** arrow : {&m_left, &m_right}) {
      if (*arrow != nullptr) {
        delete Remove(*arrow);
        *arrow = nullptr;
      }
    }
  }
  LoadLogo(image);
  const std::u16string name = image ? image->GetImageName() : u"";
  m_title->Resize({37, 0, 207, 41});
  m_title->DataSet(reinterpret_cast<const WCHAR*>(name.c_str()));
  if (m_title->Lines().size() == 1) {
    PegRect r = m_title->Rect();
    const PegFont* font = PegGetFont(34);
    const int h = font ? font->height : 0;
    const int e = (r.bottom - r.top - h + 1) / 2 - 2;
    r.top = S(r.top + e);
    r.bottom = S(r.bottom - e);
    m_title->Resize(r);
  }
  PegRect r = {150, 58, 205, 78};
  SetFieldValue(r, 962, &m_version, image ? image->GetVersion() : u"");
  r = {10, 125, 225, 145};
  SetFieldValue(r, 826, &m_provider, image ? image->GetProvider() : u"");
  SetFieldValue(r, 823, &m_product, image ? image->GetProduct() : u"");
  SetFieldValue(r, 516, &m_notice, image ? image->GetNotice() : u"");
  SetFieldValue(r, 630, &m_file, image ? FormatLocation(image->GetPath()) : u"");
  Invalidate();
}

int CMapDetailsScreen::ReportResult(SHORT code) {
  if (Parent() == nullptr) return 0;
  PegMessage result(0x4005, Parent(), code);
  return Parent()->Message(result);
}

bool CMapDetailsScreen::DeleteShown(int* result) {
  const MapImagePtr image = m_presentation->GetImage(static_cast<int32_t>(m_index));
  if (image == nullptr) return true;
  // Built as a string: no fixed buffer to outgrow with a long name.
  std::u16string question = Text(552);
  const size_t at = question.find(u"%s");
  if (at != std::u16string::npos) question.replace(at, 2, image->GetImageName());
  if (RunMessageBox(kQuestionLayout, kBoxText, reinterpret_cast<const WCHAR*>(question.c_str()), 1,
                    1) != kYes)
    return true;
  CMapImageManager& maps = CMapImageManager::Instance();
  if (maps.IsEnabled(m_presentation) && !g_mapDeleted) {
    // No file it deletes may stay mounted.
    ReloadMapImagesWithMode(kLoadEmptyMap);
    g_mapDeleted = true;
  }
  const int32_t n = m_presentation->GetImageCount();
  if (n < 2) {
    maps.Disable(m_presentation);
    m_presentation->DeleteAll();
    SelectionSlot& slot = SelectionSlot::Instance();
    slot.Clear();
    slot.Set(MakeMapPresentationAny(m_presentation));
  } else {
    m_presentation->DeleteImageAt(static_cast<int32_t>(m_index));
    if (m_index + 1 == static_cast<uint32_t>(n) && m_index > 0) --m_index;
  }
  if (m_presentation->GetImageCount() == 0) {
    *result = ReportResult(kDetailsResultEmpty);
    return false;
  }
  if (m_index >= static_cast<uint32_t>(m_presentation->GetImageCount())) m_index = 0;
  ShowCurrentImage();
  return true;
}

int CMapDetailsScreen::Message(const PegMessage& m) {
  if (m_presentation != nullptr && m_presentation->GetImageCount() > 0) {
    const uint32_t n = static_cast<uint32_t>(m_presentation->GetImageCount());
    if (m.type == PegSignalType(kDetailsNext, kPegSigClicked)) {
      m_index = m_index + 1 < n ? m_index + 1 : 0;
      ShowCurrentImage();
    } else if (m.type == PegSignalType(kDetailsPrevious, kPegSigClicked)) {
      m_index = m_index == 0 ? n - 1 : m_index - 1;
      ShowCurrentImage();
    } else if (m.type == PegSignalType(kDetailsDelete, kPegSigClicked)) {
      int result = 0;
      if (!DeleteShown(&result)) return result;
    }
  }
  return CBaseControl::Message(m);
}
