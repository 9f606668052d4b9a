// An overlay a screen opens over the selected item of one of its lists: a
// picture of the item (rendered by the list, normal and highlighted), up
// to two arrow buttons at the item's edges and two icons above and below
// it. Up and down move the list's selection and the overlay follows; an
// arrow's tap sends the screen user message 0x4003 (first action, with
// 100) or 0x4016 (second action) and closes the overlay. Twins over a
// scroll list and over a descriptor list. UI thread only.
#pragma once

#include "peg/pegwidgets.h"

class CScrollList;
class CDescriptorList;

// A button showing one of two owned bitmaps: the highlighted one while it
// is current.
class CItemImage : public PegBitmapButton {
 public:
  CItemImage(const PegRect& rect, PegBitmap* normal, PegBitmap* highlighted, WORD id, DWORD style);
  ~CItemImage() override;
  void Draw() override;
  int Message(const PegMessage& m) override;
  // Destroys the bitmaps held and takes these.
  void SetImages(PegBitmap* normal, PegBitmap* highlighted);
  const PegBitmap* Normal() const { return m_normal; }
  const PegBitmap* Highlighted() const { return m_highlighted; }

 private:
  PegBitmap* m_normal;
  PegBitmap* m_highlighted;
};

class CItemActionOverlay : public PegWindow {
 public:
  enum : DWORD { kFirstArrow = 0x20, kSecondArrow = 0x40, kIcons = 0x80 };
  enum : WORD { kIdFirst = 1, kIdSecond = 2, kIdImage = 3 };
  static constexpr WORD kMsgFirstAction = 0x4003;
  static constexpr WORD kMsgSecondAction = 0x4016;

  CItemActionOverlay(const PegRect& rect, DWORD style, WORD firstNormal, WORD firstPressed,
                     WORD secondNormal, WORD secondPressed, WORD upperIcon, WORD lowerIcon,
                     WORD background, CScrollList* list);
  int Message(const PegMessage& m) override;

  CItemImage* ItemImage() const { return m_image; }
  PegBitmapButton* FirstArrow() const { return m_first; }
  PegBitmapButton* SecondArrow() const { return m_second; }
  PegThing* UpperIcon() const { return m_upper; }
  PegThing* LowerIcon() const { return m_lower; }
  // Removes itself and has the kit delete it after this message.
  void CloseOverlay();

 protected:
  struct Bitmaps {
    WORD firstNormal, firstPressed, secondNormal, secondPressed, upper, lower;
  };
  CItemActionOverlay(const PegRect& rect, DWORD style, WORD background);
  // Lays out the children over the list's selected item.
  void Build(const Bitmaps& ids);

  virtual PegThing* SelectedItem() const;
  virtual int SelectedIndex() const;
  virtual int ItemCount() const;
  virtual PegBitmap* RenderItem(bool highlighted) const;
  virtual int ScrollBarWidth() const;
  virtual void PassKey(const PegMessage& m);

 private:
  void Follow();
  void Tell(WORD type, SHORT param);

  CScrollList* m_list = nullptr;
  CItemImage* m_image = nullptr;
  PegBitmapButton* m_first = nullptr;
  PegBitmapButton* m_second = nullptr;
  PegThing* m_upper = nullptr;
  PegThing* m_lower = nullptr;
  int m_normalW = 0, m_normalH = 0, m_focusedW = 0, m_focusedH = 0;
};

class CItemActionOverlayD : public CItemActionOverlay {
 public:
  CItemActionOverlayD(const PegRect& rect, DWORD style, WORD firstNormal, WORD firstPressed,
                      WORD secondNormal, WORD secondPressed, WORD upperIcon, WORD lowerIcon,
                      WORD background, CDescriptorList* list);

 protected:
  PegThing* SelectedItem() const override;
  int SelectedIndex() const override;
  int ItemCount() const override;
  PegBitmap* RenderItem(bool highlighted) const override;
  int ScrollBarWidth() const override { return 10; }
  void PassKey(const PegMessage& m) override;

 private:
  CDescriptorList* m_dlist;
};
