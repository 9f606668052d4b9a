// A package folder "C:\Pkg\" for the wizard's tests: a fresh PC root in a
// temporary folder with the built language libraries and licences copied
// into "LNG", and the log's current folder moved there.
#pragma once

#include <ce/pcpaths.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "uplift/wizardtexts.h"

namespace uplift_test {

class Package {
 public:
  // languages: the library codes copied ("En", "Gr", ...).
  explicit Package(std::initializer_list<const char*> languages = {"En", "Gr"}) {
    char tmpl[] = "/tmp/uplift_pkgXXXXXX";
    root_ = ::mkdtemp(tmpl);
    std::filesystem::create_directories(root_ + "/Pkg/LNG");
    for (const char* lang : languages) {
      for (const char* dir : {UPLIFT_PACKAGE_DIR "/LNG/", UPLIFT_TESTLNG_DIR "/"})
        for (const std::string& name : {std::string(lang) + ".dll", std::string(lang) + "_Lic.rtf"})
          if (std::filesystem::exists(std::string(dir) + name))
            std::filesystem::copy_file(std::string(dir) + name, root_ + "/Pkg/LNG/" + name);
    }
    ce::set_pc_root(root_);
    uplift::SetProgramFolderForTest(u"C:\\Pkg\\");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ + "/Pkg");
  }
  ~Package() {
    uplift::FreeLanguageLibraries();
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }

 private:
  std::string root_;
  std::filesystem::path old_;
};

// Sets LANG for one scope.
class Lang {
 public:
  explicit Lang(const char* value) {
    const char* old = std::getenv("LANG");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      ::setenv("LANG", value, 1);
    else
      ::unsetenv("LANG");
  }
  ~Lang() {
    if (had_)
      ::setenv("LANG", old_.c_str(), 1);
    else
      ::unsetenv("LANG");
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace uplift_test
