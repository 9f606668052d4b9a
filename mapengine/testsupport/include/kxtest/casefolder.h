// A temporary folder of the running test case, for the file helpers that
// plain tests call without a fixture to clean up after them: it goes when
// the case ends, also when an assertion stopped it early.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kxtest {

namespace detail {

// Removes the folders handed out during a case once the case has ended.
class CaseFolders : public ::testing::EmptyTestEventListener {
 public:
  static CaseFolders& Get() {
    // Joins gtest's listeners on first use; gtest owns and deletes it.
    static CaseFolders* const folders = [] {
      auto* f = new CaseFolders;
      ::testing::UnitTest::GetInstance()->listeners().Append(f);
      return f;
    }();
    return *folders;
  }
  void Add(const std::filesystem::path& folder) { m_folders.push_back(folder); }

 private:
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ignored;
    for (const auto& folder : m_folders) std::filesystem::remove_all(folder, ignored);
    m_folders.clear();
  }
  std::vector<std::filesystem::path> m_folders;
};

}  // namespace detail

// An empty folder named prefix + suite + "_" + case, so cases running side
// by side never share one; what an earlier, killed run left there is gone.
inline std::filesystem::path CaseFolder(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + info->test_suite_name() + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised suites and cases
  }
  auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  detail::CaseFolders::Get().Add(dir);
  return dir;
}

}  // namespace kxtest
