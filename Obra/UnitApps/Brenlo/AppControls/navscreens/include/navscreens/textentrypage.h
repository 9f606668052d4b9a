// The text entry screen's page (control class 3189, screen 84 "Speller"):
// a caption (child 214) over the coordinate keyboard (child 215, layout
// widget class 48). It takes its caption, text, mask and length limit from
// the text-entry record, hands the keyboard a validator for coordinate
// masks, and on the keyboard's confirmation checks coordinates and cleans
// names before it writes the record's result and reports completion (0x4005
// with 216) to its parent. UI thread only.
#pragma once

#include <string>

#include "ui/basecontrol.h"

class CKeyboardBase;
class PegPrompt;
class TextEntryData;

class CTextEntryPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3189;
  static constexpr WORD kCaptionId = 214;
  static constexpr WORD kKeyboardId = 215;
  static constexpr SHORT kCompleted = 216;
  static constexpr size_t kNameLimit = 50;
  static constexpr const char16_t* kNameTooLong =
      u"Length of Name is more than 50 characters! Type less.";

  CTextEntryPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node);
  ~CTextEntryPage() override;

  // False without a map; sets the engine's limit for the field.
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // The checks of a confirmed text (the keyboard's report 101).
  void Accept(const std::u16string& typed);

  CKeyboardBase* Keyboard() const { return m_keyboard; }
  PegPrompt* Caption() const { return m_caption; }
  const std::u16string& TextCopy() const { return m_textCopy; }

 protected:
  // A page whose caption and keyboard have other ids.
  CTextEntryPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node,
                 WORD captionId, WORD keyboardId);
  void PassToParent(const PegMessage& m);
  TextEntryData* Entry() const { return m_entry; }

 private:
  TextEntryData* m_entry = nullptr;
  PegPrompt* m_caption = nullptr;
  CKeyboardBase* m_keyboard = nullptr;
  std::u16string m_textCopy;
  size_t m_capacity = 0;
  WORD m_captionId = kCaptionId, m_keyboardId = kKeyboardId;
  uint16_t m_savedLimit = 0;
  bool m_limitSaved = false;
};

// Joins the page to the application's control factory, the keyboards to
// the widget factory, and the keyboard's error box to the application's
// message boxes. The program's start calls it once.
void JoinTextEntryPage();
