// ID3 tags: finds the tags at both ends of an MPEG audio or AAC file
// (ID3v2 at the start; ID3v1, APE and an appended ID3v2 at the end), reads
// ID3v1 and ID3v2 into a MediaTagInfo and extracts the ID3v2 cover picture.
//
// ID3v2 header (10 bytes): "ID3", major, revision, flags (0x80 unsync,
// 0x40 extended header, 0x10 footer), body size syncsafe. Frames: id (4),
// size (4; plain big-endian in v2.3, syncsafe otherwise), status flags,
// format flags. ID3v1: the last 128 bytes, "TAG" title[30] artist[30]
// album[30] year[4] comment[30] genre[1]; v1.1 when comment[28] is 0 and
// comment[29] is not (the track).
#include <cstring>
#include <string>
#include <vector>

#include "tagio.h"

namespace tags {

namespace {

// `total` is the size of the whole tag in the file, including the 10-byte header and a footer if
// there is one, while bodySize counts neither. ParseV2Header leaves `total` alone; FindV2Header
// and FindV2Footer fill it in.
struct V2Header {
  int32_t major = 0;
  int32_t revision = 0;
  int32_t flags = 0;
  int32_t bodySize = 0;
  int64_t total = 0;
};

bool ParseV2Header(const uint8_t* h, const char* magic, V2Header* out) {
  // Nothing is written to *out until the checks have passed, so a rejected header leaves it as it
  // was. A version byte of 0xFF or a negative result from Syncsafe rejects the header.
  if (std::memcmp(h, magic, 3) != 0 || h[3] == 0xFF || h[4] == 0xFF) return false;
  const int32_t size = Syncsafe(h + 6);
  if (size < 0) return false;
  out->major = h[3];
  out->revision = h[4];
  out->flags = h[5];
  out->bodySize = size;
  return true;
}

bool FindV2Header(Reader& reader, V2Header* out) {
  uint8_t h[10];
  if (!reader.ReadAt(0, h, 10) || !ParseV2Header(h, "ID3", out)) return false;
  out->total = static_cast<int64_t>(out->bodySize) + 10;
  // The footer bit counts only from major version 4 on. A body of 1000 bytes gives a total of
  // 1010, or 1020 with a footer.
  if ((out->flags & 0x10) && out->major > 3) out->total += 10;
  // The whole tag has to lie in the file.
  return out->total <= reader.size();
}

bool FindV2Footer(Reader& reader, V2Header* out) {
  uint8_t h[10];
  if (reader.size() < 10 || !reader.ReadAt(reader.size() - 10, h, 10)) return false;
  // The footer repeats the header with its magic reversed, so the same parser reads it from the
  // last 10 bytes of the file. A tag found this way has both header and footer, hence the 20 added
  // to the body below.
  if (!ParseV2Header(h, "3DI", out) || out->major <= 3) return false;
  out->total = static_cast<int64_t>(out->bodySize) + 20;
  return out->total <= reader.size();
}

int32_t FrameCode(const uint8_t* id) {
  // The two tables run in parallel and must keep the same length and order. TDRC and TYER share
  // code 5, so in a tag holding both the first one sets the year. Id3v2ReadFrames also uses the
  // codes as bit positions in a 32-bit mask, so they must stay below 32.
  static const char* const kIds[] = {"TRCK", "TIT2", "TPE1", "TALB", "TDRC", "TYER", "TCON",
                                     "COMM", "APIC", "TCOP", "TLEN", "TCOM", "WXXX"};
  static const int32_t kCodes[] = {1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12};
  for (size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i)
    if (std::memcmp(id, kIds[i], 4) == 0) return kCodes[i];
  return 0;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A UTF-16 text of encoding 1: the byte-order mark decides the order
// (FE FF big-endian); without one the bytes are taken as little-endian.
int32_t SetUtf16WithBom(TagText* text, const uint8_t* bytes, int32_t count, int32_t length) {
  if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    const int32_t status = SetUtf16FromBe(text, bytes + 2, count - 2);
    // Replaces the length the conversion recorded with the caller's, which still counts the two
    // bytes of the mark. The little-endian path passes the same value: FF FE 41 00 42 00 goes on
    // with a count of 4 and a length of 6.
    if (status == kTagOk) text->length = length;
    return status;
  }
  if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    bytes += 2;
    count -= 2;
  }
  return SetUtf16Le(text, bytes, count, length);
}

// TCON in 8-bit text: "(n)" references, "(RX)", "(CR)" and "((...))"
// refinements become names joined by blanks, duplicates dropped.
int32_t NormaliseGenre(TagText* text) {
  const uint8_t* s = text->data;
  const int32_t n = text->length;
  // Only a text that starts with a parenthesis is rewritten; anything else stays as the frame had
  // it.
  if (!s || n <= 2 || s[0] != '(') return kTagOk;
  struct Segment {
    std::string bytes;
    bool paren;
  };
  // Segments hold their own copies of the bytes. That matters because the result is written back
  // into the same TagText that `s` points into.
  std::vector<Segment> segments;
  int32_t i = 0;
  while (i < n) {
    if (s[i] == '(') {
      // "(RX)((live))" is read as the segment "Remix", then as "live" with `paren` set, and comes
      // out as "Remix (live)".
      if (n - i >= 4 && std::memcmp(s + i, "(RX)", 4) == 0) {
        segments.push_back({"Remix", false});
        i += 4;
        continue;
      }
      if (n - i >= 4 && std::memcmp(s + i, "(CR)", 4) == 0) {
        segments.push_back({"Cover", false});
        i += 4;
        continue;
      }
      if (i + 1 < n && IsDigit(s[i + 1])) {
        int32_t j = i + 1;
        while (j < n && IsDigit(s[j])) ++j;
        // A number without its closing parenthesis ends the scan. Segments collected before it are
        // kept and the rest is dropped; "(17" alone yields no segment, so the field ends up with
        // length 0.
        if (j >= n || s[j] != ')') break;
        const int32_t number = LeadingNumber(s + i + 1, j - i - 1, 9);
        segments.push_back({GenreName(number), false});
        i = j + 1;
        continue;
      }
      if (i + 1 < n && s[i + 1] == '(') {
        int32_t j = i + 2;
        while (j < n && s[j] != ')') ++j;
        if (j + 1 >= n || s[j + 1] != ')') break;
        segments.push_back(
            {std::string(reinterpret_cast<const char*>(s + i + 2), j - i - 2), true});
        i = j + 2;
        continue;
      }
      // A parenthesis followed by anything else is taken literally together with the rest of the
      // text, so "(Live)" stays a single segment with its parentheses.
      segments.push_back({std::string(reinterpret_cast<const char*>(s + i), n - i), false});
      break;
    }
    int32_t j = i;
    while (j < n && s[j] != '(' && s[j] != 0) ++j;
    segments.push_back({std::string(reinterpret_cast<const char*>(s + i), j - i), false});
    // Text after a NUL is not read. Without a NUL, j has moved past i here, because s[i] was not a
    // parenthesis, so the loop makes progress.
    if (j < n && s[j] == 0) break;
    i = j;
  }
  if (segments.empty()) {
    text->length = 0;
    return kTagOk;
  }
  // The first of several equal segments stays and takes over the parentheses if a later one had
  // them, so "(RX)Remix" becomes just "Remix". After an erase b is not advanced, since the next
  // segment has moved into its place.
  for (size_t a = 0; a < segments.size(); ++a)
    for (size_t b = a + 1; b < segments.size();) {
      if (segments[b].bytes == segments[a].bytes) {
        segments[a].paren = segments[a].paren || segments[b].paren;
        segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(b));
      } else {
        ++b;
      }
    }
  std::string joined;
  for (size_t a = 0; a < segments.size(); ++a) {
    if (a) joined += ' ';
    if (segments[a].paren) joined += '(';
    joined += segments[a].bytes;
    if (segments[a].paren) joined += ')';
  }
  if (joined.size() > 255) joined.resize(255);
  const int32_t len = static_cast<int32_t>(joined.size());
  return SetText(text, kTagOem, reinterpret_cast<const uint8_t*>(joined.data()), len, len + 1);
}

TagText* TextField(MediaTagInfo* info, int32_t code) {
  switch (code) {
    case 2: return &info->title;
    case 3: return &info->artist;
    case 4: return &info->album;
    case 6: return &info->genre;
    case 9: return &info->copyright;
    case 11: return &info->composer;
    default: return nullptr;
  }
}

// d[0] is the encoding and the text follows. The caller must pass one of the codes TextField
// knows, as the pointer is used unchecked, and at least 2 bytes. A field that already has text is
// kept, even if an earlier tag read into the same info filled it.
int32_t ReadTextFrame(MediaTagInfo* info, int32_t code, const uint8_t* d, int32_t dlen) {
  TagText* field = TextField(info, code);
  if (HasText(*field)) return kTagOk;
  const uint8_t enc = d[0];
  switch (enc) {
    case 0: {
      const int32_t status = SetText(field, kTagOem, d + 1, dlen - 1, dlen - 1);
      // Genre references are resolved for encoding 0 only; in the other encodings the text is
      // stored as it was read.
      if (status != kTagOk || code != 6) return status;
      return NormaliseGenre(field);
    }
    case 1: return SetUtf16WithBom(field, d + 1, dlen - 1, dlen - 1);
    case 2:
    case 3: return TagTextConvert(enc, field, d + 1, dlen - 1);
    default: field->encoding = kTagUtf16; return kTagOk;
  }
}

// The text of a number frame as 8-bit characters: UTF-16 texts (as lame
// writes TRCK and TYER) are narrowed by their byte order, so their digits
// read like those of 8-bit texts. Byte 0 of the result stands for the
// encoding byte.
std::vector<uint8_t> NumberText(const uint8_t* d, int32_t dlen) {
  // The leading 0 is there even for an empty frame, so callers can use data() + 1 and size() - 1
  // without a check. The frame 01 FF FE 37 00 2F 00 39 00 becomes 0 followed by "7/9".
  std::vector<uint8_t> out{0};
  if (dlen < 1) return out;
  const uint8_t enc = d[0];
  if (enc != 1 && enc != 2) {
    out.insert(out.end(), d + 1, d + dlen);
    return out;
  }
  int32_t i = 1;
  // Encoding 2 is big-endian unless a mark says otherwise, encoding 1 little-endian. A mark
  // overrides either default and is stepped over.
  bool big = enc == 2;
  if (dlen - i >= 2 && d[i] == 0xFE && d[i + 1] == 0xFF)
    big = true, i += 2;
  else if (dlen - i >= 2 && d[i] == 0xFF && d[i + 1] == 0xFE)
    big = false, i += 2;
  for (; i + 1 < dlen; i += 2) {
    const uint16_t c = big ? Be16(d + i) : Le16(d + i);
    if (c == 0) break;
    // Characters outside ASCII turn into '?', which is not a digit, so narrowing a wide character
    // cannot produce a false digit.
    out.push_back(c < 0x80 ? static_cast<uint8_t>(c) : '?');
  }
  return out;
}

void ReadTrack(MediaTagInfo* info, const uint8_t* raw, int32_t rawLength) {
  info->track = info->trackTotal = 0;
  const std::vector<uint8_t> text = NumberText(raw, rawLength);
  const uint8_t* d = text.data();
  const int32_t dlen = static_cast<int32_t>(text.size());
  if (dlen < 2) return;
  // Index 0 is the encoding byte, so the digits start at 1. For "7/9" j stops at 2, the track is
  // read from the single character "7", and the total from index 3. Whatever character ends the
  // first number is treated as the separator; without one the total stays 0.
  int32_t i = 1;
  int32_t j = i;
  while (j < dlen && IsDigit(d[j])) ++j;
  info->track = LeadingNumber(d + i, j - i);
  if (j >= dlen) return;
  i = j + 1;
  info->trackTotal = LeadingNumber(d + i, dlen - i);
}

// A comment: encoding, language, a description ended by the NUL of its
// encoding, then the text. The description is skipped by its terminator
// (lame writes an empty UTF-16 description without a byte-order mark, so
// fixed offsets would cut into the text).
int32_t ReadComment(MediaTagInfo* info, bool first, const uint8_t* d, int32_t dlen) {
  // Encoding, language and an 8-bit terminator already take 5 bytes, so a shorter frame has no
  // text. Id3v2ReadFrames tests the same limit before it counts the first comment as used; the two
  // must change together.
  if (dlen <= 5) return kTagOk;
  const uint8_t enc = d[0];
  int32_t text = 4;
  // The search moves two bytes at a time from the start of the description, so the low byte of one
  // character and the high byte of the next are not mistaken for a terminator.
  if (enc == 1 || enc == 2) {
    while (text + 1 < dlen && !(d[text] == 0 && d[text + 1] == 0)) text += 2;
    text += 2;
  } else {
    while (text < dlen && d[text] != 0) ++text;
    text += 1;
  }
  // Without a terminator the search ends beyond the frame, and the clamp makes the text empty
  // instead of its length negative. With 00 "eng" 00 "Hi", dlen is 7, the text starts at 5 and n
  // is 2.
  if (text > dlen) text = dlen;
  // The node is added before the text is decoded, so a comment in an unknown encoding still leaves
  // an entry with its language.
  TagComment* node = AppendComment(info, first);
  if (!node) return kTagNoMemory;
  std::memcpy(node->language, d + 1, 3);
  node->language[3] = 0;
  const int32_t n = dlen - text;
  switch (enc) {
    case 0: return SetText(&node->text, kTagOem, d + text, n, n);
    case 1: return SetUtf16WithBom(&node->text, d + text, n, n);
    case 2:
    case 3: return TagTextConvert(enc, &node->text, d + text, n);
    default: return kTagOk;
  }
}

int32_t ReadUrlFrame(MediaTagInfo* info, const uint8_t* d, int32_t dlen) {
  if (dlen < 2) return kTagOk;
  const uint8_t enc = d[0];
  int32_t descEnd = 1;  // first byte of the terminator, or dlen
  int32_t urlStart;
  if (enc == 1) {
    while (descEnd + 1 < dlen && !(d[descEnd] == 0 && d[descEnd + 1] == 0)) descEnd += 2;
    if (descEnd + 1 >= dlen) descEnd = dlen;
    urlStart = descEnd + 4;
  } else {
    while (descEnd < dlen && d[descEnd] != 0) ++descEnd;
    urlStart = descEnd + 1;
  }
  if (urlStart > dlen) urlStart = dlen;
  // The encoding byte is not part of the description. For 00 "ab" 00 "u", descEnd is 3, descBytes
  // is 2 and the URL starts at 4. A description of one byte or none is not stored, but the URL
  // after it still is.
  const int32_t descBytes = descEnd - 1;
  int32_t status = kTagOk;
  if (descBytes > 1) {
    switch (enc) {
      case 0: {
        const int32_t withNul = descEnd < dlen ? descBytes + 1 : descBytes;
        status = SetText(&info->urlDescription, kTagOem, d + 1, withNul, withNul);
        break;
      }
      case 1:
        if (descBytes > 3)
          status = SetUtf16WithBom(&info->urlDescription, d + 1, descBytes, descBytes - 2);
        break;
      case 2:
      case 3: status = TagTextConvert(enc, &info->urlDescription, d + 1, descBytes); break;
      default: break;
    }
  }
  if (status != kTagOk) return status;
  const int32_t urlBytes = dlen - urlStart;
  if (urlBytes <= 0) return kTagOk;
  switch (enc) {
    case 0:
    case 1:
      // The URL itself is Latin-1 text in every version; copy it as bytes.
      status = SetText(&info->coverUrl, enc, d + urlStart, urlBytes, urlBytes);
      break;
    case 2:
    case 3:
      // Converted texts are UTF-16 little-endian: their code says so.
      status = TagTextConvert(enc, &info->coverUrl, d + urlStart, urlBytes);
      break;
    default: break;
  }
  return status;
}

int32_t MimeFormat(const uint8_t* mime, int32_t n) {
  // At most 10 characters are copied into 11 zeroed bytes, so the string stays terminated. Ten is
  // the length of "image/jpeg", the longest prefix compared; longer types match by their
  // beginning.
  char lowered[11] = {};
  for (int32_t i = 0; i < n && i < 10; ++i) {
    const char c = static_cast<char>(mime[i]);
    lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  auto starts = [&](const char* p) { return std::strncmp(lowered, p, std::strlen(p)) == 0; };
  if (starts("image/bmp")) return kTagPictureBmp;
  if (starts("image/gif")) return kTagPictureGif;
  if (starts("image/jpeg") || starts("image/jpg")) return kTagPictureJpeg;
  if (starts("image/png")) return kTagPicturePng;
  return kTagPictureNone;
}

// Reads a located ID3v2 tag's body (deunsynchronised, extended header
// skipped) into `owned`; *frames/*length give the frames.
int32_t LoadBody(Reader& reader, int64_t at, const V2Header& h, std::vector<uint8_t>* owned,
                 const uint8_t** frames, int32_t* length) {
  // `at` is the first byte after the tag header. The size is checked against the rest of the file
  // before memory is reserved, so a false size cannot cause a huge allocation. *frames points into
  // *owned, which must outlive it and must not be resized meanwhile.
  const int64_t left = reader.size() - at;
  if (left < 0) return kTagReadFail;
  int64_t bodySize = h.bodySize;
  if (bodySize > left) return kTagReadFail;
  try {
    owned->resize(static_cast<size_t>(bodySize));
  } catch (...) {
    return kTagNoMemory;
  }
  if (bodySize && !reader.ReadAt(at, owned->data(), bodySize)) return kTagReadFail;
  int32_t len = static_cast<int32_t>(bodySize);
  // This has to come before the extended header is parsed, because inserted zero bytes would shift
  // its fields. The length shrinks with the bytes removed.
  if (h.flags & 0x80) len = Id3Deunsynchronise(owned->data(), len);
  const uint8_t* body = owned->data();
  if (h.flags & 0x40) {
    const int32_t status = Id3v2SkipExtendedHeader(&body, &len, h.flags, h.major);
    if (status != kTagOk) return status;
  }
  *frames = body;
  *length = len;
  return kTagOk;
}

int32_t Id3v2Read(Reader& reader, MediaTagInfo* info, int32_t kind) {
  V2Header h;
  int64_t at;
  if (kind == kId3KindV2) {
    if (!FindV2Header(reader, &h)) return kTagNoTag;
    at = 10;
  } else {
    if (!FindV2Footer(reader, &h)) return kTagNoTag;
    // `total` reaches from the header to the end of the file, so adding 10 gives the first body
    // byte. With a body of 1000, total is 1020 and the body starts 1010 bytes before the end.
    at = reader.size() - h.total + 10;
  }
  std::vector<uint8_t> owned;
  const uint8_t* frames = nullptr;
  int32_t length = 0;
  const int32_t status = LoadBody(reader, at, h, &owned, &frames, &length);
  if (status != kTagOk) return status;
  return Id3v2ReadFrames(info, frames, length, h.major);
}

int32_t Id3v1Read(Reader& reader, MediaTagInfo* info) {
  uint8_t t[125];
  // Reads the tag without its "TAG" and does not look for the magic itself; Id3LocateTags has
  // tested it before setting the mask bit.
  if (reader.size() < 125 || !reader.ReadAt(reader.size() - 125, t, 125)) return kTagReadFail;
  info->tagMajor = 1;
  int32_t status;
  // Offsets below are the tag's minus the 3 bytes of "TAG".
  if ((status = SetText(&info->title, kTagOem, t + 0, 30, 31)) != kTagOk) return status;
  if ((status = SetText(&info->artist, kTagOem, t + 30, 30, 31)) != kTagOk) return status;
  if ((status = SetText(&info->album, kTagOem, t + 60, 30, 31)) != kTagOk) return status;
  // All four characters must be digits; otherwise the year keeps the value it had.
  if (IsDigit(t[90]) && IsDigit(t[91]) && IsDigit(t[92]) && IsDigit(t[93]))
    info->year = LeadingNumber(t + 90, 4);
  // The comment starts at 94, so its bytes 28 and 29 lie at 122 and 123. In v1.1 the text is one
  // byte shorter, to keep the track number out of it.
  if (t[122] == 0 && t[123] != 0) {
    status = SetText(&info->comment.text, kTagOem, t + 94, 29, 30);
    info->tagMinor = 1;
    info->track = t[123];
  } else {
    status = SetText(&info->comment.text, kTagOem, t + 94, 30, 31);
    info->tagMinor = 0;
    info->track = 0;
  }
  if (status != kTagOk) return status;
  if ((status = SetGenre(&info->genre, kTagOem, t[124], true)) != kTagOk) return status;
  info->tagRevision = 0;
  return kTagOk;
}

// Only the APE reader uses offset and size. The ID3 readers find their tag again from the ends of
// the file.
int32_t Id3ReadTag(Reader& reader, MediaTagInfo* info, int32_t kind, int64_t offset, int64_t size) {
  switch (kind) {
    case kId3KindV1: return Id3v1Read(reader, info);
    case kId3KindV2:
    case kId3KindV2End: return Id3v2Read(reader, info, kind);
    case kId3KindApe: return ApeReadItems(reader, info, offset, size);
    default: return kTagMissing;
  }
}

}  // namespace

// Works in place and returns the new length: FF 00 00 becomes FF 00. Since `out` never passes i,
// bytes[i - 1] still has its input value when it is compared, so only the first zero after an FF
// is dropped.
int32_t Id3Deunsynchronise(uint8_t* bytes, int32_t length) {
  int32_t out = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (bytes[i] == 0 && i > 0 && bytes[i - 1] == 0xFF) continue;
    bytes[out++] = bytes[i];
  }
  return out;
}

int32_t Id3v2SkipExtendedHeader(const uint8_t** body, int32_t* length, int32_t flags,
                                int32_t major) {
  // *body and *length are moved past the extended header only on success; on an error they keep
  // the values of the caller.
  if (!(flags & 0x40)) return kTagOk;
  const uint8_t* b = *body;
  const int64_t L = *length;
  if (major == 3) {
    if (L < 10) return kTagBadHeader;
    const int64_t s = Be32(b);
    const uint16_t extFlags = Be16(b + 4);
    const int64_t pad = Be32(b + 6);
    // The size field does not count its own 4 bytes, so 6 is the smallest size that holds the
    // flags and the padding length. Requiring pad + 10 < L leaves at least one byte for frames.
    if (s < 6 || s + 4 >= L || pad + 10 >= L) return kTagBadHeader;
    // Padding is cut off here, so the checksum covers the frames alone. With L 1000, padding 100
    // and a checksum, 890 bytes remain, then 886 after the 4 checksum bytes, starting at offset
    // 14.
    int64_t frames = L - pad - 10;
    const uint8_t* start = b + 10;
    if (extFlags & 0x8000) {
      if (frames <= 4) return kTagBadHeader;
      const uint32_t crc = Be32(start);
      start += 4;
      frames -= 4;
      if (TagCrc32(start, frames) != crc) return kTagBadHeader;
    }
    *body = start;
    *length = static_cast<int32_t>(frames);
    return kTagOk;
  }
  if (major == 4) {
    if (L < 6) return kTagBadHeader;
    const int32_t s = Syncsafe(b);
    // Here the size is syncsafe and followed by the number of flag bytes, which has to be 1.
    if (s < 6 || static_cast<int64_t>(s) + 4 >= L || b[4] != 1) return kTagBadHeader;
    const uint8_t extFlags = b[5];
    int64_t pos = 6;
    bool hasCrc = false;
    uint32_t crc = 0;
    // The data of the flags follows in the order of the bits, each with a length byte of its own:
    // 0 for this flag, 5 for the checksum, 1 for the restrictions. The tests must keep this order,
    // since pos builds up from one to the next.
    if (extFlags & 0x40) {
      if (pos >= L || b[pos] != 0) return kTagBadHeader;
      pos += 1;
    }
    if (extFlags & 0x20) {
      if (pos + 6 > L || b[pos] != 5) return kTagBadHeader;
      const uint8_t* c = b + pos + 1;
      if ((c[0] | c[1] | c[2] | c[3] | c[4]) & 0x80) return kTagBadHeader;
      // Five bytes of 7 bits hold the 32-bit checksum; the first byte adds only its low 4 bits, as
      // the shift by 28 pushes the others out.
      crc = static_cast<uint32_t>(c[0]) << 28 | static_cast<uint32_t>(c[1]) << 21 |
            static_cast<uint32_t>(c[2]) << 14 | static_cast<uint32_t>(c[3]) << 7 | c[4];
      hasCrc = true;
      pos += 6;
    }
    if (extFlags & 0x10) {
      if (pos + 2 > L || b[pos] != 1) return kTagBadHeader;
      pos += 2;
    }
    // The comparison waits until pos is final, as the checksum runs from the first frame to the
    // end of the body. Unlike in version 3, padding is included.
    if (hasCrc && TagCrc32(b + pos, L - pos) != crc) return kTagBadHeader;
    *body = b + pos;
    *length = static_cast<int32_t>(L - pos);
    return kTagOk;
  }
  return kTagMissing;
}

int32_t Id3v2ReadFrames(MediaTagInfo* info, const uint8_t* body, int32_t length, int32_t major) {
  uint32_t seen = 0;
  bool firstComment = true;
  int64_t pos = 0;
  std::vector<uint8_t> scratch;
  // A zero byte where a frame id should start means padding and ends the walk. So does a remainder
  // too short for a frame header.
  while (length - pos >= 10 && body[pos] != 0) {
    const uint8_t* f = body + pos;
    const int64_t size = major == 3 ? static_cast<int32_t>(Be32(f + 4)) : Syncsafe(f + 4);
    // A frame that claims more than is left ends the walk without an error, and the fields read so
    // far stay valid results. In version 3 a size with the top bit set turns negative and is
    // caught here too.
    if (size < 0 || size > length - pos - 10) break;
    const int64_t next = pos + 10 + size;
    const int32_t code = FrameCode(f);
    const uint8_t fmt = f[9];
    const uint8_t* d = f + 10;
    int32_t dlen = static_cast<int32_t>(size);
    // Set before any of the `continue` statements below, so skipping a frame cannot leave the loop
    // standing on it.
    pos = next;
    if (code == 0) continue;
    // The two versions place the same format flags at different bits. Frames that are encrypted or
    // have undefined bits set are skipped; a grouped frame has one group byte before its data,
    // which is stepped over.
    if (major == 4) {
      if (fmt & (0xB0 | 0x04)) continue;
      if (fmt & 0x40) {
        if (dlen < 1) continue;
        ++d;
        --dlen;
      }
      // A compressed frame does not count as skippable: it ends the whole call with an error,
      // leaving the fields set before it in place.
      if (fmt & 0x08) return (fmt & 0x01) ? kTagBadHeader : kTagNoMemory;
      if (fmt & 0x02) {
        // Deunsynchronising writes in place and the body is const, so the frame is copied first.
        // `scratch` lives outside the loop body because d points into it until the frame has been
        // handled.
        scratch.assign(d, d + dlen);
        dlen = Id3Deunsynchronise(scratch.data(), dlen);
        d = scratch.data();
      }
    } else {
      if (fmt & (0x1F | 0x40)) continue;
      if (fmt & 0x80) return kTagNoMemory;
      if (fmt & 0x20) {
        if (dlen < 1) continue;
        ++d;
        --dlen;
      }
    }
    const uint32_t bit = 1u << code;
    int32_t status = kTagOk;
    switch (code) {
      case 2:
      case 3:
      case 4:
      case 6:
      case 9:
      case 11:
        // An empty text frame does not set its bit, so a later frame with text can still fill the
        // field. Track, year, duration and URL frames set theirs even when empty, so a repeat of
        // those is ignored.
        if ((seen & bit) || dlen <= 1) break;
        seen |= bit;
        status = ReadTextFrame(info, code, d, dlen);
        break;
      case 1:
        if (seen & bit) break;
        seen |= bit;
        ReadTrack(info, d, dlen);
        break;
      case 5:
        if (seen & bit) break;
        seen |= bit;
        if (dlen > 1) {
          const std::vector<uint8_t> text = NumberText(d, dlen);
          info->year = LeadingNumber(text.data() + 1, static_cast<int64_t>(text.size()) - 1, 4);
        }
        break;
      case 10:
        if (seen & bit) break;
        seen |= bit;
        if (dlen > 1) {
          const std::vector<uint8_t> text = NumberText(d, dlen);
          // The frame counts milliseconds and the field holds whole seconds, rounded down: 215999
          // becomes 215.
          info->duration =
              LeadingNumber(text.data() + 1, static_cast<int64_t>(text.size()) - 1) / 1000;
        }
        break;
      // Only records that a picture exists. Its bytes are fetched separately by
      // Id3v2ReadCoverPicture.
      case 8: info->pictureSize = kTagPictureMarker; break;
      case 7:
        status = ReadComment(info, firstComment, d, dlen);
        if (dlen > 5) firstComment = false;
        break;
      case 12:
        if (seen & bit) break;
        seen |= bit;
        status = ReadUrlFrame(info, d, dlen);
        break;
      default: break;
    }
    if (status != kTagOk) return status;
  }
  return kTagOk;
}

// Returns the first APIC frame; if that one cannot be read the search does not go on to another.
// *size and *buffer are set only on success, when the caller takes over the buffer, but *format
// may already be written when a later step fails.
int32_t Id3v2ReadCoverPicture(Reader& reader, int64_t offset, int32_t* format, int32_t* size,
                              uint8_t** buffer) {
  uint8_t hb[10];
  if (!reader.ReadAt(offset, hb, 10)) return kTagReadFail;
  V2Header h;
  if (!ParseV2Header(hb, "ID3", &h)) return kTagReadFail;
  std::vector<uint8_t> owned;
  const uint8_t* body = nullptr;
  int32_t len = 0;
  const int32_t status = LoadBody(reader, offset + 10, h, &owned, &body, &len);
  if (status != kTagOk) return status;
  if (len <= 10) return kTagMissing;
  int64_t pos = 0;
  while (pos + 10 <= len) {
    const uint8_t* f = body + pos;
    if (std::memcmp(f, "\0\0\0\0", 4) == 0) return kTagNoPicture;
    const int64_t fsize = h.major == 3 ? static_cast<int32_t>(Be32(f + 4)) : Syncsafe(f + 4);
    if (std::memcmp(f, "APIC", 4) == 0) {
      if (pos + 20 > len || fsize < 0) return kTagReadFail;
      const uint8_t* d = f + 10;
      // A picture frame that runs past the tag is cut at the tag's end instead of being rejected.
      const int64_t dlen = fsize < len - pos - 10 ? fsize : len - pos - 10;
      const uint8_t enc = d[0];
      int64_t i = 1;
      while (i < dlen && d[i] != 0) ++i;
      if (i >= dlen) return kTagReadFail;
      *format = MimeFormat(d + 1, static_cast<int32_t>(i - 1));
      i += 2;  // terminator and picture type
      if (enc == 1 || enc == 2) {
        // The scan moves by single bytes but accepts a zero pair only at an even distance from the
        // start of the description, that is, on a character boundary.
        const int64_t start = i;
        while (i + 1 < dlen && !(d[i] == 0 && d[i + 1] == 0 && (i - start) % 2 == 0)) ++i;
        if (i + 1 >= dlen) return kTagReadFail;
        i += 2;
      } else {
        while (i < dlen && d[i] != 0) ++i;
        if (i >= dlen) return kTagReadFail;
        i += 1;
      }
      const int64_t picture = dlen - i;
      if (picture < 0) return kTagReadFail;
      // An empty picture still gets one byte, so a null pointer can only mean that memory ran out.
      uint8_t* out = HeapAlloc(picture > 0 ? picture : 1);
      if (!out) return kTagNoMemory;
      if (picture) std::memcpy(out, d + i, static_cast<size_t>(picture));
      *buffer = out;
      *size = static_cast<int32_t>(picture);
      return kTagOk;
    }
    if (fsize < 0) return kTagMissing;
    pos += 10 + fsize;
    if (pos + 10 > len) return kTagMissing;
  }
  return kTagMissing;
}

Id3Located Id3LocateTags(Reader& reader) {
  Id3Located out;
  V2Header h;
  // A tag at the start of the file settles the search, and the end is then not looked at. Its
  // offset is 0, while the offsets of the tags found below are negative and count from the end of
  // the file.
  if (FindV2Header(reader, &h)) {
    out.mask = kId3KindV2;
    out.offset[kId3SlotV2] = 0;
    out.size[kId3SlotV2] = h.total;
    return out;
  }
  const int64_t fileSize = reader.size();
  uint8_t b[32];
  if (fileSize >= 128 && reader.ReadAt(fileSize - 128, b, 3) && std::memcmp(b, "TAG", 3) == 0) {
    out.mask |= kId3KindV1;
    out.offset[kId3SlotV1] = -128;
    out.size[kId3SlotV1] = 128;
  }
  // An APE footer sits directly before an ID3v1 tag if there is one. An APE tag of 200 bytes in
  // front of an ID3v1 tag gets offset -328 and size 200.
  const int64_t skip = (out.mask & kId3KindV1) ? 128 : 0;
  if (fileSize >= 32 + skip && reader.ReadAt(fileSize - skip - 32, b, 32) &&
      std::memcmp(b, "APETAGEX", 8) == 0) {
    const int64_t tagSize = Le32(b + 12);
    // Items and footer have to lie in the file before the ID3v1 tag.
    if (tagSize >= 32 && tagSize + skip <= fileSize) {
      out.mask |= kId3KindApe;
      out.offset[kId3SlotApe] = -tagSize - skip;
      out.size[kId3SlotApe] = tagSize;
    }
  }
  // The ID3v2 footer has to be the last 10 bytes of the file, where an ID3v1 or APE tag would be,
  // so it is sought only when neither was found.
  if (!(out.mask & (kId3KindV1 | kId3KindApe)) && FindV2Footer(reader, &h)) {
    out.mask |= kId3KindV2End;
    out.offset[kId3SlotV2End] = -h.total;
    out.size[kId3SlotV2End] = h.total;
  }
  return out;
}

void Id3ReadLocated(Reader& reader, MediaTagInfo* info, const Id3Located& located) {
  static const int32_t kOrder[4][2] = {{kId3KindV2, kId3SlotV2},
                                       {kId3KindApe, kId3SlotApe},
                                       {kId3KindV1, kId3SlotV1},
                                       {kId3KindV2End, kId3SlotV2End}};
  // Tags are tried in table order and the first one read successfully ends the loop. `info` is not
  // reset between attempts, so values from a tag that failed halfway remain, and the caller gets
  // no status.
  for (const auto& k : kOrder) {
    if (!(located.mask & k[0])) continue;
    if (Id3ReadTag(reader, info, k[0], located.offset[k[1]], located.size[k[1]]) == kTagOk) return;
  }
}

}  // namespace tags

using namespace tags;

const char* Id3GenreNameText(int32_t index) { return GenreName(index); }

int32_t Mp3ReadCoverPicture(SysFile* stream, int32_t* format, int32_t* size, uint8_t** buffer) {
  Reader reader(stream);
  if (!reader.ok()) return kTagReadFail;
  const Id3Located located = Id3LocateTags(reader);
  // Only a tag at the very start is searched for a picture, which is why the offset passed on is
  // 0.
  if (!(located.mask & kId3KindV2)) return kTagNoTag;
  return Id3v2ReadCoverPicture(reader, 0, format, size, buffer);
}
