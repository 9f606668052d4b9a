// ID3v1, ID3v2 and APE tags of MPEG audio files, and the stream values of
// MPEG audio and AAC frame runs, read from files the builders write.
#include <cstring>

#include "tagio.h"
#include "tagtestsupport.h"

using namespace tagtest;

namespace {

// An MP3 file: a few frames around the tags, enough for the scan.
Bytes Mp3(const Bytes& front, const Bytes& back = {}, int frames = 20) {
  Bytes b = front;
  // The frames stand between the two tags, so front begins at offset 0 and back ends exactly at
  // the file's end.
  Append(b, MpegFrames(frames));
  Append(b, back);
  return b;
}

// Puts the encoding byte and the three-letter language before rest. The caller supplies the
// description with its terminator and then the text, in the given encoding; a leading zero byte in
// rest is an empty one-byte description.
Bytes Comm(int major, uint8_t enc, const std::string& lang, const Bytes& rest) {
  Bytes d{enc};
  Append(d, lang);
  Append(d, rest);
  return Frame(major, "COMM", d);
}

}  // namespace

// A track of -1 builds a version 1.0 tag, any other value a 1.1 tag. The lengths expected here
// follow the fixed field and not the text: "Title" has five letters in a 30-byte field and reports
// 31. With a track number the comment reports 30 instead of 31.
TEST(Id3v1, FieldsOfVersionsOneAndOnePointOne) {
  struct Case {
    const char* legend;
    std::string year;
    int track;
    uint8_t genre;
    int wantYear, wantTrack, wantMinor;
    const char* wantGenre;
    size_t wantCommentLength;
  } cases[] = {
      {"v1.1 with track 7", "2007", 7, 17, 2007, 7, 1, "Rock", 30},
      {"v1.0 without track", "1999", -1, 0, 1999, 0, 0, "Blues", 31},
      {"year with a letter is left 0", "20a7", 3, 13, 0, 3, 1, "Pop", 30},
      {"genre 255 is Unknown", "2001", -1, 255, 2001, 0, 0, "Unknown", 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Result r = ReadBytes(
        kTagMp3, Mp3({}, Id3v1("Title", "Artist", "Album", c.year, "Remark", c.track, c.genre)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info->tagMajor, 1);
    EXPECT_EQ(r.info->tagMinor, c.wantMinor);
    EXPECT_EQ(Text(r.info->title), "Title");
    EXPECT_EQ(r.info->title.length, 31);
    EXPECT_EQ(Text(r.info->artist), "Artist");
    EXPECT_EQ(Text(r.info->album), "Album");
    EXPECT_EQ(Text(r.info->comment.text), "Remark");
    EXPECT_EQ(static_cast<size_t>(r.info->comment.text.length), c.wantCommentLength);
    EXPECT_EQ(r.info->year, c.wantYear);
    EXPECT_EQ(r.info->track, c.wantTrack);
    EXPECT_EQ(Text(r.info->genre), c.wantGenre);
  }
}

TEST(Id3v2, TextFramesInBothVersions) {
  for (int major : {3, 4}) {
    SCOPED_TRACE(major);
    // TIT2 comes twice and the first must win. The year is taken from the front of "1998-01", and
    // the unknown XXXX frame is stepped over.
    Bytes body = Concat({TextFrame(major, "TIT2", "First"), TextFrame(major, "TIT2", "Second"),
                         TextFrame(major, "TPE1", "Band"), TextFrame(major, "TALB", "Record"),
                         TextFrame(major, "TCOP", "(c) Us"), TextFrame(major, "TCOM", "Writer"),
                         TextFrame(major, "TYER", "1998-01"), TextFrame(major, "TRCK", "3/12"),
                         TextFrame(major, "TLEN", "215000"), TextFrame(major, "XXXX", "skipped")});
    // The zeros after the last frame must end the walk without being read as a frame.
    body.resize(body.size() + 64, 0);                      // padding
    Result r = ReadBytes(kTagMp3, Id3v2(major, 0, body));  // no audio: TLEN stays
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Text(r.info->title), "First");
    EXPECT_EQ(Text(r.info->artist), "Band");
    EXPECT_EQ(Text(r.info->album), "Record");
    EXPECT_EQ(Text(r.info->copyright), "(c) Us");
    EXPECT_EQ(Text(r.info->composer), "Writer");
    EXPECT_EQ(r.info->year, 1998);
    EXPECT_EQ(r.info->track, 3);
    EXPECT_EQ(r.info->trackTotal, 12);
    // TLEN counts milliseconds: 215000 becomes 215 seconds.
    EXPECT_EQ(r.info->duration, 215);
    EXPECT_EQ(r.info->tagMajor, 2);
  }
}

// No padding follows, so the last frame ends on the body's last byte; a bounds check that is one
// byte too strict would lose the title.
TEST(Id3v2, LastFrameEndingAtTheBodyEndIsRead) {
  Result r = ReadBytes(
      kTagMp3, Id3v2(3, 0, Concat({TextFrame(3, "TPE1", "A"), TextFrame(3, "TIT2", "Last")})));
  EXPECT_EQ(Text(r.info->title), "Last");
}

// A frame whose size field reaches past the tag's end is not read, nor
// anything after it; the frames before it stand. Audio follows the tag, so
// an unchecked size would read the frames' bytes as the title's text.
TEST(Id3v2, AFrameRunningPastTheTagsEndIsNotRead) {
  for (int major : {3, 4}) {
    struct Case {
      uint32_t past;  // bytes the last frame's size claims beyond the tag
      const char* title;
    } cases[] = {{0, "Last"}, {1, ""}, {2, ""}, {200, ""}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "version " << major << ", " << c.past << " past");
      Bytes last = TextFrame(major, "TIT2", "Last");
      // The frame header takes 10 bytes and the size field counts only what follows. "Last" with
      // its encoding byte gives 5, so 200 past claims 205, written as 00 00 00 CD in version 3
      // and, with seven bits per byte, as 00 00 01 4D in version 4.
      const uint32_t size = static_cast<uint32_t>(last.size()) - 10 + c.past;
      Bytes field;
      if (major == 4)
        Syncsafe(field, size);
      else
        Be(field, size, 4);
      // The size field occupies bytes 4 to 7, right after the four-letter frame name. The tag's
      // own size stays as built, so only the frame claims too much.
      std::copy(field.begin(), field.end(), last.begin() + 4);
      Result r =
          ReadBytes(kTagMp3, Mp3(Id3v2(major, 0, Concat({TextFrame(major, "TPE1", "A"), last}))));
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(Text(r.info->artist), "A");
      EXPECT_EQ(Text(r.info->title), c.title);
    }
  }
}

TEST(Id3v2, GenreAndTrackTexts) {
  // A number in parentheses picks a genre by index, and a following text equal to it is not
  // repeated. RX and CR are words of their own, a doubled parenthesis stands for a literal one, an
  // index without a name gives Unknown, and an unclosed parenthesis gives nothing.
  struct Case {
    const char* tcon;
    const char* want;
  } genres[] = {{"(17)(17)Rock", "Rock"}, {"(4)(RX)", "Disco Remix"},
                {"((Live))", "(Live)"},   {"(Rock)", "(Rock)"},
                {"Pop", "Pop"},           {"(200)", "Unknown"},
                {"(CR)", "Cover"},        {"(12", ""}};
  for (const Case& c : genres) {
    SCOPED_TRACE(c.tcon);
    Result r = ReadBytes(kTagMp3, Id3v2(4, 0, TextFrame(4, "TCON", c.tcon)));
    EXPECT_EQ(Text(r.info->genre), c.want);
  }
  // A track that is not a number also drops the total, as "x/4" shows, while a bad total leaves
  // the track standing.
  struct Track {
    const char* trck;
    int track, total;
  } tracks[] = {{"3/12", 3, 12}, {"3", 3, 0}, {"", 0, 0}, {"x/4", 0, 0}, {"12/x9", 12, 0}};
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.trck);
    Result r = ReadBytes(kTagMp3, Id3v2(3, 0, TextFrame(3, "TRCK", t.trck)));
    EXPECT_EQ(r.info->track, t.track);
    EXPECT_EQ(r.info->trackTotal, t.total);
  }
}

TEST(Id3v2, TextEncodings) {
  // The same two letters in both byte orders. Read the wrong way round, 'H' would become the unit
  // 4800 instead of 0048.
  const Bytes le{0xFF, 0xFE, 'H', 0, 'i', 0};
  const Bytes be{0xFE, 0xFF, 0, 'H', 0, 'i'};
  struct Case {
    const char* legend;
    uint8_t enc;
    Bytes text;
    // Compared with what Text returns, where the accented letter appears as '#' and a sequence the
    // reader replaces as '?'.
    std::string want;
  } cases[] = {
      {"UTF-16 with a little-endian mark", 1, le, "Hi"},
      // Found 2026-12: FE FF texts came out byte-swapped.
      {"UTF-16 with a big-endian mark is big-endian", 1, be, "Hi"},
      {"UTF-16BE without mark", 2, {0, 'O', 0, 'k'}, "Ok"},
      {"UTF-8", 3, Str("Caf\xC3\xA9"), "Caf#"},
      {"a four-byte UTF-8 sequence is one '?'", 3, {0xF0, 0x9F, 0x98, 0x80}, "?"},
      {"a lone continuation byte is one '?' and the walk goes on", 3, {'a', 0x80, 'b'}, "a?b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Bytes d{c.enc};
    Append(d, c.text);
    Result r = ReadBytes(kTagMp3, Id3v2(3, 0, Frame(3, "TIT2", d)));
    // Encodings 1, 2 and 3 all end up as UTF-16 in the result, so UTF-8 input is converted too.
    EXPECT_EQ(r.info->title.encoding, kTagUtf16);
    EXPECT_EQ(Text(r.info->title), c.want);
  }
}

TEST(Id3v2, UnsynchronisationExtendedHeaderAndCrc) {
  // The title holds FF 00 after unsynchronisation of an FF byte.
  Bytes frames = TextFrame(3, "TIT2", std::string("A\xFF") + "B");
  // A zero goes in after each FF. The frame's size field still counts the 4 bytes from before this
  // step, so the reader has to remove the zeros before it walks the frames.
  Bytes unsynced;
  for (uint8_t c : frames) {
    unsynced.push_back(c);
    if (c == 0xFF) unsynced.push_back(0);
  }
  Result r = ReadBytes(kTagMp3, Id3v2(3, 0x80, unsynced));
  EXPECT_EQ(Text(r.info->title),
            "A\xFF"
            "B");

  // Version 3 layout: the size 10 leaves out its own four bytes and covers two flag bytes, four of
  // padding size and four of CRC. Flag 0x40 in the tag header announces the extended header.
  // Unsynchronisation is not set here, so the FF in the title stays as it is.
  auto v3Extended = [&](uint32_t crc) {
    Bytes ext;
    Be(ext, 10, 4);
    Be(ext, 0x8000, 2);
    Be(ext, 0, 4);  // padding
    Be(ext, crc, 4);
    Append(ext, frames);
    return Id3v2(3, 0x40, ext);
  };
  // The CRC covers the frames alone, without the extended header before them.
  const uint32_t good = tags::TagCrc32(frames.data(), static_cast<int64_t>(frames.size()));
  r = ReadBytes(kTagMp3, v3Extended(good));
  EXPECT_EQ(Text(r.info->title),
            "A\xFF"
            "B");
  r = ReadBytes(kTagMp3, v3Extended(good ^ 1));
  EXPECT_FALSE(tags::HasText(r.info->title)) << "a CRC mismatch reads no frame";

  Bytes v4frames = TextFrame(4, "TALB", "Four");
  Bytes ext4;
  // In version 4 the size includes itself: four size bytes, the flag byte count, the flags, the
  // CRC length of 5 and five CRC bytes make 12.
  Syncsafe(ext4, 12);
  ext4.push_back(1);
  ext4.push_back(0x20);
  ext4.push_back(5);
  const uint32_t crc4 = tags::TagCrc32(v4frames.data(), static_cast<int64_t>(v4frames.size()));
  // Spreads the 32-bit CRC over five bytes of seven bits, highest first; the first byte carries
  // only the top four bits.
  for (int shift : {28, 21, 14, 7, 0}) ext4.push_back(static_cast<uint8_t>((crc4 >> shift) & 0x7F));
  Append(ext4, v4frames);
  r = ReadBytes(kTagMp3, Id3v2(4, 0x40, ext4));
  EXPECT_EQ(Text(r.info->album), "Four");
}

TEST(Id3v2, CompressedAndGroupedFramesInVersionFour) {
  // The 7 is the group byte that flag 0x40 puts before the content; the 0 after it is the text
  // encoding. A reader that ignored the flag would take 7 as the encoding.
  Bytes grouped{7, 0};
  Append(grouped, "Grouped");
  Result r = ReadBytes(kTagMp3, Id3v2(4, 0,
                                      Concat({Frame(4, "TIT2", grouped, 0x40),
                                              Frame(4, "TALB", Bytes{0, 'x'}, 0x08 | 0x01),
                                              TextFrame(4, "TPE1", "never")})));
  EXPECT_EQ(Text(r.info->title), "Grouped");
  EXPECT_EQ(Text(r.info->artist), "") << "the walk ends at the compressed frame";
}

TEST(Id3v2, CommentsChainInFileOrder) {
  Result r =
      ReadBytes(kTagMp3, Id3v2(3, 0,
                               Concat({Comm(3, 0, "eng", Bytes{0, 'o', 'n', 'e'}),
                                       Comm(3, 0, "deu", Bytes{0, 'z', 'w', 'e', 'i'}),
                                       Comm(3, 3, "fra", Bytes{0, 't', 'r', 'o', 'i', 's'})})));
  ASSERT_EQ(r.status, 0);
  // The first comment lies inside the info itself and later ones hang off next, so the loop starts
  // at its address and ends at null.
  const TagComment* c = &r.info->comment;
  std::vector<std::pair<std::string, std::string>> got;
  for (; c; c = c->next) got.push_back({c->language, Text(c->text)});
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"eng", "one"}, {"deu", "zwei"}, {"fra", "trois"}}));

  // Found 2026-12: a short UTF-16 comment ended the whole frame walk; the
  // title after it is read now.
  r = ReadBytes(kTagMp3, Id3v2(3, 0,
                               Concat({Comm(3, 1, "eng", Bytes{0xFF, 0xFE, 0, 0, 0xFF, 0xFE}),
                                       TextFrame(3, "TIT2", "late")})));
  // That comment holds an empty description, a mark and a two-byte terminator, and then a text
  // that is only a mark.
  EXPECT_EQ(Text(r.info->title), "late");
  // Descriptions are skipped by their terminator: lame's empty UTF-16
  // description has no byte-order mark; UTF-16 numbers read too.
  Bytes lame = Comm(3, 1, "eng", Bytes{0, 0, 0xFF, 0xFE, 'n', 0, 'o', 0});
  // In one-byte encodings a single zero ends the description, so "d" is skipped and "txt" remains.
  // The UTF-16 comment before it needs two.
  Append(lame, Comm(3, 0, "eng", Bytes{'d', 0, 't', 'x', 't'}));
  // "5/9" in little-endian order; the year frame after it is "2004" in big-endian order, so number
  // parsing is checked with both marks.
  Append(lame, Frame(3, "TRCK", Bytes{1, 0xFF, 0xFE, '5', 0, '/', 0, '9', 0}));
  Append(lame, Frame(3, "TYER", Bytes{1, 0xFE, 0xFF, 0, '2', 0, '0', 0, '0', 0, '4'}));
  r = ReadBytes(kTagMp3, Id3v2(3, 0, lame));
  EXPECT_EQ(Text(r.info->comment.text), "no");
  ASSERT_TRUE(r.info->comment.next);
  EXPECT_EQ(Text(r.info->comment.next->text), "txt");
  EXPECT_EQ(r.info->track, 5);
  EXPECT_EQ(r.info->trackTotal, 9);
  EXPECT_EQ(r.info->year, 2004);
}

TEST(Id3v2, UrlFrameGivesDescriptionAndCoverUrl) {
  Bytes d{0};
  // The length is given because the string has a zero inside: 5 letters, the terminator and 14
  // characters of address make 20.
  Append(d, std::string("Cover\0http://x/c.jpg", 20));
  Result r = ReadBytes(kTagMp3, Id3v2(3, 0, Frame(3, "WXXX", d)));
  EXPECT_EQ(Text(r.info->urlDescription), "Cover");
  EXPECT_EQ(Text(r.info->coverUrl), "http://x/c.jpg");
}

TEST(Id3v2, TagPriorityAtTheTwoEnds) {
  const Bytes v1 = Id3v1("V1", "", "", "2000", "", -1, 0);
  const Bytes ape = ApeTag({{"Title", "Ape"}});
  // The expected order is a leading ID3v2 tag, then APE, then ID3v1, then an appended ID3v2 tag.
  // Tags are not merged: in the first case the ID3v1 title is present but the title stays empty.
  struct Case {
    const char* legend;
    Bytes file;
    const char* want;
  } cases[] = {
      {"ID3v2 at the start wins even without a title",
       Mp3(Id3v2(3, 0, TextFrame(3, "TPE1", "x")), v1), ""},
      {"APE wins over ID3v1", Mp3({}, Concat({ape, v1})), "Ape"},
      {"APE without ID3v1", Mp3({}, ape), "Ape"},
      {"an APE tag without items falls back to ID3v1", Mp3({}, Concat({ApeTag({}), v1})), "V1"},
      {"an appended ID3v2 tag when there is nothing else",
       Mp3({}, Id3v2(4, 0, TextFrame(4, "TIT2", "End"), true)), "End"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Result r = ReadBytes(kTagMp3, c.file);
    EXPECT_EQ(Text(r.info->title), c.want);
  }
}

TEST(ApeTag, ItemValues) {
  // "AlbumArtist" must match neither Album nor Artist, so item names are compared whole.
  Result r = ReadBytes(kTagMp3, Mp3({}, ApeTag({{"Title", "T"},
                                                {"AlbumArtist", "skip"},
                                                {"Album", "Al"},
                                                {"Year", "2007-05-01"},
                                                {"Track", "7"},
                                                {"Comment", "c"},
                                                {"Unknown", "u"},
                                                {"Genre", "G"}})));
  EXPECT_EQ(Text(r.info->title), "T");
  // APE text keeps its UTF-8 form, while UTF-8 text in ID3v2 frames is converted to UTF-16.
  EXPECT_EQ(r.info->title.encoding, kTagUtf8);
  EXPECT_EQ(Text(r.info->album), "Al");
  EXPECT_EQ(Text(r.info->artist), "");
  EXPECT_EQ(r.info->year, 2007);
  EXPECT_EQ(r.info->track, 7);
  EXPECT_EQ(Text(r.info->comment.text), "c");
  EXPECT_EQ(Text(r.info->genre), "G");
  // Unlike TRCK, an APE track of the form "3/12" is not split and leaves the track at 0.
  r = ReadBytes(kTagMp3, Mp3({}, ApeTag({{"Track", "3/12"}})));
  EXPECT_EQ(r.info->track, 0);
}

TEST(ApeTag, ItemSizesAreCappedAtTheTag) {
  // Found 2026-12: a value size beyond the items must end the walk, never be followed.
  Bytes ape = ApeTag({{"Title", "abc"}, {"Album", "xyz"}});
  // The items come first in the built tag, so byte 0 is the low byte of the first value's
  // little-endian size; it turns 3 into 255.
  ape[0] = 0xFF;  // first value size 255
  Result r = ReadBytes(kTagMp3, Mp3({}, ape));
  EXPECT_EQ(Text(r.info->title), "");
  // All four bytes FF make the size -1 when read as signed. Only a normal return is required here.
  ape[0] = 0xFF, ape[1] = ape[2] = ape[3] = 0xFF;  // negative
  r = ReadBytes(kTagMp3, Mp3({}, ape));
  EXPECT_EQ(r.status, 0);
}

TEST(Id3v2, CoverPictureFromApic) {
  DeviceRoot root;
  void* component = nullptr;
  SysCompMgr* manager = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &manager), 0);
  ASSERT_EQ(TagReaderComponent::Create(manager, &component), 0);
  // The picture functions are looked up by entry number and cast to their types, so number and
  // type must belong together.
  auto cover = SysCompEntry<TagReadCoverPictureFn>(component, kTagEntryReadCoverPicture);
  auto freeCover = SysCompEntry<TagFreeCoverPictureFn>(component, kTagEntryFreeCoverPicture);
  struct Case {
    const char* mime;
    uint8_t enc;
    int format;
  } cases[] = {
      {"IMAGE/JPEG", 0, 2}, {"image/png", 1, 8}, {"image/webp", 3, 0}, {"image/gif", 0, 4}};
  // The zeros inside show that the picture is taken by its size and not cut at a zero byte.
  const Bytes picture{0x89, 'P', 0, 0, 7, 7, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mime);
    Bytes d{c.enc};
    Append(d, c.mime);
    d.push_back(0);
    d.push_back(3);  // front cover
    // The description's terminator depends on the encoding: two zero bytes for UTF-16, one for the
    // others. The wrong width would shift the start of the picture.
    if (c.enc == 1)
      Append(d, Bytes{0xFF, 0xFE, 'd', 0, 0, 0});
    else
      Append(d, Bytes{'d', 0});
    Append(d, picture);
    root.Write("a.mp3", Mp3(Id3v2(3, 0, Concat({TextFrame(3, "TIT2", "t"), Frame(3, "APIC", d)}))));
    int32_t format = -1, size = -1;
    uint8_t* buffer = nullptr;
    ASSERT_EQ(cover(component, u"\\a.mp3", &format, &size, &buffer), 0);
    EXPECT_EQ(format, c.format);
    ASSERT_EQ(size, static_cast<int32_t>(picture.size()));
    EXPECT_EQ(Bytes(buffer, buffer + size), picture);
    // The buffer comes from the component, so it goes back through the component's own free
    // function.
    freeCover(component, buffer);
    // An ordinary tag read only marks that a picture exists; the bytes come through the cover call
    // alone.
    Result r = ReadBytes(kTagMp3, Mp3(Id3v2(3, 0, Frame(3, "APIC", d))));
    EXPECT_EQ(r.info->pictureSize, kTagPictureMarker);
  }
  root.Write("v1.mp3", Mp3({}, Id3v1("a", "b", "c", "2000", "", 1, 1)));
  int32_t format, size;
  uint8_t* buffer;
  EXPECT_EQ(cover(component, u"\\v1.mp3", &format, &size, &buffer), kTagNoTag);
  // An APIC whose frame size runs past the body is capped, never followed.
  Bytes d{0};
  Append(d, std::string("image/png\0\x03\0", 12));
  Append(d, picture);
  Bytes frame = Frame(4, "APIC", d);
  // Byte 7 is the lowest size byte, so the frame claims 127 bytes where 20 follow: the encoding
  // byte, 12 bytes of picture header and 7 of picture.
  frame[7] = 0x7F;
  root.Write("big.mp3", Mp3(Id3v2(4, 0, frame)));
  buffer = nullptr;
  const int32_t status = cover(component, u"\\big.mp3", &format, &size, &buffer);
  // Refusing the picture and returning a shortened one are both accepted; a returned size may not
  // exceed the 7 real bytes.
  if (status == 0) {
    EXPECT_LE(size, static_cast<int32_t>(picture.size()));
    freeCover(component, buffer);
  }
  // The component goes before the manager it was created with.
  SysCompUninit(component);
  SysCompMgrDestroy(manager);
}

TEST(MpegStream, PropertiesFromFrameHeaders) {
  // 128 kbit/s MPEG-1 Layer III at 44100 Hz, 4,000,000 bytes with ID3v1.
  Bytes cbr = MpegFrames(30);
  // The zeros leave room for the 128-byte ID3v1 tag, so the file comes to exactly 4,000,000 bytes.
  cbr.resize(4000000 - 128, 0);
  Append(cbr, Id3v1("x", "", "", "", "", -1, 0));
  Result r = ReadBytes(kTagMp3, cbr);
  EXPECT_EQ(r.info->bitRate, 128000);
  EXPECT_EQ(r.info->sampleRate, 44100);
  // The tag does not count as audio: 3,999,872 bytes times 8 over 128000 is 249.99, cut to 249.
  // With the tag it would be 250.
  EXPECT_EQ(r.info->duration, 249);

  // A 20,000-byte leading tag: the first frame after it is counted alone.
  Bytes tagged = Id3v2(3, 0, Concat({TextFrame(3, "TIT2", "t"), Bytes(20000 - 10 - 12, 0)}));
  // A header of 10, a title frame of 12 and 19978 zeros; the duration below subtracts this size.
  ASSERT_EQ(tagged.size(), 20000u);
  Append(tagged, MpegFrames(5, 11));  // 192 kbit/s
  Append(tagged, MpegFrames(5, 9));
  r = ReadBytes(kTagMp3, tagged);
  // The later frames run at another rate, so an average over frames would not give 192000.
  EXPECT_EQ(r.info->bitRate, 192000);
  EXPECT_EQ(r.info->duration, static_cast<int>((tagged.size() - 20000) * 8.0 / 192000));

  // None of these files yields a usable bit rate. The read still succeeds, and rate and duration
  // both stay 0.
  struct Case {
    const char* legend;
    Bytes file;
  } empty[] = {{"zero bytes", {}},
               {"free format", MpegFrames(20, 0)},
               {"reserved layer", MpegFrames(20, 9, 0, 3, 0)}};
  for (const Case& c : empty) {
    SCOPED_TRACE(c.legend);
    r = ReadBytes(kTagMp3, c.file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info->bitRate, 0);
    EXPECT_EQ(r.info->duration, 0);
  }
}

TEST(AacStream, AdifAdtsAndDefaults) {
  Bytes adts = AdtsFrames(100, 372);
  Result r = ReadBytes(kTagAac, adts);
  EXPECT_EQ(r.info->bitRate, 128168);
  EXPECT_EQ(r.info->sampleRate, 44100);
  // 37200 bytes at 128168 bit/s last 2.32 seconds, cut to 2.
  EXPECT_EQ(r.info->duration, 2);

  // ADIF: no copyright id, variable bit stream (type 1), 96000 bit/s, one
  // element with sampling index 3 (48000 Hz).
  Bytes adif = Str("ADIF");
  uint64_t bits = 0;
  int n = 0;
  // Collects fields with the highest bit first and counts them in n; the calls must follow the
  // order of the ADIF header.
  auto put = [&](uint64_t v, int count) {
    bits = bits << count | v;
    n += count;
  };
  put(0, 1);
  put(0, 2);
  put(1, 1);
  put(96000, 23);
  // The number of elements is stored less one, so 0 means one. With a variable stream no buffer
  // field stands between this count and the element.
  put(0, 4);
  put(0, 4);
  put(1, 2);
  put(3, 4);
  // The fields take 41 bits, so 23 zero bits fill the word and the first field lands in its top
  // bit.
  put(0, 64 - n);
  Be(adif, bits, 8);
  // 96000 bytes at 96000 bit/s give the 8 seconds expected below.
  adif.resize(96000, 0);
  r = ReadBytes(kTagAac, adif);
  EXPECT_EQ(r.info->bitRate, 96000);
  EXPECT_EQ(r.info->sampleRate, 48000);
  EXPECT_EQ(r.info->duration, 8);

  // Text with neither header still gets the default rates, with a duration of 0.
  r = ReadBytes(kTagAac, Str("not audio at all"));
  EXPECT_EQ(r.info->bitRate, 128000);
  EXPECT_EQ(r.info->duration, 0);
  EXPECT_EQ(r.info->sampleRate, 44100);

  // Found 2026-12: an ADTS frame length of 0 must not stall the walk.
  Bytes stuck = AdtsFrames(2, 372);
  // The 13-bit frame length spans the low two bits of byte 3, byte 4 and the top three bits of
  // byte 5. The masks clear just those, so the sampling rate in the header stays readable.
  stuck[3] &= 0xFC, stuck[4] = 0, stuck[5] &= 0x1F;
  r = ReadBytes(kTagAac, stuck);
  EXPECT_EQ(r.info->sampleRate, 44100);
}
