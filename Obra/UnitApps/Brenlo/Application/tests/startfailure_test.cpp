// The start failure's text for what escapes the program's start: a
// standard exception says what failed; the application's and the user
// data layer's own exceptions, and anything else, give the generic text.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "brenlo/brenloexception.h"
#include "brenlo/programentry.h"
#include "userdata/udsexception.h"

namespace {

constexpr const char16_t* kGenericStartFailure = u"Internal error while initialize BrenloManager.";

template <typename E>
std::exception_ptr Thrown(const E& e) {
  try {
    throw e;
  } catch (...) {
    return std::current_exception();
  }
}

TEST(StartFailureText, StandardExceptionsSayTheirOwnTextTheApplicationsGiveTheGenericText) {
  struct Case {
    const char* what;
    std::exception_ptr thrown;
    std::u16string shown;
  };
  const Case cases[] = {
      {"std::runtime_error", Thrown(std::runtime_error("Failed to initialize")),
       u"Failed to initialize"},
      {"std::bad_alloc", Thrown(std::bad_alloc()), u"std::bad_alloc"},
      {"CBrenloException", Thrown(CBrenloException("Empty map is absent")), kGenericStartFailure},
      {"CBrenloException (wide)", Thrown(CBrenloException(u"Failed to load map images")),
       kGenericStartFailure},
      {"ovnCUDSException", Thrown(ovnCUDSException(UDS_E_INTERNAL)), kGenericStartFailure},
      {"int", Thrown(7), kGenericStartFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StartFailureText(c.thrown), c.shown);
  }
}

TEST(StartFailureText, TheApplicationsExceptionIsNoStandardOne) {
  // A handler for standard exceptions must not take it and show its text.
  bool tookStandard = false;
  try {
    try {
      throw CBrenloException("Empty map is absent");
    } catch (const std::exception&) {
      tookStandard = true;
    }
  } catch (const CBrenloException& e) {
    EXPECT_EQ(std::u16string(e.GetMessage()), u"Empty map is absent");
    EXPECT_STREQ(e.what(), "Empty map is absent");
  }
  EXPECT_FALSE(tookStandard);
}

TEST(StartFailureText, CopiesOfTheApplicationsExceptionKeepTheText) {
  CBrenloException c(u"other");
  {
    CBrenloException a(u"Stra\u00dfe");
    CBrenloException b = a;
    c = b;
  }
  // The originals are gone; the copy still has the text in both forms.
  EXPECT_EQ(std::u16string(c.GetMessage()), u"Stra\u00dfe");
  EXPECT_STREQ(c.what(),
               "Stra\xc3\x9f"
               "e");
  EXPECT_EQ(std::u16string(CBrenloException(static_cast<const char16_t*>(nullptr)).GetMessage()),
            u"");
}

}  // namespace
