// The fixture every journey suite derives from: before each journey the
// suite's shared booted device (one boot a suite, named after it without
// "Journey"), driving, back on the map; after a failed one a snapshot and
// the journals are kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journey.h"
#include "peg/pegrecords.h"

namespace journey {

// The 16-bit bitmaps of `ids` from the image pack the device loads, in
// that order; empty (and `why` says why) when one is missing.
std::vector<PegBitmap> PackBitmaps(const Device& d, const std::vector<uint32_t>& ids,
                                   std::string* why);

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    if (suite.ends_with("Journey")) suite.resize(suite.size() - 7);
    std::string error;
    d = Shared(suite, &error);
    ASSERT_NE(d, nullptr) << error;
    d->Drive(true);
    ASSERT_TRUE(d->BackToMap()) << "not back on the map: " << d->Texts().Dump();
  }
  void TearDown() override {
    if (d && HasFailure()) d->Keep(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  Device* d = nullptr;
};

}  // namespace journey
