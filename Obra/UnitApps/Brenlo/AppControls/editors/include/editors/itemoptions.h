// The item screens' Options pages: waypoints (class 3233) and geocaches
// (class 3238). The proximity alert switched on and off in the edit
// record; for a stored item Duplicate (a new name through the text entry,
// checked by the Info page, which then saves the copy) and Delete after a
// question, through the slot's holder; the item's screen then closes. An
// item being created shows only the alert. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "navscreens/infopagehost.h"

class CItemInfoPage;
struct CItemEditData;

class CItemOptionsPage : public CBaseControlInfoPage {
 public:
  enum : WORD { kAlert = 151, kDuplicate = 152, kDelete = 153 };
  static constexpr int32_t kDuplicating = 4;

  CItemOptionsPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  // The page's title leaves the shell toolbar with it.
  ~CItemOptionsPage() override;
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void LinkFirstPage(CBaseControlInfoPage* first) override;

  bool DuplicatePending() const { return m_duplicatePending; }

 protected:
  struct Texts {
    WORD duplicate, remove, question, nameTitle;
  };
  virtual const Texts& ItemTexts() const = 0;
  virtual CItemEditData& Data() const = 0;
  virtual int32_t& SlotMode() const = 0;
  virtual std::u16string ItemName() const = 0;
  // The slot's holder replaced by its duplicate named `name`.
  virtual void MakeDuplicate(const std::u16string& name) = 0;
  virtual void DeleteStored() = 0;

 private:
  void Arrange();
  void ShowAlertState(bool on);
  bool StartDuplicate(bool skipConfirm);
  bool CreateDuplicate();
  void EntryClosed();
  bool DeleteItem();
  CItemInfoPage* InfoPage() const;
  void OpenNameEntry();

  CItemInfoPage* m_info = nullptr;
  bool m_skipConfirm = false;
  bool m_duplicatePending = false;
};

class CWaypointOptionsPage : public CItemOptionsPage {
 public:
  static constexpr uint16_t kClassId = 3233;
  using CItemOptionsPage::CItemOptionsPage;

 protected:
  const Texts& ItemTexts() const override;
  CItemEditData& Data() const override;
  int32_t& SlotMode() const override;
  std::u16string ItemName() const override;
  void MakeDuplicate(const std::u16string& name) override;
  void DeleteStored() override;
};

class CGeocacheOptionsPage : public CItemOptionsPage {
 public:
  static constexpr uint16_t kClassId = 3238;
  using CItemOptionsPage::CItemOptionsPage;

 protected:
  const Texts& ItemTexts() const override;
  CItemEditData& Data() const override;
  int32_t& SlotMode() const override;
  std::u16string ItemName() const override;
  void MakeDuplicate(const std::u16string& name) override;
  void DeleteStored() override;
};

void JoinItemOptionsPages();
