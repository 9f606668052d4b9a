// The UI layer's own control factory: builds the controls of tag-17
// layout records by a small widget class id. The list controls are its
// own; the keyboard subsystem's classes (11, 12, 13, 40, 48) are made by
// makers it registers, and until it does those classes build nothing.
// Registered with the GUI engine before the application's factory. UI
// thread only.
#pragma once

#include <cstdint>

#include "ui/layoutloader.h"

class CBaseControl;

// The classes the factory builds (tag-17 records naming another build
// nothing).
inline constexpr int16_t kWidgetFactoryClasses[] = {11, 12, 13, 40, 47, 48, 50};

// Body of a tag-17 record.
struct WidgetRecord {
  PegRect rect;
  int16_t classId;
  WORD controlId;
  int16_t param;
  uint32_t second;  // a layout node reference for class 40
  uint32_t childList;

  static WidgetRecord Read(const uint8_t* body);
};

class WidgetFactory : public ControlFactoryBase {
 public:
  static constexpr uint32_t kTag = 17;

  // Class 11, 13 and 40 controls: built from the record and the context.
  using ClassMaker = PegThing* (*)(const WidgetRecord& record, ovnCNamedObjectMap* context);
  // Keyboards (classes 12 and 48): rectangle, control id, kind, flag and
  // the low byte of the record's first parameter.
  using KeyboardMaker = PegThing* (*)(const PegRect& rect, WORD id, int kind, int flag,
                                      uint8_t param);

  static WidgetFactory& Instance();

  bool Create(PegThing* parent, const LayoutRecordBuffer& record,
              ovnCNamedObjectMap* context) override;
  bool Handles(uint32_t tag) override { return tag == kTag; }

  // Null removes a maker; classes outside 11, 13 and 40 are refused.
  bool SetClassMaker(int classId, ClassMaker maker);
  void SetKeyboardMaker(KeyboardMaker maker) { m_keyboard = maker; }

  // A notebook parent takes the control as its next page (false for one
  // without tabs), any other parent as a drawn child; then Initialize,
  // and a control that fails it is removed and destroyed.
  static bool AddAndInitialize(PegThing* parent, CBaseControl* control);
  PegThing* Parent() const { return m_parent; }

 private:
  WidgetFactory() = default;
  // Puts a keyboard on the parent; false only for a refused notebook page.
  static bool PlaceKeyboard(PegThing* parent, PegThing* keyboard);

  PegThing* m_parent = nullptr;
  ClassMaker m_makers[3] = {nullptr, nullptr, nullptr};  // 11, 13, 40
  KeyboardMaker m_keyboard = nullptr;
};
