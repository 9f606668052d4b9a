// The shared text helpers; see textutils.h.
#include "ui/textutils.h"

#include <cwctype>

#include "ce/codepage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegthing.h"

namespace {

// Its length of three is also the limit in the fitting code: texts no longer than this are never
// shortened.
const std::u16string kEllipsis = u"...";

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

// Only -1 asks for the control's font; other negative indices give null. A null control also ends
// in null here, as the cast passes null through.
const PegFont* FontOf(const PegThing* control, int fontIndex) {
  if (fontIndex != -1) return fontIndex < 0 ? nullptr : PegGetFont(static_cast<DWORD>(fontIndex));
  const auto* prompt = dynamic_cast<const PegPrompt*>(control);
  return prompt != nullptr ? prompt->Font() : nullptr;
}

// Latin-1 letters fold here whatever the host locale is.
uint32_t Lower(uint32_t c) {
  // Capitals lie 32 below their small letters, as 0xC4 and 0xE4 do. 0xD7 is the multiplication
  // sign and has no other case.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return static_cast<uint32_t>(std::towlower(static_cast<wint_t>(c)));
}

}  // namespace

std::u16string FitTextToWidth(const std::u16string& text, const PegThing* control, int fontIndex,
                              int extra) {
  std::u16string out = text;
  const PegFont* font = FontOf(control, fontIndex);
  PegScreen* screen = PegThing::Screen();
  if (control == nullptr || font == nullptr || screen == nullptr || text.size() <= kEllipsis.size())
    return out;
  const int width = control->Rect().right - control->Rect().left + 1;
  // The whole text may fill the width exactly, while a shortened one must stay below it.
  if (width >= extra + screen->TextWidth(Wide(out), font)) return out;
  // Each round gives up one more character: "Waypoint" becomes "Waypo...", then "Wayp...". The
  // last round leaves the dots alone, even if they do not fit.
  for (size_t i = text.size(); i >= kEllipsis.size(); --i) {
    out = text.substr(0, i - kEllipsis.size()) + kEllipsis;
    if (extra + screen->TextWidth(Wide(out), font) < width) break;
  }
  return out;
}

std::u16string FitTextWithTail(const std::u16string& text, const std::u16string& tail,
                               const PegThing* control, int fontIndex, int extra) {
  const PegFont* font = FontOf(control, fontIndex);
  PegScreen* screen = PegThing::Screen();
  if (tail.empty() || font == nullptr || screen == nullptr)
    return FitTextToWidth(text, control, fontIndex, extra) + tail;
  // The tail's width is counted as extra. In a control 100 wide, a tail of 30 and an extra of 5
  // leave 65 for the name.
  return FitTextToWidth(text, control, fontIndex, extra + screen->TextWidth(Wide(tail), font)) +
         tail;
}

std::u16string WideFromNarrow(const char* text, size_t count) {
  if (text == nullptr || *text == 0) return {};
  const size_t bytes = count == 0 ? std::char_traits<char>::length(text) : count;
  // The length is passed on as a signed 32-bit number, so larger counts give an empty text.
  if (bytes > 0x7FFFFFFF) return {};
  const auto n = static_cast<int32_t>(bytes);
  // The first call, without a buffer, only asks for the size; the second fills a string of exactly
  // that size.
  const int32_t units = MultiByteToWideChar(CP_ACP, 0, text, n, nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, n, reinterpret_cast<LPWSTR>(out.data()), units);
  return out;
}

// An empty prefix matches any text that is not null.
bool StartsWithNoCase(const WCHAR* text, const WCHAR* prefix, uint16_t textLength,
                      uint16_t prefixLength) {
  if (text == nullptr || prefix == nullptr || textLength < prefixLength) return false;
  for (uint16_t i = 0; i < prefixLength; ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

bool StartsWithNoCaseZ(const WCHAR* text, const WCHAR* prefix) {
  if (text == nullptr || prefix == nullptr) return false;
  size_t t = 0, p = 0;
  while (text[t] != 0) ++t;
  while (prefix[p] != 0) ++p;
  // A longer length would wrap in the 16-bit cast. A prefix of 65536 characters would become 0 and
  // match everything.
  if (t > 0xFFFF || p > 0xFFFF) return false;
  return StartsWithNoCase(text, prefix, static_cast<uint16_t>(t), static_cast<uint16_t>(p));
}

// 13 becomes 16 and 16 stays. Values above 65528 wrap to 0 in the cast back to 16 bits.
uint16_t RoundUpTo8(uint16_t value) { return static_cast<uint16_t>((value + 7u) & ~7u); }
