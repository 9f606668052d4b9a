// The shell's screen layout provider: the layout reader through which the
// UI layer reads the shell's constant screen tables (each screen's
// rectangle, its caption record and the record of its application control,
// whose children list its constructor loads). One saved position and one
// saved descriptor (not stacks): a list is entered from at most one outer
// list at a time. A failed Seek leaves no current descriptor, and every
// Seek fails until GetScreenFrame finds a screen or PushScreen sets one.
// GUI thread only.
#pragma once

#include <cstdint>

#include "ui/layoutreader.h"

// The shell's tables, compiled from its layout text.
void FillShellLayouts(LayoutTables* tables);

class CShellLayoutProvider : public LayoutReader {
 public:
  // `tables` must outlive the provider; `additional` is a chain searched
  // by GetScreenFrame before the table (the shell passes none).
  CShellLayoutProvider(LayoutTables* tables, const ScreenDescriptor* additional = nullptr);
  // The shell's own tables.
  static CShellLayoutProvider* Shell();

  // Copies the current record's body (its length the buffer tag's) behind
  // the tag; a tag not in the table copies nothing.
  bool ReadBody(uint8_t* record, size_t capacity) override;
  bool SelectScreen(int16_t id) override;
  bool NextRecord(uint32_t* tag, const uint8_t** body) override;
  void EnterList(const LayoutNode* first) override;
  void PushScreen(const ScreenDescriptor* d) override;
  void LeaveList() override;
  void PopScreen() override;
  void RestoreRecord() override;
  bool GetScreenFrame(int16_t id, LayoutFrame* out) override;
  void SetPushedFlag(uint8_t v) override { flag_ = v; }
  // Callers take their own default rectangle.
  bool FindScreenFrame(int16_t, LayoutFrame*) const override { return false; }

  const ScreenDescriptor* CurrentDescriptor() const { return current_; }
  const LayoutNode* Position() const { return position_; }

 private:
  const ScreenDescriptor* InTable(int16_t id) const;

  LayoutTables* tables_;
  const LayoutNode* position_ = nullptr;
  const LayoutNode* savedPosition_ = nullptr;
  const ScreenDescriptor* current_ = nullptr;
  const ScreenDescriptor* savedDescriptor_ = nullptr;
  const ScreenDescriptor* additional_;
  const LayoutRecord* entry_ = nullptr;
  const LayoutRecord* savedEntry_ = nullptr;  // never set in the shell
  uint8_t flag_ = 0;
};
