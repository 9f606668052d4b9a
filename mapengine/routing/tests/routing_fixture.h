// Routing tests' files: ini texts on a per-test device root, opened through
// the engine's file hooks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace rtest {

typedef std::vector<kxtest::IniSection> Sections;

class RoutingFilesTest : public kxtest::EngineFilesTest {
 protected:
  void WriteIni(const std::string& path, const Sections& s) {
    root.Write(path, kxtest::BuildIni(s));
  }
  // Writes and opens a configuration file.
  std::unique_ptr<ConfigFile> Open(const std::string& path, const Sections& s) {
    WriteIni(path, s);
    auto f = std::make_unique<ConfigFile>();
    EXPECT_TRUE(f->Open(path.c_str())) << path;
    return f;
  }
  kxtest::DeviceRoot root;
};

}  // namespace rtest
