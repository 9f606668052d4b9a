// Media of a search result: the list of a place's media items and each item
// opened as a seekable byte stream over a stretch of a file in the map
// image. The caller owns both; neither is locked (one caller's each).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class kxCMultimediaReader;

namespace kxsearch {

// The bytes behind a media item.
class kxIMediaBytes {
 public:
  virtual ~kxIMediaBytes() = default;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Bytes read at a file offset, -1 on a read error.
  virtual int32_t ReadAt(uint32_t offset, void* buffer, int32_t count) = 0;
};

// What a media item opens to: texts, a value, and its stretch of a file.
struct kxMediaData_t {
  std::string name, text;
  uint32_t value = 0;
  std::unique_ptr<kxIMediaBytes> bytes;
  uint32_t start = 0, size = 0;
  int32_t position = 0;
};

class kxCMediaStream {
 public:
  explicit kxCMediaStream(std::shared_ptr<kxMediaData_t> data) : m_data(std::move(data)) {}
  virtual ~kxCMediaStream() = default;
  virtual const char* GetName() { return m_data->name.c_str(); }
  virtual const char* GetText() { return m_data->text.c_str(); }
  virtual uint32_t GetValue() { return m_data->value; }
  virtual int32_t Tell() { return m_data->position; }
  virtual uint32_t GetSize() { return m_data->size; }
  // origin 1 current, 2 end, else start. 0x80040004 (position kept) when
  // the new position would be negative.
  virtual uint32_t Seek(int32_t offset, int32_t origin);
  virtual uint32_t Rewind();
  // Bytes read; 0 at or past the end; -1 on a read error.
  virtual int32_t Read(void* buffer, int32_t count);
  virtual bool Open();
  virtual int32_t Close();

 private:
  std::shared_ptr<kxMediaData_t> m_data;
};

class kxCMediaList {
 public:
  // Takes ownership of the reader; null when out of memory.
  static kxCMediaList* Wrap(kxCMultimediaReader* reader);
  explicit kxCMediaList(std::shared_ptr<kxCMultimediaReader> reader)
      : m_reader(std::move(reader)) {}
  virtual ~kxCMediaList() = default;
  virtual int32_t GetItemCount();
  virtual const char* GetItemName(int32_t i);
  virtual const char* GetItemText(int32_t i);
  virtual uint8_t GetItemKind(int32_t i);
  // 0 lists a grouped record's plain items, any other value all of them.
  virtual void SetMode(uint32_t mode);
  virtual uint32_t GetMode() { return m_mode; }
  // A new stream over the item's data (the caller owns it), or null.
  virtual kxCMediaStream* OpenItem(int32_t i);

 private:
  std::shared_ptr<kxCMultimediaReader> m_reader;
  uint32_t m_mode = 0;
};

}  // namespace kxsearch
