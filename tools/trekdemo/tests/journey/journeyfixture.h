// The fixture every journey suite derives from: before each journey the
// suite's shared booted device (one boot a suite, named after it without
// "Journey"), driving, back on the map; after a failed one a snapshot and
// the journals are kept.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "journey.h"

namespace journey {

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
