// The shell's persistent settings: "Hubdeck.dat" beside the program, a flat
// list of records, each a 32-bit id and a value of any length. The store is
// the file's copy in memory; nothing reaches the disk before Save. Every
// operation holds the store's lock, so the GUI thread and the command
// dispatcher thread may both use it.
//
// File layout (little-endian, no header, no trailer):
//   offset 0  size 4  id
//   offset 4  size 4  value length L
//   offset 8  size L  value bytes (numbers as the device stores them,
//                     texts UTF-16 with their terminating zero)
// Records follow each other to the end of the file; of two records with one
// id the first wins on every lookup, and both are written back.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

class ShellDataFile {
 public:
  struct Record {
    uint32_t id;
    std::vector<uint8_t> value;
  };

  ShellDataFile();  // loads
  ~ShellDataFile() = default;
  ShellDataFile(const ShellDataFile&) = delete;
  ShellDataFile& operator=(const ShellDataFile&) = delete;

  // 1 loaded, 0 no file (the store is then empty). A record whose length
  // runs past the end of the file ends the load; the records before it stay.
  int32_t Load();
  // 1 written, 0 when the file cannot be written (the memory copy stays).
  // The file is replaced as one step: a crash leaves the old or the new one.
  // After a successful save the saved hook runs (the summary file).
  int32_t Save();
  // Copies the record (id, value) or false.
  bool Find(uint32_t id, Record& out) const;
  bool Has(uint32_t id) const;
  // A changed id keeps its place; a new one goes last. Always 1.
  int32_t SetBytes(uint32_t id, const void* bytes, uint32_t length);
  // With its terminating zero; a null text changes nothing. Always 1.
  int32_t SetText(uint32_t id, const char16_t* text);
  // The text of a record, up to its first zero or its end; false when absent.
  bool GetText(uint32_t id, std::u16string& out) const;
  // 1 and the first sizeof(T) bytes of the value; 0 (out untouched) when the
  // record is absent or its value shorter than T.
  template <class T>
  int32_t Get(uint32_t id, T& out) const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const Record* r = FindLocked(id);
    if (!r || r->value.size() < sizeof(T)) return 0;
    std::memcpy(&out, r->value.data(), sizeof(T));
    return 1;
  }
  template <class T>
  int32_t Set(uint32_t id, const T& value) {
    return SetBytes(id, &value, sizeof(T));
  }
  // True when a 32-bit get fails or gives another value.
  bool Differs(uint32_t id, int32_t value) const;
  bool Differs(uint32_t id, uint32_t value) const;
  void Clear();
  void DeleteFile();

  std::u16string Path() const;
  std::vector<Record> Records() const;
  void SetSavedHook(std::function<void()> hook);

 private:
  const Record* FindLocked(uint32_t id) const;

  mutable std::recursive_mutex lock_;
  std::list<Record> records_;
  std::function<void()> saved_;
  bool staleChecked_ = false;
};

// The 32-bit forms the screens use: 1 found, 0 not.
int32_t ShellReadSetting(const ShellDataFile& store, uint32_t id, int32_t& value);
int32_t ShellWriteSetting(ShellDataFile& store, uint32_t id, int32_t value);
