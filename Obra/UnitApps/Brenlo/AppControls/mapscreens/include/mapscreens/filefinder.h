// A directory walker over the file search functions: lists one directory
// at a time, can descend into the current subdirectory and come back, and
// (CFilteredFileFinder) returns subdirectories and only the files whose
// extension matches a filter. Paths are device paths; UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ce/files.h"

class CFileFinder {
 public:
  CFileFinder() = default;
  // Closes the running search and those of the folders above it.
  virtual ~CFileFinder();
  CFileFinder(const CFileFinder&) = delete;
  CFileFinder& operator=(const CFileFinder&) = delete;

  // The walk starts listing `root` (nothing is read yet).
  virtual void Start(const std::u16string& root);
  // 1 with the next entry current, 0 when the directory is exhausted.
  virtual int32_t Next() { return FindNext(); }
  // Enters the current entry when it is a directory: the walk lists it
  // from its first entry, and Ascend comes back to the entry after it.
  virtual bool Descend();
  virtual bool Ascend();
  virtual std::u16string GetDirectory() const { return m_directory; }
  virtual std::u16string GetFullName() const;
  virtual bool IsDirectory() const { return (m_data.dwFileAttributes & 0x10) != 0; }
  virtual std::u16string GetRelativePath() const { return m_relative; }
  virtual int32_t GetDepth() const { return m_depth; }
  const std::u16string& EntryName() const { return m_entry; }
  bool SearchOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

 protected:
  virtual void ResetHandle() { m_handle = INVALID_HANDLE_VALUE; }
  virtual int32_t FindNext() = 0;
  virtual void CloseSearch();

  HANDLE m_handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW m_data{};
  std::u16string m_root;
  int32_t m_depth = 0;
  std::u16string m_directory;
  std::u16string m_relative;
  std::u16string m_entry;
  struct Saved {
    WIN32_FIND_DATAW data;
    HANDLE handle;
    std::u16string directory, relative, entry;
  };
  std::vector<Saved> m_saved;
  std::u16string m_separator = u"\\";
};

class CFilteredFileFinder : public CFileFinder {
 public:
  // "*" (the start) accepts every file; otherwise the extension, compared
  // without regard to case: the text after the name's last ".".
  void SetFilter(const std::u16string& filter) { m_filter = filter; }
  const std::u16string& Filter() const { return m_filter; }

 protected:
  int32_t FindNext() override;

 private:
  bool Accepts() const;
  std::u16string m_filter = u"*";
};
