// Widget factory.
#include "ui/widgetfactory.h"

#include "ce/bytes.h"
#include "ui/basecontrol.h"
#include "ui/listcontrol.h"
#include "ui/seqnotebook.h"

namespace {

// Turns a binary layout record into a live widget under a parent. Create decodes the record, then
// builds a list control itself or calls a maker that was registered earlier, and returns false
// where that maker is missing. Control classes 40, 47 and 50 go through AddAndInitialize, which
// attaches the control first, initialises it second and takes it out again if that fails. The
// makers sit in the single object Instance hands out, so a registration holds until it is
// replaced.
int MakerSlot(int classId) {
  switch (classId) {
    case 11: return 0;
    case 13: return 1;
    case 40: return 2;
    default: return -1;
  }
}

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(ce::get_le16(p)); }

}  // namespace

// Offsets count from the record's body. Bytes 14 and 15 are not read, and controlId is the only
// 16-bit field taken unsigned.
WidgetRecord WidgetRecord::Read(const uint8_t* b) {
  WidgetRecord r;
  r.rect = {S16(b), S16(b + 2), S16(b + 4), S16(b + 6)};
  r.classId = S16(b + 8);
  r.controlId = ce::get_le16(b + 10);
  r.param = S16(b + 12);
  r.second = ce::get_le32(b + 16);
  r.childList = ce::get_le32(b + 20);
  return r;
}

WidgetFactory& WidgetFactory::Instance() {
  static WidgetFactory* factory = new WidgetFactory;
  return *factory;
}

bool WidgetFactory::SetClassMaker(int classId, ClassMaker maker) {
  const int slot = MakerSlot(classId);
  if (slot < 0) return false;
  m_makers[slot] = maker;
  return true;
}

bool WidgetFactory::AddAndInitialize(PegThing* parent, CBaseControl* control) {
  if (!control) return false;
  if (parent && parent->Type() == kPegTypeNotebook) {
    // A page past the tabs is released by the notebook: nothing to set up.
    auto* nb = dynamic_cast<CSequentialNotebook*>(parent);
    // Asked before AddPage, about the slot this control would take: with two tabs, a next page of
    // 2 fails 2 < 2.
    const bool lands = nb && nb->NextPage() < nb->TabCount();
    if (!nb || !nb->AddPage(control) || !lands) {
      if (!nb || nb->TabCount() == 0) delete control;
      return false;
    }
  } else if (parent) {
    parent->Add(control, true);
  } else {
    delete control;
    return false;
  }
  if (control->Initialize()) return true;
  // Unhooked from its parent before the delete, so the widget tree keeps no pointer to freed
  // memory.
  if (PegThing* owner = control->Parent()) owner->Remove(control, true);
  delete control;
  return false;
}

bool WidgetFactory::PlaceKeyboard(PegThing* parent, PegThing* keyboard) {
  if (!keyboard) return true;
  if (parent->Type() == kPegTypeNotebook) {
    auto* nb = dynamic_cast<CSequentialNotebook*>(parent);
    if (nb && nb->AddPage(keyboard)) return true;
    delete keyboard;
    return false;
  }
  parent->Add(keyboard, true);
  return true;
}

bool WidgetFactory::Create(PegThing* parent, const LayoutRecordBuffer& buffer,
                           ovnCNamedObjectMap* context) {
  if (!parent) return false;
  m_parent = parent;
  // The body starts after the buffer's first four bytes.
  const WidgetRecord r = WidgetRecord::Read(buffer.data() + 4);
  switch (r.classId) {
    case 11:
    case 13:
    case 40: {
      // The index cannot be -1: the case labels above match MakerSlot's ids, and a new maker class
      // needs both.
      ClassMaker make = m_makers[MakerSlot(r.classId)];
      if (!make) return false;
      PegThing* made = make(r, context);
      if (r.classId == 40) return AddAndInitialize(parent, dynamic_cast<CBaseControl*>(made));
      if (made) parent->Add(made, true);
      return true;
    }
    case 12:
    case 48: {
      if (!m_keyboard) return false;
      const int kind = r.classId == 12 ? 1 : 5;
      const bool placed = PlaceKeyboard(
          parent, m_keyboard(r.rect, r.controlId, kind, 1, static_cast<uint8_t>(r.param & 0xFF)));
      // Class 12 reports success even when a notebook refused the keyboard; class 48 passes the
      // refusal on.
      return r.classId == 12 || placed;
    }
    case 47: return AddAndInitialize(parent, new CListControl(r.controlId, r.rect, 47, r.param));
    case 50: return AddAndInitialize(parent, new CVirtualListControl(r.controlId, r.rect));
    default: return false;
  }
}
