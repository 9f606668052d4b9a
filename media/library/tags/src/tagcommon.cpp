// Text conversions, CRC, number parsing, the genre list and comment nodes
// shared by the tag readers.
#include <cstring>

#include "tagio.h"

namespace tags {

namespace {

// The position is the genre number as ID3v1 stores it, so entries must not be sorted, removed or
// inserted: 17 has to stay "Rock". The last entry, 148, is the fallback of GenreName and must move
// with the limit there if the list grows.
const char* const kGenres[149] = {"Blues",
                                  "Classic Rock",
                                  "Country",
                                  "Dance",
                                  "Disco",
                                  "Funk",
                                  "Grunge",
                                  "Hip-Hop",
                                  "Jazz",
                                  "Metal",
                                  "New Age",
                                  "Oldies",
                                  "Other",
                                  "Pop",
                                  "R&B",
                                  "Rap",
                                  "Reggae",
                                  "Rock",
                                  "Techno",
                                  "Industrial",
                                  "Alternative",
                                  "Ska",
                                  "Death Metal",
                                  "Pranks",
                                  "Soundtrack",
                                  "Euro-Techno",
                                  "Ambient",
                                  "Trip-Hop",
                                  "Vocal",
                                  "Jazz+Funk",
                                  "Fusion",
                                  "Trance",
                                  "Classical",
                                  "Instrumental",
                                  "Acid",
                                  "House",
                                  "Game",
                                  "Sound Clip",
                                  "Gospel",
                                  "Noise",
                                  "AlternRock",
                                  "Bass",
                                  "Soul",
                                  "Punk",
                                  "Space",
                                  "Meditative",
                                  "Instrumental Pop",
                                  "Instrumental Rock",
                                  "Ethnic",
                                  "Gothic",
                                  "Darkwave",
                                  "Techno-Industrial",
                                  "Electronic",
                                  "Pop-Folk",
                                  "Eurodance",
                                  "Dream",
                                  "Southern Rock",
                                  "Comedy",
                                  "Cult",
                                  "Gangsta",
                                  "Top 40",
                                  "Christian Rap",
                                  "Pop/Funk",
                                  "Jungle",
                                  "Native American",
                                  "Cabaret",
                                  "New Wave",
                                  "Psychedelic",
                                  "Rave",
                                  "Showtunes",
                                  "Trailer",
                                  "Lo-Fi",
                                  "Tribal",
                                  "Acid Punk",
                                  "Acid Jazz",
                                  "Polka",
                                  "Retro",
                                  "Musical",
                                  "Rock & Roll",
                                  "Hard Rock",
                                  "Folk",
                                  "Folk/Rock",
                                  "National Folk",
                                  "Swing",
                                  "Fast-Fusion",
                                  "Bebob",
                                  "Latin",
                                  "Revival",
                                  "Celtic",
                                  "Bluegrass",
                                  "Avantgarde",
                                  "Gothic Rock",
                                  "Progressive Rock",
                                  "Psychedelic Rock",
                                  "Symphonic Rock",
                                  "Slow Rock",
                                  "Big Band",
                                  "Chorus",
                                  "Easy Listening",
                                  "Acoustic",
                                  "Humour",
                                  "Speech",
                                  "Chanson",
                                  "Opera",
                                  "Chamber Music",
                                  "Sonata",
                                  "Symphony",
                                  "Booty Bass",
                                  "Primus",
                                  "Porn Groove",
                                  "Satire",
                                  "Slow Jam",
                                  "Club",
                                  "Tango",
                                  "Samba",
                                  "Folklore",
                                  "Ballad",
                                  "Power Ballad",
                                  "Rhythmic Soul",
                                  "Freestyle",
                                  "Duet",
                                  "Punk Rock",
                                  "Drum Solo",
                                  "A Cappella",
                                  "Euro-House",
                                  "Dance Hall",
                                  "Goa",
                                  "Drum & Bass",
                                  "Club-House",
                                  "Hardcore",
                                  "Terror",
                                  "Indie",
                                  "BritPop",
                                  "Negerpunk",
                                  "Polsk Punk",
                                  "Beat",
                                  "Christian Gangsta Rap",
                                  "Heavy Metal",
                                  "Black Metal",
                                  "Crossover",
                                  "Contemporary Christian",
                                  "Christian Rock",
                                  "Merengue",
                                  "Salsa",
                                  "Thrash Metal",
                                  "Anime",
                                  "JPop",
                                  "Synthpop",
                                  "Unknown"};

}  // namespace

// Never returns null: a negative number or one above 148, such as 255, gives "Unknown". The text
// is static, so the caller must not free it.
const char* GenreName(int32_t index) {
  if (index < 0 || index > 148) index = 148;
  return kGenres[index];
}

// The names are plain ASCII and are handed over as single bytes, with `encoding` passed on
// unchanged, so it has to name an encoding in which such bytes are valid. lengthWithNul changes
// only the stated length, not the bytes given: "Rock" is passed as 4 bytes with length 4 or 5.
int32_t SetGenre(TagText* text, int32_t encoding, int32_t index, bool lengthWithNul) {
  const char* name = GenreName(index);
  const int32_t n = static_cast<int32_t>(std::strlen(name));
  return SetText(text, encoding, reinterpret_cast<const uint8_t*>(name), n,
                 lengthWithNul ? n + 1 : n);
}

// Stores big-endian UTF-16 in little-endian order, so 00 41 becomes 41 00. The byte order mark
// gets no special treatment here: a leading FE FF is swapped like any other pair.
int32_t SetUtf16FromBe(TagText* text, const uint8_t* bytes, int32_t count) {
  if (count < 0) count = 0;
  // Drops an odd last byte, since the loop reads pairs: 5 bytes are handled as 4. A negative count
  // has become 0 by now and gives an empty text.
  count &= ~1;
  // Two more bytes hold the terminating UTF-16 zero, which the stored length does not include.
  uint8_t* data = HeapAlloc(static_cast<int64_t>(count) + 2);
  if (!data) return kTagNoMemory;
  for (int32_t i = 0; i < count; i += 2) {
    data[i] = bytes[i + 1];
    data[i + 1] = bytes[i];
  }
  data[count] = data[count + 1] = 0;
  // The old text is released only after the new one is complete. A failed allocation therefore
  // leaves `text` as it was, and `bytes` may even point into the old data.
  HeapFree(text->data);
  text->data = data;
  text->length = count;
  text->encoding = kTagUtf16;
  return kTagOk;
}

// Only the byte count is cut to whole units; `length` is passed on as given, so the caller decides
// whether it includes a terminator.
int32_t SetUtf16Le(TagText* text, const uint8_t* bytes, int32_t count, int32_t length) {
  if (count < 0) count = 0;
  return SetText(text, kTagUtf16, bytes, count & ~1, length);
}

// The caller must provide room for `count` units: no step writes more than one unit per byte
// consumed. The result is the number of units written, and no terminator is added.
int32_t Utf8ToUtf16(const uint8_t* bytes, int32_t count, uint16_t* out) {
  int32_t units = 0;
  int32_t i = 0;
  // Checks the bound before the byte, so a sequence cut off by the end of the input counts as
  // malformed and is not read past `count`.
  auto cont = [&](int32_t at) { return at < count && (bytes[at] & 0xC0) == 0x80; };
  while (i < count) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      out[units++] = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0 && cont(i + 1)) {
      // Five bits from the lead byte and six from the next: C3 A9 gives 3 * 64 + 41 = 0xE9.
      out[units++] = static_cast<uint16_t>((b & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
      i += 2;
    } else if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      // Four, six and six bits make up the unit: E2 82 AC gives 0x20AC, the euro sign.
      out[units++] = static_cast<uint16_t>((b & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 |
                                           (bytes[i + 2] & 0x3F));
      i += 3;
    } else {
      // Long sequences (4 to 6 bytes) and any byte that starts no valid
      // sequence become one '?'; the walk always moves on.
      int32_t n = 1;
      // The three masks exclude one another, so at most one of these lines changes n; a stray
      // continuation byte keeps 1.
      if ((b & 0xF8) == 0xF0) n = 4;
      if ((b & 0xFC) == 0xF8) n = 5;
      if ((b & 0xFE) == 0xFC) n = 6;
      bool whole = n > 1;
      for (int32_t k = 1; whole && k < n; ++k) whole = cont(i + k);
      out[units++] = '?';
      // A complete long sequence is consumed as a whole, a broken one byte by byte. F0 9F 98 80
      // gives one '?', but F0 9F at the end of the input gives two.
      i += whole ? n : 1;
    }
  }
  return units;
}

// Replaces the text by a converted copy. Both big-endian UTF-16 and UTF-8 end up as little-endian
// UTF-16 and are labelled kTagUtf16, so the stored encoding can differ from the one passed in.
int32_t TagTextConvert(int32_t encoding, TagText* text, const uint8_t* bytes, int32_t count) {
  if (count < 0) count = 0;
  switch (encoding) {
    case kTagOem:
    case kTagUtf16: return SetText(text, encoding, bytes, count, count);
    case kTagUtf16Be: return SetUtf16FromBe(text, bytes, count);
    case kTagUtf8: {
      // Sized for the worst case, ASCII, where each byte becomes a unit of its own; the extra unit
      // keeps the request above zero for an empty text.
      auto* units = reinterpret_cast<uint16_t*>(HeapAlloc((static_cast<int64_t>(count) + 1) * 2));
      if (!units) return kTagNoMemory;
      const int32_t n = Utf8ToUtf16(bytes, count, units);
      // A second buffer of the exact size is filled byte by byte, which fixes the order as
      // little-endian whatever the host uses. The bytes 61 C3 A9 become 61 00 E9 00 with length 4.
      uint8_t* le = HeapAlloc(static_cast<int64_t>(n) * 2 + 2);
      if (!le) {
        HeapFree(units);
        return kTagNoMemory;
      }
      for (int32_t i = 0; i < n; ++i) {
        le[2 * i] = static_cast<uint8_t>(units[i]);
        le[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
      }
      le[2 * n] = le[2 * n + 1] = 0;
      HeapFree(units);
      // Both allocations have succeeded at this point, so the failure returns above leave the old
      // text in place.
      HeapFree(text->data);
      text->data = le;
      text->length = 2 * n;
      text->encoding = kTagUtf16;
      return kTagOk;
    }
    // An encoding not listed is no error: the text keeps its former content and the caller sees
    // kTagOk.
    default: return kTagOk;
  }
}

// The common reflected CRC-32 with polynomial 0xEDB88320, as used by zlib: the digits "123456789"
// give 0xCBF43926, and an empty input gives 0.
uint32_t TagCrc32(const uint8_t* bytes, int64_t count) {
  static uint32_t table[256];
  // The initialiser of a local static runs once, even when several threads make the first call, so
  // the table is complete before anyone reads it.
  static const bool made = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)made;
  uint32_t crc = 0xFFFFFFFFu;
  // The low byte of the register, mixed with the next input byte, picks the table entry that
  // replaces eight single-bit steps.
  for (int64_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Reads digits from the first byte on, without skipping spaces or accepting a sign, so " 7" and
// "-7" both give 0, as does an empty input. With maxDigits 4, "12/15" gives 12 and "20041" gives
// 2004.
int32_t LeadingNumber(const uint8_t* bytes, int64_t count, int32_t maxDigits) {
  int64_t value = 0;
  for (int64_t i = 0; i < count && i < maxDigits; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') break;
    value = value * 10 + (bytes[i] - '0');
    // Checked after every digit, so the 64-bit value cannot overflow however many digits follow;
    // larger numbers are held at 0x7FFFFFFF.
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int32_t>(value);
}

// The first comment lives inside info itself and is not allocated; later ones are heap nodes
// linked behind it. The caller states through `first` which case applies, and passing true again
// returns the same embedded node.
TagComment* AppendComment(MediaTagInfo* info, bool first) {
  if (first) return &info->comment;
  auto* node = reinterpret_cast<TagComment*>(HeapAlloc(sizeof(TagComment)));
  // The list has not been touched yet, so a failed allocation loses no earlier comment.
  if (!node) return nullptr;
  // Clears `next` too, which the walk to the tail relies on to stop at this node after it has been
  // linked.
  std::memset(node, 0, sizeof *node);
  // Four bytes take in the terminating zero of "eng", the language a node has until the caller
  // sets another.
  std::memcpy(node->language, "eng", 4);
  TagComment* last = &info->comment;
  while (last->next) last = last->next;
  // Linking at the tail keeps the comments in the order in which they were appended.
  last->next = node;
  return node;
}

}  // namespace tags
