// The head both pick lists share: the title bar label and the order box
// under it, built the same way and renamed together on a language change.
#pragma once

#include "addmedia.h"
#include "photoview/combobox.h"

struct PickHeaderTexts {
  int32_t title;
  int32_t orders[3];
};

// Each control is stored before it is created so that the dialog's clean
// up deletes it even when its creation fails.
bool BuildPickTitle(SimpleLabel*& title, HWND window, HINSTANCE res, UiBitmap* bg, UiBitmap* bar,
                    int32_t width, int32_t text);
bool BuildPickOrder(SimpleCombobox*& order, HWND window, HINSTANCE res, UiBitmap** box,
                    UiBitmap* bg, const PickHeaderTexts& texts, const int32_t sorts[3]);
// Takes the new language library and sets the texts again.
void RenamePickHeader(LPARAM resources, SimpleLabel* title, SimpleCombobox* order,
                      const PickHeaderTexts& texts);
