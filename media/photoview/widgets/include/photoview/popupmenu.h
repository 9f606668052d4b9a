// The modal pop-up menu: a kit dialog with a title bar, one row per item
// and a bottom strip at a given place over the screen that opens it. The
// result is the chosen item's value, or 2 when it was left without one
// (Menu key, card removed, a failed start).
#pragma once

#include <memory>

#include "media/translist.h"
#include "media/uidialogs.h"
#include "photoview/transbutton.h"

constexpr INT_PTR kPopupNoChoice = 2;

struct PopupMenuItem {
  WCHAR text[260];
  int32_t value;
  int32_t param;
  int32_t state;  // 0: shown, cannot be chosen
};

// The menu's rows: selection follows the pen, lifting it on the selected
// row chooses it; no dragging or flinging.
class PopupMenuList : public TransList {
 public:
  using TransList::TransList;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void DrawItemBackground(const RECT& item, bool selected) override;
};

class PopupMenuDialog : public SimpleDialog, public TransListSource {
 public:
  PopupMenuDialog(HINSTANCE resources, const WCHAR* title, int32_t x, int32_t y);
  ~PopupMenuDialog() override;

  // 1; 0 once the window exists or without memory.
  int32_t AddItem(const WCHAR* text, int32_t value, int32_t param);
  void SetItemState(int32_t index, int32_t state);
  int32_t GetItemState(int32_t index);
  INT_PTR Run(HWND parent) { return DoModal(m_resources, kUiDialogTemplate, parent); }

  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  void OnCardRemoved(int32_t) override { EndDialog(kPopupNoChoice); }
  void OnUpKeyDown() override { ListKey(38, true); }
  void OnDownKeyDown() override { ListKey(40, true); }
  void OnKey1Down() override { EndDialog(kPopupNoChoice); }  // the Menu key
  // Back and Escape leave the menu as the Menu key does; without this the
  // menu could only be left by the Menu key or a choice.
  void OnBackKeyDown() override { EndDialog(kPopupNoChoice); }
  void OnEnterKeyDown() override { ListKey(13, true); }
  void OnUpKeyUp() override { ListKey(38, false); }
  void OnDownKeyUp() override { ListKey(40, false); }
  LRESULT OnOk() override {
    ListKey(13, true);
    return 0;
  }
  LRESULT OnCancel() override {
    EndDialog(kPopupNoChoice);
    return 0;
  }

  // The item provider.
  int32_t GetCount() override { return m_items.Count(); }
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t index) override { return GetItemState(index); }

  LRESULT OnActivated(WPARAM index);
  LRESULT OnRedrawRequest();
  LRESULT OnPen(UINT message, LPARAM point);
  PopupMenuList* List() const { return m_list.get(); }

  static const UiMessageMap s_messageMap;

 private:
  void ListKey(UINT key, bool down);
  void DrawAll();
  HINSTANCE m_resources;
  WCHAR m_title[260] = {};
  int32_t m_x, m_y;
  CMPtrArray m_items{nullptr};
  UiBitmap* m_images[9] = {};
  int32_t m_loaded[9] = {};
  std::unique_ptr<TransLabel> m_titleLabel, m_bottomLabel;
  std::unique_ptr<PopupMenuList> m_list;
  HDC m_bufferDC = nullptr;
  HBITMAP m_buffer = nullptr;
  HGDIOBJ m_bufferOld = nullptr;
  uint16_t* m_pixels = nullptr;
  RECT m_client{};
  HFONT m_titleFont = nullptr, m_itemFont = nullptr;
};
