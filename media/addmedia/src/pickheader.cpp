#include "pickheader.h"

namespace {

constexpr UINT kHeaderFormatLeft = 4;

bool HeaderHasPixels(const UiBitmap* b) { return b && b->pixels; }

}  // namespace

bool BuildPickTitle(SimpleLabel*& title, HWND window, HINSTANCE res, UiBitmap* bg, UiBitmap* bar,
                    int32_t width, int32_t text) {
  title = new SimpleLabel(bg, 0);
  if (!title->Create(window, res, 0, 23, HeaderHasPixels(bar) ? bar->width : width,
                     HeaderHasPixels(bar) ? bar->height : 22))
    return false;
  title->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, kHeaderFormatLeft);
  title->SetImage(bar, nullptr, 0);
  title->SetMargins(0, 5, 0, 0);
  title->SetText(AddMediaText(text).c_str());
  return true;
}

bool BuildPickOrder(SimpleCombobox*& order, HWND window, HINSTANCE res, UiBitmap** box,
                    UiBitmap* bg, const PickHeaderTexts& texts, const int32_t sorts[3]) {
  order = new SimpleCombobox(box[0], box[1], box[2], box[3], box[4], box[5], box[6], box[7], box[8],
                             box[9], bg, 8);
  if (!order->Create(window, res, 5, 54, HeaderHasPixels(box[0]) ? box[0]->width : 229, 90))
    return false;
  order->SetFont(14, 0, kUiFontFace, 1, 0, kHeaderFormatLeft);
  for (int i = 0; i < 3; ++i) order->AddString(AddMediaText(texts.orders[i]).c_str(), sorts[i]);
  return true;
}

void RenamePickHeader(LPARAM resources, SimpleLabel* title, SimpleCombobox* order,
                      const PickHeaderTexts& texts) {
  AddMedia().resources = reinterpret_cast<HINSTANCE>(resources);
  if (title) title->SetText(AddMediaText(texts.title).c_str());
  if (order)
    for (int i = 0; i < 3; ++i) order->SetItemText(i, AddMediaText(texts.orders[i]).c_str());
}
