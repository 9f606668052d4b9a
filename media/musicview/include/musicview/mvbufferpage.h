// The base of the music pages whose controls are all windowless: one
// 16-bit off-screen buffer of the client size with the page background,
// every control drawing into it, the buffer copied to the screen when the
// page paints. The buffer is given up while a child window runs over the
// page and made again afterwards.
#pragma once

#include <string>
#include <vector>

#include "media/translist.h"
#include "media/uidialogs.h"
#include "media/uibitmap.h"
#include "photoview/transbutton.h"

class MvBufferPage : public SimpleDialog {
 public:
  explicit MvBufferPage(HINSTANCE resources) : m_resources(resources) {}
  ~MvBufferPage() override;

  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  // The buffer covers the whole client: nothing to erase under it.
  LRESULT OnEraseBackground() override { return 1; }
  // Background and every visible control into the buffer; the window
  // invalidated.
  void RedrawAll();
  // Pen messages in client coordinates.
  virtual LRESULT OnPen(UINT message, int32_t x, int32_t y) = 0;
  HINSTANCE Resources() const { return m_resources; }
  std::u16string Text(UINT id) const;
  uint16_t* Pixels() const { return m_pixels; }
  int32_t BufferWidth() const { return m_width; }
  int32_t BufferHeight() const { return m_height; }

  static const UiMessageMap s_messageMap;

 protected:
  // Full screen; the client size kept.
  void PlacePage();
  UiBitmap* Picture(int32_t id);
  int32_t MakeBuffer();
  void FreeBuffer();
  // Controls draw in the order added; they stay the page's to delete.
  void AddControl(TransControl* control) { m_controls.push_back(control); }
  TransLabel* MakeLabel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t points, COLORREF colour,
                        int32_t bold, UiBitmap* picture, UiBitmap* mask);
  // Runs a child window with the buffer given up around it.
  INT_PTR RunChild(SimpleDialog* child);

  HINSTANCE m_resources;
  RECT m_client{0, 0, 240, 320};
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  uint16_t* m_pixels = nullptr;
  int32_t m_width = 240, m_height = 320;
  std::vector<TransControl*> m_controls;
  std::vector<HFONT> m_fonts;
};
