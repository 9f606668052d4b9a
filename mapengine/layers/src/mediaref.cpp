#include "kx/layers/mediaref.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// One "%d": blanks, an optional sign, digits; the value keeps its low 32
// bits when it is larger.
bool ReadNumber(const char*& p, uint32_t* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  if (end == p) return false;
  p = end;
  *out = static_cast<uint32_t>(static_cast<unsigned long long>(v));
  return true;
}

}  // namespace

int32_t ParseMediaRef(const char* text) {
  if (!text || !*text || !std::strchr(text, ':')) return -1;
  const char* p = text;
  uint32_t first = 0, second = 0;
  if (!ReadNumber(p, &first) || *p != ':') return -1;
  ++p;
  if (!ReadNumber(p, &second)) return -1;
  return static_cast<int32_t>((first << 22) ^ (second & 0x3FFFFFu));
}
