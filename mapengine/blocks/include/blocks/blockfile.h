// The byte source the block readers read their files through: open, size,
// read at an offset, close. kxCPlainBlockFile serves host files; the map set
// binds engine files (real or inside mounted images) behind the same calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class kxIBlockFile {
 public:
  virtual ~kxIBlockFile() = default;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // File length in bytes, -1 when it cannot be taken.
  virtual int64_t Size() = 0;
  // Bytes read at offset (fewer at the end of the file), -1 on failure.
  virtual int32_t ReadAt(int64_t offset, void* buffer, int32_t count) = 0;
};

class kxCPlainBlockFile : public kxIBlockFile {
 public:
  explicit kxCPlainBlockFile(std::string path) : path_(std::move(path)) {}
  ~kxCPlainBlockFile() override { Close(); }
  bool Open() override;
  void Close() override;
  int64_t Size() override;
  int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override;

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};
