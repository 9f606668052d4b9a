// The music view library's own kit pieces: messages to the other open
// dialogs of the library, the library's table-value call, and the cover
// picture of a song: the tag's bytes checked and decoded, fitted to a box.
#pragma once

#include <cstdint>

#include "ce/winuser.h"
#include "media/component.h"
#include "media/medialibclient.h"
#include "media/uibitmap.h"

// Posts the close-all (0x1000) to the dialog opened just after `window`;
// nothing when it is the last one or not open.
void UiNotifyNextWindow(HWND window);
// Posts the close-all to the first open dialog, when there is one.
void UiNotifyFirstWindow();
// Entry 35 of the library: 1 when it answered 0.
int32_t MvQueryValue(CMediaLibClient* client, int32_t table, int32_t record, uint32_t field,
                     void* buffer, int32_t size);

// A picture held in memory decoded into a new record of the format's
// depth; null for an empty buffer or a picture the decoders refuse.
UiBitmap* UiDecodeImageFromMemory(SysCompMgr* manager, const void* buffer, int32_t length,
                                  uint32_t format);
// A picture held in memory decoded at the size that fits the box (its
// proportions kept, centred, 16-bit); null when it does not decode.
UiBitmap* MvDecodeFitted(SysCompMgr* manager, const void* buffer, int32_t length, int32_t width,
                         int32_t height);
// A 16-bit copy of the picture scaled to fit the box, proportions kept
// and centred; null for a picture without pixels.
UiBitmap* MvFitPicture(const UiBitmap* picture, int32_t width, int32_t height);

// Whether the bytes hold a whole picture: a JPEG up to its end marker, a
// PNG up to its end chunk, a GIF to its trailer, a BMP of its stated size.
// A picture cut short (a tag frame that states more than the file holds)
// is refused, so its remains are never shown as a cover.
bool MvPictureComplete(const uint8_t* bytes, int32_t size);

// The cover of a song file through the tag reader (a component of class
// 0x94140075): the picture bytes are used only when their count is
// positive, within the file's size and a whole picture, and only a picture that decodes is
// returned; null otherwise (the caller shows its fallback picture).
UiBitmap* MvReadCover(SysCompMgr* manager, void* tagReader, const WCHAR* path, int32_t width,
                      int32_t height);
