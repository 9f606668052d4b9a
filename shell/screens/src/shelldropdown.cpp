#include "shell/shelldropdown.h"

#include <algorithm>

#include "peg/pegmessage.h"
#include "peg/pegstring.h"
#include "ui/skinbuttons.h"

namespace {

constexpr DWORD kButtonStyle = 0x80000080, kStripStyle = 0x80;
constexpr SHORT kRowStep = 26, kHeaderHeight = 4, kFooterHeight = 10;

WORD g_nextId = CShellDropDownList::kFirstId;

WORD ClickOf(const PegThing* b) { return static_cast<WORD>(b->Id() * 16 + 32772); }

CMultiLineText* Make(const PegRect& r, DWORD style, const char* face, const char* lit) {
  auto* b = new CMultiLineText(r, CShellDropDownList::NextControlId(), style, true, 0, 1);
  b->LoadSkin(nullptr, face, lit, nullptr, lit, nullptr, nullptr);
  return b;
}

}  // namespace

WORD CShellDropDownList::NextControlId() { return g_nextId++; }

void CShellDropDownList::Create(const std::vector<std::u16string>& texts, const Place& place) {
  Build(texts, place);
}

void CShellDropDownList::Create(const std::vector<WORD>& ids, const Place& place) {
  std::vector<std::u16string> texts;
  for (WORD id : ids) {
    const WCHAR* t = PegLookupString(id);
    texts.emplace_back(t ? reinterpret_cast<const char16_t*>(t) : u"");
  }
  Build(texts, place);
}

void CShellDropDownList::Build(const std::vector<std::u16string>& texts, const Place& place) {
  texts_ = texts;
  parent_ = place.parent;
  font_ = place.font;
  const PegRect& r = place.rect;
  const SHORT height = static_cast<SHORT>(r.bottom - r.top + 1);
  auto text = [&](CMultiLineText* b, size_t i) {
    b->SetText(reinterpret_cast<const WCHAR*>(i < texts_.size() ? texts_[i].c_str() : u""));
    b->SetFont(font_);
  };
  main_ = Make(r, kButtonStyle, "b_DropDownMenu2.bmp", "b_DropDownMenu2_h.bmp");
  text(main_, 0);
  if (parent_) parent_->Add(main_, true);
  header_ = Make(PegRect{r.left, r.top, r.right, static_cast<SHORT>(r.top + kHeaderHeight - 1)},
                 kStripStyle, "b_DDMenuHeader2A.bmp", nullptr);
  for (size_t i = 0; i < texts_.size(); ++i) {
    const SHORT top = static_cast<SHORT>(r.top + kHeaderHeight + kRowStep * static_cast<SHORT>(i));
    auto* row = Make(PegRect{r.left, top, r.right, static_cast<SHORT>(top + height)}, kButtonStyle,
                     "b_DDMenuList2.bmp", "b_DDMenuList2_h.bmp");
    text(row, i);
    rows_.push_back(row);
  }
  const SHORT foot =
      static_cast<SHORT>(r.top + kHeaderHeight + kRowStep * static_cast<SHORT>(texts_.size()));
  footer_ = Make(PegRect{r.left, foot, r.right, static_cast<SHORT>(foot + kFooterHeight)},
                 kStripStyle, "b_DropDownFooter2A.bmp", nullptr);
}

bool CShellDropDownList::OnSignal(WORD signal) {
  if (!main_) return false;
  if (signal == ClickOf(main_)) {
    if (open_)
      Close();
    else
      Open();
    return true;
  }
  for (CMultiLineText* row : rows_)
    if (signal == ClickOf(row)) {
      chosen_ = row;
      Close();
      return true;
    }
  return false;
}

void CShellDropDownList::Open() {
  if (!parent_) return;
  parent_->Add(header_, true);
  for (CMultiLineText* row : rows_) parent_->Add(row, true);
  parent_->Add(footer_, true);
  if (!chosen_ && !rows_.empty()) chosen_ = rows_.front();
  if (PegPresentationManager* p = PegThing::Presentation(); p && chosen_)
    p->SetCurrentThing(chosen_);
  open_ = true;
}

void CShellDropDownList::Close() {
  if (parent_) {
    parent_->Remove(header_, true);
    for (CMultiLineText* row : rows_) parent_->Remove(row, true);
    parent_->Remove(footer_, true);
    if (PegPresentationManager* p = PegThing::Presentation()) p->SetCurrentThing(main_);
    parent_->Invalidate();
  }
  if (chosen_) {
    const size_t i =
        static_cast<size_t>(std::find(rows_.begin(), rows_.end(), chosen_) - rows_.begin());
    main_->SetText(reinterpret_cast<const WCHAR*>(texts_[i].c_str()));
    main_->Invalidate();
  }
  open_ = false;
}

CShellDropDownList::~CShellDropDownList() {
  std::vector<CMultiLineText*> all{main_, header_, footer_};
  all.insert(all.end(), rows_.begin(), rows_.end());
  for (CMultiLineText* b : all) {
    if (!b) continue;
    if (parent_ && parent_->Find(b->Id(), false) == b) parent_->Remove(b, false);
    delete b;
  }
}
