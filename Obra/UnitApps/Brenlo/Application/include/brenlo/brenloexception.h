// The application's own failure: the screens show its text; one that
// escapes the start shows the program's generic start failure instead.
#pragma once

#include <stdexcept>

class CBrenloException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
