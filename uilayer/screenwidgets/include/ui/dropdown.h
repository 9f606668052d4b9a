// Drop-down list: an icon text showing the selected item's text; a tap
// (or Enter, space) opens a pop-up list of the items over it in its
// parent. Choosing an item closes the pop-up, shows the item and posts
// signal 12 with the item's id; the item's own click reaches the parent
// too. The items are ordinary kit objects added to the drop-down, which
// hands them to the pop-up, or entries known by their texts alone until
// something needs them as objects (most rows are never opened). UI thread
// only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

  // Makes the entry at `index` (from 0) with its text (null for a text id
  // the string tables lack).
  using EntryMaker = std::function<PegThing*(int index, const WCHAR* text)>;
  // Replaces the items by entries with these texts (or string table ids).
  // `make` builds them all, in order, when an item is first asked for or
  // the pop-up opens; until then the row counts, selects and shows them
  // by index.
  void DeferEntries(std::vector<std::u16string> texts, EntryMaker make);
  void DeferEntriesById(std::vector<WORD> textIds, EntryMaker make);
  // Calls `f` for every item, and for deferred entries as they are made.
  void EachEntry(const std::function<void(PegThing*)>& f);
  int Count() const;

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
  // Handing out the pop-up or the shown item makes deferred entries.
  CDropDownPopup* Popup() const {
    MakeEntries();
    return Pop();
  }
  PegThing* ShownItem() const {
    MakeEntries();
    return m_shown;
  }

  void Open();
  void Close();

 private:
  friend class CDropDownPopup;
  struct Deferred {
    std::vector<std::u16string> texts;
    std::vector<WORD> ids;
    EntryMaker make;
    std::vector<std::function<void(PegThing*)>> finish;
    int selected = -1;
    bool shown = false;
    int Count() const { return static_cast<int>(ids.empty() ? texts.size() : ids.size()); }
    const WCHAR* Text(int index) const;
  };
  // Builds deferred entries into the pop-up; their selection and shown
  // item carry over.
  void MakeEntries() const;
  // The pop-up, made when first needed (null once it went away with its
  // parent).
  CDropDownPopup* Pop() const;
  void UpdateShownText();
  void PopupGone() {
    m_popup = nullptr;
    m_popupLost = true;
    m_open = false;
  }

  mutable CDropDownPopup* m_popup = nullptr;
  PegRect m_popupRect;
  DWORD m_popupStyle;
  bool m_popupLost = false;
  bool m_open = false;
  mutable PegThing* m_shown = nullptr;
  mutable std::unique_ptr<Deferred> m_deferred;
  WORD m_backdrop = 0;
  int m_limit = -1;
};
