// A program that carries the platform builds its static objects in link
// order: the device root asked for by an earlier static constructor stays
// the root (see tests/staticorder/probe.cpp).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(StaticOrder, DeviceRootAskedForBeforeThePlatformIsBuiltStays) {
  const fs::path probe = fs::canonical("/proc/self/exe").parent_path() / "core_static_order_probe";
  ASSERT_TRUE(fs::exists(probe)) << probe;
  const fs::path root = fs::temp_directory_path() / ("static_order_" + std::to_string(::getpid()));
  const std::string command = "DEVICE_ROOT='" + root.string() + "/' '" + probe.string() + "'";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  const int status = ::pclose(out);
  std::error_code ec;
  fs::remove_all(root, ec);
  // Both the early and the later answer: the root without its trailing '/'.
  EXPECT_EQ(text, root.string() + "\n" + root.string() + "\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
}

}  // namespace
