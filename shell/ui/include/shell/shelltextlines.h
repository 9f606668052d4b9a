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
#include "ui/multilinetext.h"

struct PegFont;

constexpr size_t kShellTextLimit = 2047;

// Width in pixels of `count` characters from `text`.
using ShellTextMeasure = std::function<int(const WCHAR* text, size_t count)>;

// Replaces `out` with the lines of `text` (null or empty: none) for a
// button `buttonWidth` pixels wide; the widest line's width.
int ShellSplitLines(const WCHAR* text, int buttonWidth, const ShellTextMeasure& measure,
                    TextLines* out);
// The same measured with `font` on the kit's screen (0 without a screen):
// the multi-line buttons' splitter in the shell.
int ShellSplitLines(const WCHAR* text, int buttonWidth, const PegFont* font, TextLines* out);
