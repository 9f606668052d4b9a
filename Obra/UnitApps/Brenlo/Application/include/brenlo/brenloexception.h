// The application's own failure: the screens show its text; one that
// escapes the start shows the program's generic start failure instead.
// It is no standard exception, so a handler for those never takes it for
// one and shows its text where the generic text belongs.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ce/utf.h"

class CBrenloException {
 public:
  explicit CBrenloException(std::u16string_view text)
      : m_text(std::make_shared<const Texts>(Texts{std::u16string(text), ce::to_utf8(text)})) {}
  // Narrow texts are UTF-8.
  explicit CBrenloException(std::string_view text)
      : m_text(std::make_shared<const Texts>(Texts{ce::from_utf8(text), std::string(text)})) {}
  explicit CBrenloException(const char* text)
      : CBrenloException(std::string_view(text ? text : "")) {}
  explicit CBrenloException(const std::string& text) : CBrenloException(std::string_view(text)) {}
  explicit CBrenloException(const char16_t* text)
      : CBrenloException(std::u16string_view(text ? text : u"")) {}
  // Copies share the text: copying a thrown exception cannot fail.
  CBrenloException(const CBrenloException&) noexcept = default;
  CBrenloException& operator=(const CBrenloException&) noexcept = default;
  ~CBrenloException() = default;

  const char16_t* GetMessage() const noexcept { return m_text->wide.c_str(); }
  // The same text in UTF-8, for logs and the narrow screens.
  const char* what() const noexcept { return m_text->narrow.c_str(); }

 private:
  struct Texts {
    std::u16string wide;
    std::string narrow;
  };
  std::shared_ptr<const Texts> m_text;
};
