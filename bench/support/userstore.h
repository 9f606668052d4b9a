// A benchmark's own user store: a fresh device under the temporary folder
// with the user layout, the store opened as "\HDD\USER\user1.uds" and one
// working clone. Install() makes it the items' context source once the
// benchmark has filled it; the destructor takes it out again, closes the
// store and removes the device.
#pragma once

#include <unistd.h>

#include <ce/files.h>

#include <filesystem>
#include <string>

#include <uds/test/userlayout.h>

#include "items/itemstore.h"

namespace benchsupport {

class UserStore : public UdsContextSource {
 public:
  // `folder` names the device's folder (the process id is added).
  explicit UserStore(const std::string& folder)
      : m_root(std::filesystem::temp_directory_path() /
               (folder + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(m_root);
    lw::WriteUserLayout(m_root / "HDD" / "USER", "user.lay", false);
    m_saved = ce::device_root();
    ce::set_device_root(m_root.string());
    m_master.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"user.lay", 0, 0, u"", false, u"", u"");
    m_master.CloneOrThrow(m_ctx);
  }
  ~UserStore() override {
    SetItemContextSource(nullptr);
    m_ctx.Close();
    m_master.Close();
    ce::set_device_root(m_saved);
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  UserStore(const UserStore&) = delete;
  UserStore& operator=(const UserStore&) = delete;

  void Install() { SetItemContextSource(this); }
  UdsContextPtr* GetUDSContext() override {
    auto* c = new UdsContextPtr();
    m_master.CloneOrThrow(*c);
    return c;
  }
  int32_t ReleaseUDSContext(UdsContextPtr* c) override {
    delete c;
    return 0;
  }
  UdsContextPtr& Context() { return m_ctx; }
  const std::filesystem::path& Root() const { return m_root; }

 protected:
  UdsContextPtr m_ctx;  // the clone the benchmark fills and reads

 private:
  std::filesystem::path m_root;
  std::string m_saved;
  UdsContextPtr m_master;
};

}  // namespace benchsupport
