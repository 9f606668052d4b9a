/*
 * Splits button text into lines in two passes: the first turns blanks into line feeds where a line
 * grows too wide, the second cuts at every line feed and measures each piece. The measuring
 * function is passed in, so the font overload only supplies one backed by the screen.
 */
#include "shell/shelltextlines.h"

#include <algorithm>

#include "peg/pegscreen.h"
#include "peg/pegthing.h"

namespace {

constexpr WCHAR kLineFeed = 10, kBlank = 32;
// Room kept free at a line's right for the button's frame.
constexpr int kWrapMargin = 25;

}  // namespace

int ShellSplitLines(const WCHAR* text, int buttonWidth, const ShellTextMeasure& measure,
                    TextLines* out) {
  out->lines.clear();
  out->widths.clear();
  if (!text || !*text) return 0;
  size_t length = 0;
  while (length < kShellTextLimit && text[length]) ++length;

  std::vector<WCHAR> wrapped(text, text + length);
  size_t lineStart = 0, lastBlank = 0;
  for (size_t i = 0; i < length; ++i) {
    // Zero means no blank seen yet, so a blank at index 0 never breaks. At 6 pixels a character
    // and width 100, "aaaa bbbb cccc" breaks at i = 13 (78 + 25 >= 100), on blank 9.
    if (lastBlank != 0 &&
        measure(wrapped.data() + lineStart, i - lineStart) + kWrapMargin >= buttonWidth) {
      wrapped[lastBlank] = kLineFeed;
      lineStart = i;
    }
    if (wrapped[i] == kLineFeed)
      lineStart = i + 1;
    else if (wrapped[i] == kBlank)
      lastBlank = i;
  }

  int widest = 0;
  size_t from = 0;
  // Running to i == length closes the last line; "end\n" therefore yields "end" and an empty line.
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && wrapped[i] != kLineFeed) continue;
    std::u16string line(reinterpret_cast<const char16_t*>(wrapped.data()) + from, i - from);
    const int width = line.empty() ? 0 : measure(wrapped.data() + from, i - from);
    out->lines.push_back(std::move(line));
    out->widths.push_back(width);
    widest = std::max(widest, width);
    from = i + 1;
  }
  return widest;
}

int ShellSplitLines(const WCHAR* text, int buttonWidth, const PegFont* font, TextLines* out) {
  PegScreen* screen = PegThing::Screen();
  return ShellSplitLines(
      text, buttonWidth,
      [&](const WCHAR* t, size_t count) {
        // Without a screen all widths are 0, yet line feeds still split.
        return screen && count ? screen->TextWidth(t, font, static_cast<int>(count)) : 0;
      },
      out);
}
