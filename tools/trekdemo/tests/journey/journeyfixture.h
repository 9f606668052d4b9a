// The fixture every journey suite derives from: before each journey the
// suite's booted device (named after the suite without "Journey"), driving,
// back on the map. A suite boots its own device, which it ends as it ends;
// a journey after a failed one boots anew, so it starts from a device that
// works, and a suite whose journeys change what the next one starts from
// boots anew for each (FreshEachJourney). After a failed journey a
// snapshot and the journals are kept.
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
  // The suite's device ends with the suite: nothing of it is left to the next.
  static void TearDownTestSuite() { EndShared(); }

  void SetUp() override {
    std::string suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    if (suite.ends_with("Journey")) suite.resize(suite.size() - 7);
    std::string error;
    d = Shared(suite, &error, Options(), FreshEachJourney());
    ASSERT_NE(d, nullptr) << error;
    d->Drive(true);
    ASSERT_TRUE(d->BackToMap()) << "not back on the map: " << d->Texts().Dump();
  }
  void TearDown() override {
    if (d && HasFailure()) {
      d->Keep(::testing::UnitTest::GetInstance()->current_test_info()->name());
      // What the failed journey left (a screen, a setting, the clock) is
      // not the next journey's start.
      EndShared();
    }
  }
  // What the suite's device boots with.
  virtual BootOptions Options() const { return {}; }
  // Each journey on a device of its own: what it stores or leaves set is
  // what another journey of the suite starts from otherwise.
  virtual bool FreshEachJourney() const { return false; }

  Device* d = nullptr;
};

}  // namespace journey
