// A benchmark's own media library: a fresh device under the temporary
// folder with "\HDD\USER", the component manager with the library
// registered, the library started once to make its schema, `fill` writing
// the benchmark's rows into the database file with SQLite, and the library
// started again over them. The destructor stops it and removes the device.
#pragma once

#include <unistd.h>

#include <ce/files.h>

#include <filesystem>
#include <functional>
#include <string>

#include "media/medialibrary.h"

namespace benchsupport {

class MediaLibrary {
 public:
  // `folder` names the device's folder (the process id is added).
  MediaLibrary(const std::string& folder, const MediaLibConfig& config,
               const std::function<void(const std::string& file)>& fill)
      : m_root(std::filesystem::temp_directory_path() /
               (folder + "_" + std::to_string(::getpid()))),
        m_config(config) {
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root / "HDD" / "USER");
    ce::set_device_root(m_root.string());
    SysCompMgrCreate(nullptr, &m_manager);
    SysCompMgrRegister(m_manager, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create);
    Start();  // makes the schema
    Stop();
    fill(File());
    Start();
  }
  ~MediaLibrary() {
    Stop();
    SysCompMgrDestroy(m_manager);
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  MediaLibrary(const MediaLibrary&) = delete;
  MediaLibrary& operator=(const MediaLibrary&) = delete;

  std::string File() const { return (m_root / "HDD" / "USER" / "Sonapix.db").string(); }
  std::string Root() const { return m_root.string(); }
  void* Library() const { return m_lib; }

 private:
  void Start() {
    MediaDbVersionCheck();
    SysCompMgrCreateInstance(m_manager, kClassMediaLibrary, &m_lib);
    SysCompInit(m_lib, &m_config);
  }
  void Stop() {
    if (m_lib) SysCompUninit(m_lib);
    m_lib = nullptr;
  }

  std::filesystem::path m_root;
  MediaLibConfig m_config;
  SysCompMgr* m_manager = nullptr;
  void* m_lib = nullptr;
};

}  // namespace benchsupport
