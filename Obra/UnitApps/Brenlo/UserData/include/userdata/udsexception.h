// The user data layer's exception: a failed object store status carried
// out of the OrThrow forms and the typed value accesses, with the status's
// fixed text.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "ovnudsstatus.h"

class ovnCUDSException : public std::exception {
 public:
  // Keeps the status and an 8-bit copy of UDSErrorMessageFromStatus's text.
  explicit ovnCUDSException(int32_t status);
  int32_t GetStatus() const noexcept { return m_nStatus; }
  const char* what() const noexcept override { return m_strText.c_str(); }

 private:
  int32_t m_nStatus;
  std::string m_strText;
};

// Throws ovnCUDSException for the status.
[[noreturn]] void UdsThrowStatus(int32_t status);
// Throws ovnCUDSException when the status is negative; else returns it.
// Inline: every step of a set and every typed read passes through it.
inline int32_t UdsThrowIfFailed(int32_t status) {
  if (status < 0) [[unlikely]]
    UdsThrowStatus(status);
  return status;
}
