// Host-file byte source of the block readers.
#include "blocks/blockfile.h"

#include <ce/files.h>

// Serves positioned reads from one host stdio stream. Open must succeed before Size or ReadAt,
// which both move the stream's position, so ReadAt seeks afresh on each call; Close may be
// repeated.
bool kxCPlainBlockFile::Open() {
  if (file_) return true;
  file_ = ce::open_host_stream(path_, "rb");
  return file_ != nullptr;
}

void kxCPlainBlockFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int64_t kxCPlainBlockFile::Size() {
  if (!file_ || fseeko(file_, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(file_));
}

int32_t kxCPlainBlockFile::ReadAt(int64_t offset, void* buffer, int32_t count) {
  if (!file_ || offset < 0 || count < 0 ||
      fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    return -1;
  }
  size_t n = std::fread(buffer, 1, static_cast<size_t>(count), file_);
  // Reading at end of file gives 0, not -1.
  if (n == 0 && std::ferror(file_)) return -1;
  return static_cast<int32_t>(n);
}
