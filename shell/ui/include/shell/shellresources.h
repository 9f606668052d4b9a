// The kit resources the shell registers on the GUI thread: its four fonts
// (45 titles, 42 buttons and the screen default, 43 labels, 44 small
// texts) in the Latin or the Greek set, and kit bitmaps taken by image
// index from the image pack. An entry already there is overwritten.
#pragma once

#include <cstdint>

constexpr uint32_t kShellFontTitle = 45, kShellFontButton = 42, kShellFontLabel = 43,
                   kShellFontSmall = 44;
constexpr uint32_t kShellBackgroundBitmap = 42;
// The ground every control gets unless it has a picture of its own (the
// GUI engine's default control background): a pack image outside the
// named table, light under black texts.
constexpr uint32_t kShellControlBackgroundBitmap = 36;
inline constexpr char kShellControlBackgroundImage[] = "bknd_Control.bmp";

void RegisterShellFonts(bool greek);
// Whether the Greek set is the one registered last.
bool ShellGreekFontsRegistered();
// Registers the pack's image of that index (ShellImageName) as kit bitmap
// `kitId`; false, nothing changed, when the pack or the image is missing.
bool RegisterPackBitmap(uint32_t kitId, uint32_t imageIndex);
// The same for a pack image by its name.
bool RegisterPackBitmapNamed(uint32_t kitId, const char* name);
