// Two controls of the screen layouts: the text list control (widget class
// 11), one list of text rows that tells its parent of each selection, and
// the UI language picker (class 13), which lists 17 languages and, when
// its OK control (id 100) is clicked, switches the kit's string-table
// column to the chosen language and stores the choice in saved setting
// 0x0D000024 (the picker row number, 2 bytes). UI thread, except the
// setting's delivery, which runs on the publisher's thread.
#pragma once

#include <cstdint>

#include "ovnbccomponent.h"
#include "ui/basecontrol.h"

class CScrollList;

constexpr ovnDataID_t kUiLanguageSetting = 0x0D000024u;

// The string-table column of a picker row (0 "English" .. 16 "Greek"):
// the tables' columns are English, French, German, Dutch, Italian,
// Spanish, Danish, Norwegian, Finnish, Swedish, Portuguese; rows the
// tables have no column for read English. Every reader of the stored
// setting goes through this.
WORD UiLanguageColumn(int row);
// The picker row of the UI language (the stored setting as last
// delivered, or as last applied).
uint16_t CurrentUiLanguage();
// Switches the kit to the column of `row` and tells every window:
// language changed (19), then a repaint (14).
void SwitchUiLanguage(int row);

class CTextListControl : public CBaseControl {
 public:
  static constexpr WORD kListId = 30;
  // The parent's message after each selection.
  static constexpr WORD kSelectedMessage = 0x4003;

  CTextListControl(uint16_t id, const PegRect& rect, uint32_t extra = 0);

  bool Initialize() override;
  int Message(const PegMessage& m) override;

  // A one-line row 20 pixels high; `data` is kept with the text as the
  // row's second string, `extra` as its user value. Nothing without a list.
  void AddRowWithId(const WCHAR* text, const WCHAR* data, WORD id, uint32_t extra, bool show);
  void SetRowFont(uint32_t font) { m_rowFont = font; }
  uint32_t RowFont() const { return m_rowFont; }
  CScrollList* List() const { return m_list; }
  // The id of the selected row, or -1.
  int SelectedRowId() const;
  // The place of the selected row in the list, or -1 (a row added with
  // id 0 gets another id from the list).
  int SelectedRowIndex() const;

 private:
  uint32_t m_rowFont = 4;
  uint16_t m_nextRowId = 100;
  CScrollList* m_list = nullptr;
};

class CLanguagePicker : public CBaseControl, public ovnBCComponent {
 public:
  static constexpr WORD kListControlId = 3031;
  static constexpr WORD kOkId = 100;
  static constexpr int kLanguages = 17;

  CLanguagePicker(uint16_t id, const PegRect& rect, const LayoutNode* node);
  ~CLanguagePicker() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // Switches the kit to `row`'s column; with a selected list row, makes it
  // the current language and stores it. False without one.
  bool ApplyLanguage(uint16_t row);

  CTextListControl* LanguageList() const { return m_list; }
  uint16_t PendingLanguage() const { return m_pending; }

 protected:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

 private:
  static void OnSetting(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                        ovnCData<>* data);

  CTextListControl* m_list = nullptr;
  uint16_t m_pending = 0;
  ovnBCComponent* m_owner = nullptr;
};
