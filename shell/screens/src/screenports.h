// What the shell's system screens share over their ports: a call through
// a port that may be unset, a text by id ("" without one), and the
// formatting of a count into a locale text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace screenports {

template <class F, class... A>
void Call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

inline const char16_t* TextOf(const std::function<const char16_t*(uint32_t)>& text, uint32_t id) {
  const char16_t* t = text ? text(id) : nullptr;
  return t ? t : u"";
}

// `format` with `value` into `out`; a locale text that is not one integer
// conversion ("%d", "%2i", ...) among plain characters is not used as a
// format: `fallback` (a narrow format with one integer) is.
void FormatCount(const char16_t* format, const char* fallback, int value, char16_t* out,
                 size_t size);

}  // namespace screenports
