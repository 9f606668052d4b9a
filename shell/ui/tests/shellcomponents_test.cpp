// The engine manager's lookup in the shell: nothing is found; over a table,
// the exact entry wins over its owner's wherever they stand.
#include "shell/shellcomponents.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellComponents, TheShellFindsNoComponent) {
  for (uint32_t id : {0x0D00002Fu, 0x07000001u, 0x01000000u, 0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(GetComponentShell(id), nullptr);
  }
}

TEST(ShellComponents, ExactEntryBeforeOwnerWhateverTheOrder) {
  auto* owner = reinterpret_cast<ovnBCComponent*>(0x1000);
  auto* exact = reinterpret_cast<ovnBCComponent*>(0x2000);
  auto* saved = reinterpret_cast<ovnBCComponent*>(0x3000);
  const ovnComponentEntry_t ownerFirst[] = {
      {0x07000000u, owner}, {0x07000001u, exact}, {0, nullptr}};
  const ovnComponentEntry_t exactFirst[] = {
      {0x07000001u, exact}, {0x07000000u, owner}, {0, nullptr}};
  for (const auto* table : {ownerFirst, exactFirst}) {
    EXPECT_EQ(LookUpComponent(0x07000001u, table, saved), exact);
    EXPECT_EQ(LookUpComponent(0x0700000Eu, table, saved), owner);
    EXPECT_EQ(LookUpComponent(0x08000001u, table, saved), nullptr);
    // Saved settings own the whole 0x0D range, table or not.
    EXPECT_EQ(LookUpComponent(0x0D00002Fu, table, saved), saved);
  }
}

}  // namespace
