// The line split of the shell's multi-line buttons: the text broken at
// line feeds and, where a line would run within 25 pixels of the button's
// right edge, at its last blank. Texts longer than kShellTextLimit
// characters are cut there.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "peg/pegtypes.h"

struct PegFont;

constexpr size_t kShellTextLimit = 2047;

struct ShellTextLines {
  std::vector<std::u16string> lines;  // an empty line is not drawn
  std::vector<int> widths;
  int Count() const { return static_cast<int>(lines.size()); }
};

// Width in pixels of `count` characters from `text`.
using ShellTextMeasure = std::function<int(const WCHAR* text, size_t count)>;

// Replaces `out` with the lines of `text` (null or empty: none) for a
// button `buttonWidth` pixels wide; the widest line's width.
int ShellSplitLines(const WCHAR* text, int buttonWidth, const ShellTextMeasure& measure,
                    ShellTextLines* out);
// The same measured with `font` on the kit's screen (0 without a screen).
int ShellSplitLines(const WCHAR* text, int buttonWidth, const PegFont* font, ShellTextLines* out);
