// Drop-down list: an icon text showing the selected item's text; a tap
// (or Enter, space) opens a pop-up list of the items over it in its
// parent. Choosing an item closes the pop-up, shows the item and posts
// signal 12 with the item's id; the item's own click reaches the parent
// too. The items are ordinary kit objects added to the drop-down, which
// hands them to the pop-up. UI thread only.
#pragma once

#include "ui/icontext.h"
#include "ui/scrolllist.h"

class CDropDownList;

class CDropDownPopup : public CScrollList {
 public:
  static constexpr WORD kId = 1000;
  CDropDownPopup(const PegRect& rect, DWORD style, CDropDownList* owner);
  ~CDropDownPopup() override;
  WORD Type() const override { return 530; }
  int Message(const PegMessage& m) override;
  void Resize(const PegRect& rect) override;

  void SetHeightLimit(int limit) { m_limit = limit; }
  int HeightLimit() const { return m_limit; }
  // The owner going away first.
  void ForgetOwner() { m_owner = nullptr; }

 private:
  CDropDownList* m_owner;
  int m_limit = -1;
};

class CDropDownList : public CIconText {
 public:
  static constexpr WORD kMsgBackdrop = 0x4000;

  CDropDownList(const PegRect& rect, WORD id, DWORD style);
  // Closes and deletes a pop-up that is still showing.
  ~CDropDownList() override;
  WORD Type() const override { return 526; }
  int Message(const PegMessage& m) override;

  // Items live in the pop-up's list.
  void Add(PegThing* what, bool draw = true) override;
  void AddToEnd(PegThing* what, bool draw = true) override;
  PegThing* Remove(PegThing* what, bool draw = true) override;
  PegThing* FindItem(WORD id) const;

  virtual int RemoveAll();
  virtual int IndexOf(const PegThing* item) const;
  virtual PegThing* GetSelected() const;
  virtual int GetSelectedIndex() const;
  virtual PegThing* GetItem(int index) const;
  virtual void Insert(PegThing* item, int position, bool select);
  virtual void SelectIndex(int index);
  virtual void Select(PegThing* item);

  void SetBackdrop(WORD bitmap) { m_backdrop = bitmap; }
  void SetPopupHeightLimit(int limit) { m_limit = limit; }
  bool IsOpen() const { return m_open; }
  CDropDownPopup* Popup() const { return m_popup; }
  PegThing* ShownItem() const { return m_shown; }

  void Open();
  void Close();

 private:
  friend class CDropDownPopup;
  void UpdateShownText();
  void PopupGone() {
    m_popup = nullptr;
    m_open = false;
  }

  CDropDownPopup* m_popup;
  bool m_open = false;
  PegThing* m_shown = nullptr;
  WORD m_backdrop = 0;
  int m_limit = -1;
};
