// Records in their serial form for tests: the bytes a record writes, and a
// record read back from bytes (the stream detached again, so the caller
// keeps the buffer).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ovnserialstream.h"

namespace ovntest {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes Form(T& record) {
  ovnCSerialStream s(8);
  EXPECT_EQ(record.Serialize(s), 0);
  return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetLength());
}

template <typename T>
int32_t Read(T& record, Bytes form) {
  ovnCSerialStream s(0);
  s.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
  const int32_t rc = record.Deserialize(s);
  uint16_t tag = 0;
  s.Detach(tag);
  return rc;
}

}  // namespace ovntest
