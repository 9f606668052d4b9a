/*
 * Creates an encoder handle, requires a zero return code, then destroys it.
 */
#include <gtest/gtest.h>
#include "voxcap/aacenc.h"
TEST(AacSmoke, Creates) {
  AacEncHandle* h = nullptr;
  ASSERT_EQ(AacEncCreate(&h), 0);
  AacEncDestroy(h);
}
