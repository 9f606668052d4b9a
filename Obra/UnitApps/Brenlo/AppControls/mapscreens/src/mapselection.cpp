// Selection record: "MAP1.0", a count, then kind/length/data records.
#include "mapscreens/mapselection.h"

#include <cstring>
#include <string>

#include "ce/bytes.h"

namespace {

// Packs a list of presentations into bytes and finds the same maps again from such bytes.
// EncodeSelection names a presentation of one image by its path and a larger one by its provider,
// with the product if it has one. DecodeSelection looks each name up in the list of available
// maps, so its result shares that list's presentations. The selected flags are not stored, and
// decoded entries come back unselected.
constexpr char kMagic[] = "MAP1.0";
// Six bytes of magic, two zero bytes and the four-byte count.
constexpr size_t kHeader = 12;

// Room a text of n code units takes: its units and NUL, to a multiple of 8.
uint32_t TextBytes(size_t n) { return static_cast<uint16_t>(((2 * (n + 1)) + 7) & ~size_t{7}); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Low byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
  const size_t start = out.size();
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  // The zero fill supplies both terminator and padding: "ab" takes 4 bytes and grows to 8.
  out.resize(start + TextBytes(text.size()), 0);
}

void PutRecord(std::vector<uint8_t>& out, uint32_t kind, uint32_t length) {
  Put32(out, kind);
  Put32(out, length);
}

// The text in `size` bytes, up to its NUL.
std::u16string GetText(const uint8_t* p, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(ce::get_le16(p + i));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

std::vector<uint8_t> EncodeSelection(const MapPresentationList& list) {
  std::vector<uint8_t> out(kMagic, kMagic + 6);
  out.resize(8, 0);
  Put32(out, list.Count());
  for (const MapPresentationEntry& e : list.Entries()) {
    const MapPresentationPtr& p = e.presentation;
    if (!p) continue;
    if (p->GetImageCount() < 2) {
      const MapImagePtr image = p->GetImage(0);
      const std::u16string path = image ? image->GetPath() : std::u16string();
      PutRecord(out, 0, TextBytes(path.size()));
      PutText(out, path);
      continue;
    }
    const std::u16string provider = p->GetProvider(), product = p->GetProduct();
    if (!provider.empty() && !product.empty()) {
      const uint32_t pb = TextBytes(provider.size()), qb = TextBytes(product.size());
      // The extra 4 bytes hold the provider's length, which tells the decoder where the product
      // starts. "ab" and "cdef" give 8 + 16 + 4 = 28.
      PutRecord(out, 1, pb + qb + 4);
      Put32(out, pb);
      PutText(out, provider);
      PutText(out, product);
    } else if (!provider.empty()) {
      PutRecord(out, 2, TextBytes(provider.size()));
      PutText(out, provider);
    }
  }
  return out;
}

bool DecodeSelection(const uint8_t* bytes, size_t size, const MapPresentationList& available,
                     MapPresentationList* out) {
  if (bytes == nullptr || out == nullptr || size < 6 || std::memcmp(bytes, kMagic, 6) != 0)
    return false;
  out->Reset();
  // A matching magic with no full header counts as an empty selection, not as an error.
  if (size < kHeader) return true;
  const uint32_t count = ce::get_le32(bytes + 8);
  size_t at = kHeader;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - at < 8) break;
    const uint32_t kind = ce::get_le32(bytes + at), length = ce::get_le32(bytes + at + 4);
    at += 8;
    // at never exceeds size, so the subtraction cannot wrap, whereas at + length could.
    if (length > size - at) break;
    const uint8_t* data = bytes + at;
    at += length;
    MapPresentationPtr found;
    if (kind == 0) {
      found = available.FindByPath(GetText(data, length));
    } else if (kind == 1) {
      // at already points past this record, so a bad one is skipped and the next is still read
      // correctly.
      if (length < 4) continue;
      const uint32_t pb = ce::get_le32(data);
      if (pb > length - 4) continue;
      found = available.FindByProviderAndProduct(GetText(data + 4, pb),
                                                 GetText(data + 4 + pb, length - 4 - pb));
    } else if (kind == 2) {
      found = available.FindByProviderAndProduct(GetText(data, length), u"");
    }
    // Maps no longer available and unknown kinds are left out, and the rest still loads.
    if (found) out->Append(false, found);
  }
  return true;
}
