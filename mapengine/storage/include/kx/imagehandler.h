// Handler of one mounted map image: the image file's file table (24-byte
// entries, names upper-cased and sorted), open-file slots with positions and
// end-of-file flags, the 8.3 name rule and the dump.
//
// Map image file (little-endian):
//   0   4   number of files n
//   4   4   not read
//   8   24n file table: name[9] (NUL-terminated), ext[7], start u32, size u32
//   ... file contents
//   size-2  2  check value (dumped, never verified)
#pragma once

#include <cstdint>
#include <atomic>
#include <mutex>
#include <string>

#include "ce/types.h"
#include "kx/vfs.h"

constexpr uint32_t kxImageEntryBytes = 24;
constexpr uint32_t kxImageTableOffset = 8;

// Direct reader of whole image files (the file service's reader).
namespace kxCFileReader {
// Read-only, sharing read access only; INVALID_HANDLE_VALUE on failure.
HANDLE Open(const char* path);
void Close(HANDLE h);
// Bytes read at the offset (may be fewer than count), -1 on failure. A
// positioned read that leaves the file pointer alone, so threads may share
// one handle.
int32_t ReadAt(HANDLE h, void* buffer, uint32_t count, uint32_t offset);
// File size, or -1.
int64_t GetSize(HANDLE h);
}  // namespace kxCFileReader

// The image stream: one open image file read at absolute offsets. Reads of
// different slots share the handle; each is one positioned read, so reads
// run side by side and only Open and Close take the stream's mutex.
class kxCFileStream {
 public:
  explicit kxCFileStream(const char* path);
  virtual ~kxCFileStream();
  virtual bool Open();
  virtual void Close();
  virtual int32_t ReadAt(void* buffer, uint32_t offset, uint32_t count);
  virtual int64_t GetSize();
  virtual const char* GetName() const { return m_path.c_str(); }

 private:
  std::string m_path;
  std::atomic<HANDLE> m_handle;
  std::mutex m_mutex;  // Open and Close
};

// An image held in memory (tests, fuzzing, images inside other files).
class kxCMemoryStream : public kxCFileStream {
 public:
  kxCMemoryStream(const char* name, const uint8_t* data, uint32_t size);
  bool Open() override { return true; }
  void Close() override {}
  int32_t ReadAt(void* buffer, uint32_t offset, uint32_t count) override;
  int64_t GetSize() override { return m_size; }

 private:
  const uint8_t* m_data;
  uint32_t m_size;
};

struct kxImageEntry_t {
  char name[9];
  char ext[7];
  uint32_t start;
  uint32_t size;
};

struct kxVfsOpenFile_t {
  int32_t index;  // -1: free slot
  uint32_t position;
  int32_t eof;
};

class CVFSImageHandler : public kxCVfsSubsystem {
 public:
  // With no stream, the handler opens the image path itself and owns it.
  CVFSImageHandler(const char* imagePath, kxCFileStream* stream, bool ownsStream);
  ~CVFSImageHandler() override;

  int32_t Find(const char* name) override;
  int32_t OpenByName(const char* name) override;
  int32_t OpenByIndex(int32_t index) override;
  int32_t GetCount() override;
  int32_t GetName(int32_t index, char* buffer, uint32_t size) override;
  int32_t CloseFile(int32_t slot) override;
  int32_t Seek(int32_t slot, int32_t offset, int32_t origin) override;
  int32_t Tell(int32_t slot) override;
  int32_t Read(int32_t slot, void* buffer, uint32_t count) override;
  int32_t IsEof(int32_t slot) override;
  int32_t IsValidName(const char* name) override;
  int32_t IsReady() override { return 1; }
  int32_t Attach() override;
  void Detach() override;
  const char* GetImageName() override;
  void Dump() override;

  // The 8.3 rule as a plain function.
  static bool ValidName(const char* name);
  uint16_t CheckValue() const { return m_check; }

 private:
  bool loadTable();
  kxCFileStream* m_stream;
  bool m_ownsStream;
  std::string m_name;
  kxImageEntry_t* m_entries = nullptr;
  int32_t m_count = 0;
  bool m_loaded = false;
  kxCLock m_tableLock;
  uint16_t m_check = 0;
  bool m_initialised = false;
  kxTArray<kxVfsOpenFile_t> m_slots;
  kxCLock m_slotLock;
};
