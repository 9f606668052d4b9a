// Small writers of the files the tag readers read: ID3v1/v2 tags, MPEG
// and ADTS frame runs, APE tags, RIFF WAVE, ASF objects, MP4 boxes, Ogg
// pages (with their CRC, so other tools accept them), standard MIDI files
// and JPEG files with Exif in either byte order. Each returns the bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tagtest {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void Be(Bytes& b, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Le(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Str(const char* s, size_t n) { return Bytes(s, s + n); }
inline Bytes Wide(const std::u16string& s, bool nul = true) {
  Bytes b;
  for (char16_t c : s) Le(b, c, 2);
  if (nul) Le(b, 0, 2);
  return b;
}
inline void Syncsafe(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>((v >> (7 * i)) & 0x7F));
}

// ---- ID3 -------------------------------------------------------------------

// ID3v1 (track < 0: v1.0 with a 30-byte comment).
inline Bytes Id3v1(const std::string& title, const std::string& artist, const std::string& album,
                   const std::string& year, const std::string& comment, int track, uint8_t genre) {
  Bytes b = Str("TAG");
  auto field = [&](const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  };
  field(title, 30);
  field(artist, 30);
  field(album, 30);
  field(year, 4);
  if (track >= 0) {
    field(comment, 28);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(track));
  } else {
    field(comment, 30);
  }
  b.push_back(genre);
  return b;
}

// One frame; sizes syncsafe for v2.4, plain for v2.3.
inline Bytes Frame(int major, const std::string& id, const Bytes& data, uint8_t formatFlags = 0) {
  Bytes b = Str(id);
  if (major == 4)
    Syncsafe(b, static_cast<uint32_t>(data.size()));
  else
    Be(b, data.size(), 4);
  b.push_back(0);
  b.push_back(formatFlags);
  Append(b, data);
  return b;
}
inline Bytes TextFrame(int major, const std::string& id, const std::string& text) {
  Bytes d{0};
  Append(d, text);
  return Frame(major, id, d);
}

// A tag around a body (frames, extended header and padding already in).
inline Bytes Id3v2(int major, uint8_t flags, const Bytes& body, bool footer = false) {
  Bytes b = Str("ID3");
  b.push_back(static_cast<uint8_t>(major));
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(flags | (footer ? 0x10 : 0)));
  Syncsafe(b, static_cast<uint32_t>(body.size()));
  Append(b, body);
  if (footer) {
    b.insert(b.end(),
             {'3', 'D', 'I', static_cast<uint8_t>(major), 0, static_cast<uint8_t>(flags | 0x10)});
    Syncsafe(b, static_cast<uint32_t>(body.size()));
  }
  return b;
}

// ---- MPEG audio and ADTS --------------------------------------------------

// MPEG-1 Layer III frames (bit rate index 9 = 128 kbit/s, 44100 Hz by default).
inline Bytes MpegFrames(int count, int rateIndex = 9, int srIndex = 0, int version = 3,
                        int layer = 1, int mode = 0) {
  static const int kRates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kSr[3] = {44100, 48000, 32000};
  const uint32_t h = 0xFFE00000u | version << 19 | layer << 17 | 1 << 16 | rateIndex << 12 |
                     srIndex << 10 | mode << 6;
  const int length = 144000 * kRates[rateIndex] / kSr[srIndex];
  Bytes b;
  for (int i = 0; i < count; ++i) {
    Be(b, h, 4);
    b.resize(b.size() + (length > 4 ? length - 4 : 0), 0);
  }
  return b;
}

inline Bytes AdtsFrames(int count, int frameLength, int srIndex = 4) {
  Bytes b;
  for (int i = 0; i < count; ++i) {
    const size_t at = b.size();
    b.resize(at + frameLength, 0);
    b[at] = 0xFF;
    b[at + 1] = 0xF1;                                         // MPEG-4, layer 0, no CRC
    b[at + 2] = static_cast<uint8_t>(1 << 6 | srIndex << 2);  // AAC LC
    b[at + 3] = static_cast<uint8_t>(2 << 6 | (frameLength >> 11 & 3));
    b[at + 4] = static_cast<uint8_t>(frameLength >> 3);
    b[at + 5] = static_cast<uint8_t>((frameLength & 7) << 5 | 0x1F);
    b[at + 6] = 0xFC;
  }
  return b;
}

// ---- APE -------------------------------------------------------------------

inline Bytes ApeTag(std::initializer_list<std::pair<std::string, std::string>> items) {
  Bytes body;
  for (const auto& [key, value] : items) {
    Le(body, value.size(), 4);
    Le(body, 0, 4);
    Append(body, key);
    body.push_back(0);
    Append(body, value);
  }
  Bytes b = body;
  Append(b, "APETAGEX");
  Le(b, 2000, 4);
  Le(b, body.size() + 32, 4);
  Le(b, items.size(), 4);
  Le(b, 0, 4);
  Le(b, 0, 8);
  return b;
}

// ---- RIFF WAVE ---------------------------------------------------------------

inline Bytes Chunk(const std::string& id, const Bytes& body) {
  Bytes b = Str(id);
  Le(b, body.size(), 4);
  Append(b, body);
  if (body.size() & 1) b.push_back(0);
  return b;
}
// 16-bit PCM; `after` are chunks after the data (inside the RIFF size).
inline Bytes Wave(uint32_t rate, uint16_t channels, uint32_t dataBytes, const Bytes& after = {},
                  int64_t dataSizeField = -1) {
  Bytes b = Str("RIFF");
  Le(b, 36 + dataBytes + after.size(), 4);
  Append(b, "WAVEfmt ");
  Le(b, 16, 4);
  Le(b, 1, 2);
  Le(b, channels, 2);
  Le(b, rate, 4);
  Le(b, rate * channels * 2, 4);
  Le(b, channels * 2, 2);
  Le(b, 16, 2);
  Append(b, "data");
  Le(b, dataSizeField >= 0 ? static_cast<uint64_t>(dataSizeField) : dataBytes, 4);
  b.resize(b.size() + dataBytes, 0);
  Append(b, after);
  return b;
}

// ---- ASF -------------------------------------------------------------------

// GUID text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in its stored order.
inline Bytes Guid(const char* text) {
  auto hex = [&](int at) {
    auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    return static_cast<uint8_t>(nib(text[at]) << 4 | nib(text[at + 1]));
  };
  Bytes b;
  for (int i : {6, 4, 2, 0}) b.push_back(hex(i));
  for (int i : {11, 9}) b.push_back(hex(i));
  for (int i : {16, 14}) b.push_back(hex(i));
  for (int i : {19, 21, 24, 26, 28, 30, 32, 34}) b.push_back(hex(i));
  return b;
}
inline const char* kAsfHeaderGuid = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
inline const char* kAsfExtendedGuid = "D2D0A440-E307-11D2-97F0-00A0C95EA850";
inline const char* kAsfContentGuid = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
inline const char* kAsfFileGuid = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
inline const char* kAsfCodecGuid = "86D15240-311D-11D0-A3A4-00A0C90348F6";
inline const char* kAsfBitrateGuid = "7BF875CE-468D-11D1-8D82-006097C9A2B2";
inline const char* kAsfExtensionGuid = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
inline const char* kAsfLibraryGuid = "44231C94-9498-49D1-A141-1D134E457054";

inline Bytes AsfObject(const char* guid, const Bytes& data) {
  Bytes b = Guid(guid);
  Le(b, 24 + data.size(), 8);
  Append(b, data);
  return b;
}
inline Bytes AsfHeader(const std::vector<Bytes>& objects) {
  Bytes inner;
  for (const Bytes& o : objects) Append(inner, o);
  Bytes data;
  Le(data, objects.size(), 4);
  data.push_back(1);
  data.push_back(2);
  Append(data, inner);
  return AsfObject(kAsfHeaderGuid, data);
}
// Extended content descriptor of a string (type 0) or of raw bytes.
inline Bytes AsfDescriptor(const std::u16string& name, uint16_t type, const Bytes& value) {
  Bytes b;
  const Bytes n = Wide(name);
  Le(b, n.size(), 2);
  Append(b, n);
  Le(b, type, 2);
  Le(b, value.size(), 2);
  Append(b, value);
  return b;
}
inline Bytes AsfPicture(const std::u16string& mime, const Bytes& picture) {
  Bytes b{3};
  Le(b, picture.size(), 4);
  Append(b, Wide(mime));
  Append(b, Wide(u""));
  Append(b, picture);
  return b;
}
inline Bytes AsfFileProperties(uint64_t duration100ns, uint32_t maxBitRate) {
  Bytes d(76, 0);  // file id .. packet sizes (object offsets 24..99)
  for (int i = 0; i < 8; ++i) d[40 + i] = static_cast<uint8_t>(duration100ns >> (8 * i));
  Le(d, maxBitRate, 4);
  return AsfObject(kAsfFileGuid, d);
}

// ---- MP4 -------------------------------------------------------------------

inline Bytes Box(const std::string& type, const Bytes& payload, bool wide = false) {
  Bytes b;
  if (wide) {
    Be(b, 1, 4);
    Append(b, type);
    Be(b, 16 + payload.size(), 8);
  } else {
    Be(b, 8 + payload.size(), 4);
    Append(b, type);
  }
  Append(b, payload);
  return b;
}
inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) Append(b, p);
  return b;
}
inline Bytes DataBox(uint8_t valueType, const Bytes& value) {
  Bytes d{0, 0, 0, valueType, 0, 0, 0, 0};
  Append(d, value);
  return Box("data", d);
}
inline Bytes Item(const std::string& type, uint8_t valueType, const Bytes& value) {
  return Box(type, DataBox(valueType, value));
}
inline Bytes Mvhd(uint32_t scale, uint32_t duration, uint32_t nextTrack) {
  Bytes d(12, 0);
  Be(d, scale, 4);
  Be(d, duration, 4);
  d.resize(96, 0);
  Be(d, nextTrack, 4);
  return Box("mvhd", d);
}
inline Bytes Mdhd(uint32_t scale, uint32_t duration) {
  Bytes d(12, 0);
  Be(d, scale, 4);
  Be(d, duration, 4);
  d.resize(24, 0);
  return Box("mdhd", d);
}
inline Bytes Esds(uint32_t averageBitRate) {
  Bytes dc{0x40, 0x15, 0, 0, 0};
  Be(dc, averageBitRate * 2, 4);
  Be(dc, averageBitRate, 4);
  Append(dc, Bytes{0x05, 0x02, 0x12, 0x10});
  Bytes es{0, 1, 0, 0x04, static_cast<uint8_t>(dc.size())};
  Append(es, dc);
  Append(es, Bytes{0x06, 0x01, 0x02});
  Bytes d{0, 0, 0, 0, 0x03, static_cast<uint8_t>(es.size())};
  Append(d, es);
  return Box("esds", d);
}
inline Bytes AudioEntry(uint32_t rate, uint32_t averageBitRate) {
  Bytes d(6, 0);
  Be(d, 1, 2);
  d.resize(16, 0);
  Be(d, 2, 2);
  Be(d, 16, 2);
  Be(d, 0, 4);
  Be(d, rate << 16, 4);
  Append(d, Esds(averageBitRate));
  return Box("mp4a", d);
}
inline Bytes Track(uint32_t scale, const Bytes& entry) {
  Bytes stsd{0, 0, 0, 0};
  Be(stsd, 1, 4);
  Append(stsd, entry);
  return Box("trak", Concat({Box("tkhd", Bytes(84, 0)),
                             Box("mdia", Concat({Mdhd(scale, scale),
                                                 Box("minf", Box("stbl", Box("stsd", stsd)))}))}));
}
inline Bytes Ilst(const Bytes& items) {
  return Box("udta", Box("meta", Concat({Bytes{0, 0, 0, 0}, Box("ilst", items)})));
}

// ---- Ogg -------------------------------------------------------------------

inline uint32_t OggCrc(const Bytes& b) {
  uint32_t crc = 0;
  for (uint8_t c : b) {
    crc ^= static_cast<uint32_t>(c) << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}
inline Bytes OggPage(uint8_t type, uint64_t granule, uint32_t sequence, const Bytes& body) {
  Bytes b = Str("OggS");
  b.push_back(0);
  b.push_back(type);
  Le(b, granule, 8);
  Le(b, 0x1234, 4);
  Le(b, sequence, 4);
  Le(b, 0, 4);
  Bytes lacing;
  size_t left = body.size();
  while (left >= 255) {
    lacing.push_back(255);
    left -= 255;
  }
  lacing.push_back(static_cast<uint8_t>(left));
  b.push_back(static_cast<uint8_t>(lacing.size()));
  Append(b, lacing);
  Append(b, body);
  const uint32_t crc = OggCrc(b);
  for (int i = 0; i < 4; ++i) b[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return b;
}
// One packet over as many pages as it needs at `segments` lacing values a
// page; later pages carry the continuation flag.
inline Bytes OggPacketPages(const Bytes& packet, uint32_t sequence, size_t segments) {
  Bytes out;
  size_t at = 0;
  bool first = true;
  for (;;) {
    Bytes b = Str("OggS");
    b.push_back(0);
    b.push_back(first ? 0 : 1);
    Le(b, 0, 8);
    Le(b, 0x1234, 4);
    Le(b, sequence++, 4);
    Le(b, 0, 4);
    Bytes lacing;
    size_t begin = at;
    bool ended = false;
    while (lacing.size() < segments) {
      const size_t n = packet.size() - at < 255 ? packet.size() - at : 255;
      lacing.push_back(static_cast<uint8_t>(n));
      at += n;
      if (n < 255) {
        ended = true;
        break;
      }
    }
    b.push_back(static_cast<uint8_t>(lacing.size()));
    Append(b, lacing);
    b.insert(b.end(), packet.begin() + static_cast<std::ptrdiff_t>(begin),
             packet.begin() + static_cast<std::ptrdiff_t>(at));
    const uint32_t crc = OggCrc(b);
    for (int i = 0; i < 4; ++i) b[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    Append(out, b);
    first = false;
    if (ended) return out;
  }
}
inline Bytes VorbisId(uint32_t rate, int32_t nominal) {
  Bytes b{1};
  Append(b, "vorbis");
  Le(b, 0, 4);
  b.push_back(2);
  Le(b, rate, 4);
  Le(b, 0, 4);
  Le(b, static_cast<uint32_t>(nominal), 4);
  Le(b, 0, 4);
  b.push_back(0xB8);
  b.push_back(1);
  return b;
}
inline Bytes VorbisComments(const std::vector<std::string>& fields) {
  Bytes b{3};
  Append(b, "vorbis");
  Le(b, 6, 4);
  Append(b, "tagtst");
  Le(b, fields.size(), 4);
  for (const std::string& f : fields) {
    Le(b, f.size(), 4);
    Append(b, f);
  }
  b.push_back(1);
  return b;
}

// ---- MIDI ------------------------------------------------------------------

inline void Vlq(Bytes& b, uint32_t v) {
  Bytes r{static_cast<uint8_t>(v & 0x7F)};
  while (v >>= 7) r.insert(r.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  Append(b, r);
}
inline Bytes Smf(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
  Bytes b = Str("MThd");
  Be(b, 6, 4);
  Be(b, format, 2);
  Be(b, tracks.size(), 2);
  Be(b, division, 2);
  for (const Bytes& t : tracks) {
    Append(b, "MTrk");
    Be(b, t.size(), 4);
    Append(b, t);
  }
  return b;
}

// ---- JPEG with Exif ------------------------------------------------------------

struct IfdEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  Bytes value;  // its bytes in the structure's order
};

// TIFF bytes: IFD0 with the entries given, plus an Exif IFD when `exif` is
// not empty (its pointer added to IFD0).
inline Bytes Tiff(bool little, std::vector<IfdEntry> ifd0, const std::vector<IfdEntry>& exif) {
  auto put = [&](Bytes& b, uint64_t v, int n) { little ? Le(b, v, n) : Be(b, v, n); };
  Bytes b = little ? Str("II") : Str("MM");
  put(b, 42, 2);
  put(b, 8, 4);
  if (!exif.empty()) {
    Bytes placeholder(4, 0);
    ifd0.push_back({34665, 4, 1, placeholder});
  }
  auto ifdSize = [](const std::vector<IfdEntry>& e) {
    size_t n = 2 + 12 * e.size() + 4;
    for (const auto& x : e)
      if (x.value.size() > 4) n += x.value.size();
    return n;
  };
  const size_t exifAt = 8 + ifdSize(ifd0);
  auto write = [&](std::vector<IfdEntry> entries, size_t at) {
    Bytes out;
    put(out, entries.size(), 2);
    size_t extra = at + 2 + 12 * entries.size() + 4;
    Bytes data;
    for (auto& e : entries) {
      if (e.tag == 34665) {
        e.value.clear();
        put(e.value, exifAt, 4);
      }
      put(out, e.tag, 2);
      put(out, e.type, 2);
      put(out, e.count, 4);
      if (e.value.size() <= 4) {
        Bytes v = e.value;
        v.resize(4, 0);
        Append(out, v);
      } else {
        put(out, extra + data.size(), 4);
        Append(data, e.value);
      }
    }
    put(out, 0, 4);
    Append(out, data);
    return out;
  };
  Append(b, write(ifd0, 8));
  if (!exif.empty()) Append(b, write(exif, exifAt));
  return b;
}
inline Bytes Short(bool little, uint16_t v) {
  Bytes b;
  little ? Le(b, v, 2) : Be(b, v, 2);
  return b;
}
inline Bytes Long(bool little, uint32_t v) {
  Bytes b;
  little ? Le(b, v, 4) : Be(b, v, 4);
  return b;
}
inline Bytes Ascii(const std::string& s) {
  Bytes b = Str(s);
  b.push_back(0);
  return b;
}

// SOI, APP0 (JFIF) when asked, APP1 Exif with the TIFF bytes, a DQT and
// the end marker (enough for Exif readers; not a decodable image).
inline Bytes Jpeg(const Bytes& tiff, bool app0 = true, bool withExif = true) {
  Bytes b{0xFF, 0xD8};
  if (app0) {
    Bytes j = Str("JFIF");
    j.insert(j.end(), {0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    b.insert(b.end(), {0xFF, 0xE0});
    Be(b, j.size() + 2, 2);
    Append(b, j);
  }
  if (withExif) {
    b.insert(b.end(), {0xFF, 0xE1});
    Be(b, tiff.size() + 8, 2);
    Append(b, Bytes{'E', 'x', 'i', 'f', 0, 0});
    Append(b, tiff);
  }
  b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  b.resize(b.size() + 64, 1);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

}  // namespace tagtest
