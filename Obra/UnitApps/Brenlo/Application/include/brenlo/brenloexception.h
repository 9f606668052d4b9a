// The application's own start-up failure, its text shown to the user.
#pragma once

#include <stdexcept>

class CBrenloException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
