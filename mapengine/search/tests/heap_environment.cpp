// The place tables' name indexes come from the engine heap: one region for
// the whole run.
#include <gtest/gtest.h>

#include <vector>

#include "kxtest/engineheap.h"

namespace {

class EngineHeap : public ::testing::Environment {
 public:
  void SetUp() override { kxtest::UseEngineHeap(m_region); }

 private:
  std::vector<uint8_t> m_region = std::vector<uint8_t>(8u << 20);
};

const auto* const g_heap = ::testing::AddGlobalTestEnvironment(new EngineHeap);

}  // namespace
