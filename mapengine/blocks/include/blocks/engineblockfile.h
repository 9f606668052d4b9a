// Byte source of the block readers over an engine file (a real file or a
// member of a mounted map image, through the engine's file hooks). Header
// only: code that includes it links the map storage target.
#pragma once

#include "blocks/blockfile.h"

#include <cstdint>
#include "kx/enginefile.h"

#include <string>

class kxCEngineBlockFile : public kxIBlockFile {
 public:
  explicit kxCEngineBlockFile(std::string path) : path_(std::move(path)) {}
  ~kxCEngineBlockFile() override { Close(); }
  bool Open() override {
    if (file_.IsOpen()) return true;
    if (file_.id == kxNoSuchFile && !kxCEngineFile::Register(path_.c_str(), &file_)) return false;
    return kxCEngineFile::Open(&file_);
  }
  void Close() override {
    if (file_.IsOpen()) kxCEngineFile::Close(&file_);
  }
  int64_t Size() override { return file_.IsOpen() ? kxCEngineFile::Seek(&file_, 2, 0) : -1; }
  int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override {
    if (!file_.IsOpen() || offset < 0 || offset > INT32_MAX || count < 0) return -1;
    return kxCEngineFile::ReadAt(&file_, 0, static_cast<int32_t>(offset),
                                 static_cast<uint32_t>(count), buffer);
  }

 private:
  std::string path_;
  kxCEngineFile file_;
};
