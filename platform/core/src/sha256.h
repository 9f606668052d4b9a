// SHA-256 (FIPS 180-4, "Secure Hash Standard", NIST, 2015, sections 4.1.2,
// 4.2.2, 5.3.3 and 6.2). Private to platform/core: the device password's
// digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ce::detail {

std::array<uint8_t, 32> sha256(const uint8_t* data, size_t size);

}  // namespace ce::detail
