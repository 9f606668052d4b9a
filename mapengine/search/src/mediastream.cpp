// Media lists and streams of search results over the map's multimedia
// readers and the engine's files.
#include "kx/search/mediastream.h"

#include <algorithm>
#include <new>

#include "kx/layers/multimedia.h"

namespace kxsearch {

namespace {

// An item's file in the map image, read through the engine's files.
class EngineFileBytes : public kxIMediaBytes {
 public:
  // Duplicates the handle so that reads don't depend on the item it came from: in OpenItem the
  // holder of that item is gone once the function returns. A failed duplication leaves an empty
  // handle.
  explicit EngineFileBytes(const kxCEngineFile& file) {
    if (!kxCEngineFile::Duplicate(&file, &m_file)) m_file = kxCEngineFile{};
  }
  // Close comes first because it still needs the handle that Clear gives up.
  ~EngineFileBytes() override {
    Close();
    kxCEngineFile::Clear(&m_file);
  }
  bool Open() override { return m_open = kxCEngineFile::Open(&m_file); }
  // m_open limits the engine call to a file that Open really opened, so a second Close, or the one
  // from the destructor, does nothing.
  void Close() override {
    if (m_open) kxCEngineFile::Close(&m_file);
    m_open = false;
  }
  int32_t ReadAt(uint32_t offset, void* buffer, int32_t count) override {
    // From the file's start, then the read.
    return kxCEngineFile::ReadAt(&m_file, 0, static_cast<int32_t>(offset),
                                 static_cast<uint32_t>(count), buffer);
  }

 private:
  kxCEngineFile m_file;
  bool m_open = false;
};

}  // namespace

// Origin 1 counts from the current position, 2 from the end, and any other value from the start.
// With size 500, offset -20 and origin 2 give 480. A target beyond the end is accepted, and Read
// then returns 0.
uint32_t kxCMediaStream::Seek(int32_t offset, int32_t origin) {
  int64_t base = 0;
  if (origin == 1) base = m_data->position;
  if (origin == 2) base = m_data->size;
  // Summed in 64 bits, so a large offset can't wrap round before the range checks.
  const int64_t p = base + offset;
  // A negative position would make the next read start before the item.
  if (p < 0) return 0x80040004u;
  m_data->position = static_cast<int32_t>(std::min<int64_t>(p, INT32_MAX));
  return 0;
}

uint32_t kxCMediaStream::Rewind() {
  m_data->position = 0;
  return 0;
}

// Returns the bytes read, 0 at the end or for a count below 1, and -1 on failure. At position 90
// of 100, a request for 20 is cut to 10.
int32_t kxCMediaStream::Read(void* buffer, int32_t count) {
  kxMediaData_t& d = *m_data;
  if (count <= 0 || d.position < 0 || static_cast<uint32_t>(d.position) >= d.size) return 0;
  const int32_t n =
      static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(count), d.size - d.position));
  if (!d.bytes) return -1;
  const int32_t got = d.bytes->ReadAt(d.start + static_cast<uint32_t>(d.position), buffer, n);
  if (got < 0) return -1;
  // Advances by what arrived, not by what was asked for, so after a short read the next call goes
  // on at the right byte.
  d.position += got;
  return got;
}

bool kxCMediaStream::Open() {
  m_data->position = 0;
  return m_data->bytes && m_data->bytes->Open();
}

int32_t kxCMediaStream::Close() {
  if (m_data->bytes) m_data->bytes->Close();
  return 1;
}

// Takes ownership of the reader. The holder exists before the list is allocated, so a failed
// allocation returns null and still frees the reader.
kxCMediaList* kxCMediaList::Wrap(kxCMultimediaReader* reader) {
  std::shared_ptr<kxCMultimediaReader> holder(reader);
  return new (std::nothrow) kxCMediaList(std::move(holder));
}

int32_t kxCMediaList::GetItemCount() { return m_reader->GetCount(); }
const char* kxCMediaList::GetItemName(int32_t i) { return m_reader->GetCode(i); }
const char* kxCMediaList::GetItemText(int32_t i) { return m_reader->GetText(i); }
uint8_t kxCMediaList::GetItemKind(int32_t i) { return m_reader->GetLanguage(i); }

void kxCMediaList::SetMode(uint32_t mode) {
  m_mode = mode;
  // Just this reader type has an all-entries switch; with others the mode is merely stored.
  if (auto* grouped = dynamic_cast<kxCMultimediaReaderV512*>(m_reader.get())) {
    grouped->SetAllEntries(mode != 0);
  }
}

// The caller owns the returned stream. Null means the item could not be created or the allocation
// failed.
kxCMediaStream* kxCMediaList::OpenItem(int32_t i) {
  kxMultimediaItemHolder holder;
  if (!m_reader->CreateItem(i, &holder) || !holder.item) return nullptr;
  auto data = std::make_shared<kxMediaData_t>();
  const kxCMultimediaItem& item = *holder.item;
  data->name = item.code.c_str() ? item.code.c_str() : "";
  data->text = item.text.c_str() ? item.text.c_str() : "";
  data->value = item.valueB;
  // valueA is the offset Read adds to the position and valueB the length it stops at: 4096 and 300
  // cover file bytes 4096 to 4395.
  data->start = item.valueA;
  data->size = item.valueB;
  data->bytes = std::make_unique<EngineFileBytes>(item.file);
  return new (std::nothrow) kxCMediaStream(std::move(data));
}

}  // namespace kxsearch
