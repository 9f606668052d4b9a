// The maps' level links; see kxdb/levellinks.h.
#include "kxdb/levellinks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "ce/bytes.h"
#include "kx/imagepath.h"
#include "kx/maps/dbengine.h"

namespace {

// Reads a binary table of segment links and chains from an image path and answers lookups by
// segment. Load checks the file size and hands the bytes to Parse, which accepts the data as a
// whole or returns null. Links and Chain share Find for the search and Answer for turning the
// result to the asked direction. One table at a time is published through the atomic g_links;
// kxInstallLevelLinksOfImages also keeps ownership of the table it installs.
constexpr size_t kHeader = 16;
constexpr size_t kImage = kxSegID_t::kSerialSize;
// Well above any real map; stops a hostile count from reserving memory.
constexpr int32_t kMaxFileBytes = 64 << 20;

std::atomic<const kxCLevelLinkTable*> g_links{nullptr};

// Direction is judged from the indexes: a key from 2 to 5 matches a segment from 5 to 2 with
// turned set. Without a match turned is not written.
bool SameKey(const kxSegID_t& key, const kxSegID_t& seg, bool* turned) {
  if (key.m_nFeature != seg.m_nFeature || key.m_nPart != seg.m_nPart ||
      (key.m_nClassWord & KX_SEG_SAME_SEGMENT_MASK) !=
          (seg.m_nClassWord & KX_SEG_SAME_SEGMENT_MASK))
    return false;
  if (key.StartIndex() == seg.StartIndex() && key.EndIndex() == seg.EndIndex()) {
    *turned = false;
    return true;
  }
  if (key.StartIndex() == seg.EndIndex() && key.EndIndex() == seg.StartIndex()) {
    *turned = true;
    return true;
  }
  return false;
}

// Copies the stored segments, so the table itself stays unchanged. For a turned key each segment
// is reversed, and a chain also has its order reversed: A, B, C becomes C, B, A, each turned,
// while links keep the order A, B, C.
void Answer(const std::vector<kxSegID_t>& segments, bool turned, bool reverseOrder,
            std::vector<kxSegID_t>* out) {
  out->assign(segments.begin(), segments.end());
  if (!turned) return;
  for (kxSegID_t& s : *out) s.Reverse();
  if (reverseOrder) std::reverse(out->begin(), out->end());
}

}  // namespace

std::unique_ptr<kxCLevelLinkTable> kxCLevelLinkTable::Parse(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kHeader || std::memcmp(data, "KXLL", 4) != 0 ||
      ce::get_le16(data + 4) != kVersion)
    return nullptr;
  const uint32_t counts[2] = {ce::get_le32(data + 8), ce::get_le32(data + 12)};
  auto table = std::unique_ptr<kxCLevelLinkTable>(new kxCLevelLinkTable());
  size_t at = kHeader;
  // All link entries come before the chain entries, and both share one layout; the level word is
  // kept for links only.
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<Entry>& entries = kind == 0 ? table->m_links : table->m_chains;
    for (uint32_t n = 0; n < counts[kind]; ++n) {
      // Checked against what is left, so a count never reads past the end.
      if (size - at < kImage + 4) return nullptr;
      Entry e;
      e.key.Load(data + at);
      const uint16_t word = ce::get_le16(data + at + kImage);
      const uint16_t count = ce::get_le16(data + at + kImage + 2);
      e.level = kind == 0 ? word : 0;
      at += kImage + 4;
      // Dividing what is left avoids a product that could overflow. It also keeps at from passing
      // size, on which the subtractions here rely.
      if ((size - at) / kImage < count) return nullptr;
      e.segments.resize(count);
      for (uint16_t i = 0; i < count; ++i, at += kImage) e.segments[i].Load(data + at);
      entries.push_back(std::move(e));
    }
  }
  // Leftover bytes mean that the counts and the contents disagree, so the whole table is refused.
  if (at != size) return nullptr;
  return table;
}

std::unique_ptr<kxCLevelLinkTable> kxCLevelLinkTable::Load(const char* imagePath) {
  if (imagePath == nullptr) return nullptr;
  ImageFile file;
  if (!file.OpenInImagePath(kFileName, imagePath)) return nullptr;
  const int32_t size = file.Seek(0, 2);
  // A negative result from the seek is caught here too, being below the header size, before the
  // value is used to size the buffer.
  if (size < static_cast<int32_t>(kHeader) || size > kMaxFileBytes || file.Seek(0, 0) != 0)
    return nullptr;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.Read(bytes.data(), static_cast<uint32_t>(size)) != size) return nullptr;
  return Parse(bytes.data(), bytes.size());
}

// A linear search in file order, so the first of several matching entries wins. A negative level
// turns the level test off, as Chain needs; Links passes an unsigned 16-bit level and is always
// filtered.
const kxCLevelLinkTable::Entry* kxCLevelLinkTable::Find(const std::vector<Entry>& entries,
                                                        const kxSegID_t& seg, int32_t level,
                                                        bool* turned) {
  for (const Entry& e : entries)
    if ((level < 0 || e.level == level) && SameKey(e.key, seg, turned)) return &e;
  return nullptr;
}

bool kxCLevelLinkTable::Links(const kxSegID_t& seg, uint16_t level,
                              std::vector<kxSegID_t>* out) const {
  bool turned = false;
  const Entry* e = out != nullptr ? Find(m_links, seg, level, &turned) : nullptr;
  if (e == nullptr) return false;
  Answer(e->segments, turned, false, out);
  return true;
}

bool kxCLevelLinkTable::Chain(const kxSegID_t& seg, std::vector<kxSegID_t>* out) const {
  bool turned = false;
  const Entry* e = out != nullptr ? Find(m_chains, seg, -1, &turned) : nullptr;
  if (e == nullptr) return false;
  Answer(e->segments, turned, true, out);
  return true;
}

// Swaps the pointer and returns the previous one; the table is neither copied nor owned here.
const kxCLevelLinkTable* kxInstallLevelLinks(const kxCLevelLinkTable* table) {
  return g_links.exchange(table);
}

const kxCLevelLinkTable* kxLevelLinks() { return g_links.load(); }

// The first image with a readable table wins and later images are not tried. If none has one, null
// is installed and the result is false.
bool kxInstallLevelLinksOfImages(kxCDbMapSet* images) {
  static std::mutex lock;
  static std::unique_ptr<kxCLevelLinkTable> owned;
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<kxCLevelLinkTable> found;
  kxCDbMapImage* i = nullptr;
  for (uint32_t n = 0; images != nullptr && !found && (i = images->GetImageAt(n)) != nullptr; ++n)
    found = kxCLevelLinkTable::Load(i->GetPath());
  kxInstallLevelLinks(found.get());
  owned = std::move(found);  // the old table goes once nothing reads it
  return owned != nullptr;
}
