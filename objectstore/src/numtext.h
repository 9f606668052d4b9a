// Private: the number reading and formatting that the value conversions use,
// with the fixed semantics of the runtime calls they stand for ("%lf",
// wcstoul and wcstol with 32-bit results, "%f", "%u", "%d", "%c").
#pragma once

#include <cstdint>
#include <string>

namespace ovnnum {

// Only '0'-'9', '.', '-' and 'E' pass (an empty text passes).
bool AcceptedNumberText(const char16_t* text) noexcept;
// "%lf": 0.0 when nothing converts.
double ScanDouble(const char16_t* text) noexcept;
// wcstoul base 10, 32-bit: a leading '-' negates modulo 2^32, overflow gives
// 4294967295. `end` receives the index after the number (0 when none).
uint32_t ScanUInt32(const char16_t* text, int32_t* end) noexcept;
// wcstol base 10, 32-bit: overflow gives INT32_MAX or INT32_MIN.
int32_t ScanInt32(const char16_t* text) noexcept;

// Truncation toward zero; NaN and values outside the range give the
// intermediate's minimum (as the device's FPU does).
int64_t TruncI64(double v) noexcept;
int32_t TruncI32(double v) noexcept;

std::u16string FormatDouble(double v);      // "%f"
std::u16string FormatUnsigned(uint32_t v);  // "%u"
std::u16string FormatSigned(int32_t v);     // "%d"

}  // namespace ovnnum
