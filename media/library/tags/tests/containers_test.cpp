// WAVE, ASF, MP4, Ogg Vorbis and MIDI files from the builders: their tags
// and stream values, and malformed sizes that must end a walk.
#include <algorithm>

#include "tagtestsupport.h"

using namespace tagtest;

namespace {

Bytes Id3Chunk(const Bytes& tag) { return Chunk("id3 ", tag); }
// Builds a LIST chunk of type INFO. Each value gets a terminating 0 that its chunk size counts, so
// "Info" is stored as five bytes.
Bytes InfoList(std::initializer_list<std::pair<std::string, std::string>> items) {
  Bytes b = Str("INFO");
  for (const auto& [id, value] : items) {
    Bytes v = Str(value);
    v.push_back(0);
    Append(b, Chunk(id, v));
  }
  return Chunk("LIST", b);
}
// An ID3v2.3 picture frame: encoding 0, the MIME type with its 0, picture type 3 (front cover), an
// empty description, then the picture bytes.
Bytes Apic(const Bytes& picture) {
  Bytes d{0};
  // The length is given because the text holds zero bytes: 10 characters, a 0, the type and
  // another 0 make 13. Without it the string would stop after "image/jpeg".
  Append(d, std::string("image/jpeg\0\x03\0", 13));
  Append(d, picture);
  return Frame(3, "APIC", d);
}

}  // namespace

TEST(Wave, HeaderValuesAndDuration) {
  // 44100 samples of 2 channels at 2 bytes are 176400 bytes a second: times 8 gives the bit rate
  // 1411200, and 1764000 / 176400 gives 10 seconds.
  Result r = ReadBytes(kTagWav, Wave(44100, 2, 1764000));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.info->bitRate, 1411200);
  EXPECT_EQ(r.info->sampleRate, 44100);
  EXPECT_EQ(r.info->duration, 10);
  // A data size beyond the file: the file size minus 44 counts.
  r = ReadBytes(kTagWav, Wave(44100, 2, 352800, {}, 1764000));
  // 352800 bytes really follow the header, so 352800 / 176400 = 2. Trusting the stated 1764000
  // would give 10.
  EXPECT_EQ(r.info->duration, 2);
  // A byte rate of 0 has no duration (no division by 0).
  Bytes zero = Wave(44100, 2, 1000);
  // Bytes 28 to 31 are the byte rate field of the 44-byte header.
  zero[28] = zero[29] = zero[30] = zero[31] = 0;
  r = ReadBytes(kTagWav, zero);
  EXPECT_EQ(r.info->bitRate, 0);
  EXPECT_EQ(r.info->duration, 0);
  // Twenty zero bytes hold neither the RIFF mark nor a whole header, so here the read itself
  // fails.
  r = ReadBytes(kTagWav, Bytes(20, 0));
  EXPECT_EQ(r.status, kTagReadFail);
}

TEST(Wave, TagsOfChunksAndApe) {
  const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xD9};
  const Bytes id3 = Id3v2(3, 0, Concat({TextFrame(3, "TIT2", "FromId3"), Apic(jpeg)}));
  // In the first row INFO comes earlier in the file and still loses to the ID3v2 tag. The second
  // has an odd data size, 101, so the walk has to allow for RIFF's pad byte to find the LIST
  // chunk. In the third the title comes from APE while the four picture bytes come from the id3
  // chunk: the two sources are combined.
  struct Case {
    const char* legend;
    Bytes file;
    const char* title;
    int year;
    int pictureSize;
  } cases[] = {
      {"id3 chunk and LIST INFO: only the ID3v2 tag",
       Wave(8000, 1, 100, Concat({InfoList({{"INAM", "Info"}}), Id3Chunk(id3)})), "FromId3", 0, 4},
      {"LIST INFO alone",
       Wave(8000, 1, 101, InfoList({{"INAM", "Info"}, {"ICRD", "2005-01"}, {"IART", "Art"}})),
       "Info", 2005, 0},
      {"APE after the RIFF data, picture from the id3 chunk",
       Concat({Wave(8000, 1, 100, Id3Chunk(id3)), ApeTag({{"Title", "FromApe"}})}), "FromApe", 0,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Result r = ReadBytes(kTagWav, c.file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Text(r.info->title), c.title);
    EXPECT_EQ(r.info->year, c.year);
    EXPECT_EQ(r.info->pictureSize, c.pictureSize);
  }
}

TEST(Wave, ChunkSizesBeyondTheFileEndTheWalk) {
  Bytes file = Wave(8000, 1, 100, InfoList({{"INAM", "Info"}}));
  file[file.size() - 14] = 0xFF;  // the INAM size
  file[file.size() - 13] = 0xFF;
  Result r = ReadBytes(kTagWav, file);
  EXPECT_EQ(Text(r.info->title), "");
  Bytes huge = Wave(8000, 1, 100, Chunk("junk", Bytes(4, 0)));
  // The junk chunk starts at 144, after 44 header bytes and 100 data bytes, and its size field
  // follows the four id bytes. All four become 0xFF, a size of nearly 4 GiB.
  huge[144 + 4] = 0xFF, huge[144 + 5] = 0xFF, huge[144 + 6] = 0xFF, huge[144 + 7] = 0xFF;
  r = ReadBytes(kTagWav, huge);
  // The format values come from ahead of the bad chunk, so they must survive it.
  EXPECT_EQ(r.info->sampleRate, 8000);
}

namespace {

Bytes AsfFile(std::vector<Bytes> objects) { return Concat({AsfHeader(objects), Bytes(50, 0)}); }
// The descriptors are preceded by their 16-bit count.
Bytes Extended(const std::vector<Bytes>& descriptors) {
  Bytes d;
  Le(d, descriptors.size(), 2);
  for (const Bytes& x : descriptors) Append(d, x);
  return AsfObject(kAsfExtendedGuid, d);
}
// One entry of type 2 (audio), after 16 reserved bytes and a 32-bit count. The reader takes bit
// rate and sample rate out of the description text.
Bytes CodecList(const std::u16string& description) {
  Bytes d(16, 0);
  Le(d, 1, 4);
  Le(d, 2, 2);
  // Name and description lengths count UTF-16 characters here, 3 for "WMA", while the lengths in
  // Content count bytes.
  Le(d, 3, 2);
  Append(d, Wide(u"WMA", false));
  Le(d, description.size(), 2);
  Append(d, Wide(description, false));
  Le(d, 0, 2);
  return AsfObject(kAsfCodecGuid, d);
}
Bytes Content(const std::u16string& title, const std::u16string& author) {
  Bytes d;
  const Bytes t = Wide(title), a = Wide(author);
  Le(d, t.size(), 2);
  Le(d, a.size(), 2);
  Le(d, 0, 2);
  Le(d, 0, 2);
  Le(d, 0, 2);
  Append(d, t);
  Append(d, a);
  return AsfObject(kAsfContentGuid, d);
}

}  // namespace

TEST(Asf, AttributesAndStreamValues) {
  const Bytes wide2007 = Wide(u"2007-06-01");
  // The unknown WM/Other attribute sits before WM/AlbumTitle, so the album is found only if an
  // attribute of another type is stepped over by its exact size.
  Result r = ReadBytes(
      kTagWma, AsfFile({Extended({AsfDescriptor(u"WM/Year", 0, wide2007),
                                  AsfDescriptor(u"WM/Genre", 0, Wide(u"Jazz")),
                                  AsfDescriptor(u"WM/Other", 3, Bytes{1, 0, 0, 0}),
                                  AsfDescriptor(u"WM/AlbumTitle", 0, Wide(u"LP"))}),
                        Content(u"Song", u"Singer"), AsfFileProperties(60000000000ull, 128000),
                        CodecList(u"64 kbps, 44 kHz, stereo")}));
  EXPECT_EQ(r.status, kTagMissing) << "no stream bit rate object";
  EXPECT_EQ(r.info->year, 2007);
  EXPECT_EQ(Text(r.info->genre), "Jazz");
  EXPECT_EQ(Text(r.info->album), "LP");
  EXPECT_EQ(Text(r.info->title), "Song");
  EXPECT_EQ(Text(r.info->artist), "Singer");
  // ASF durations count units of 100 ns: 60000000000 / 10000000 = 6000 seconds.
  EXPECT_EQ(r.info->duration, 6000);
  // The codec description's 64 kbps wins over the 128000 of the file properties. Its "44 kHz" is
  // taken literally, which is why the rate below is 44000 and not 44100.
  EXPECT_EQ(r.info->bitRate, 64000);
  EXPECT_EQ(r.info->sampleRate, 44000);

  // One record: a count of 1, stream number 1 and its rate of 96000. That rate is expected in
  // place of the 128000 in the file properties, and with this object present the status is 0.
  Bytes rates;
  Le(rates, 1, 2);
  Le(rates, 1, 2);
  Le(rates, 96000, 4);
  r = ReadBytes(kTagWma, AsfFile({AsfFileProperties(2400000000ull, 128000),
                                  AsfObject(kAsfBitrateGuid, rates)}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.info->duration, 240);
  EXPECT_EQ(r.info->bitRate, 96000);

  // An .asx file goes to the ASF reader, and a playlist in text form has no ASF header.
  EXPECT_EQ(ReadBytes(kTagAsx, Str("<asx version=\"3.0\"></asx>")).status, kTagBadType);
}

TEST(Asf, PictureInTheMetadataLibrary) {
  DeviceRoot root;
  const Bytes picture{1, 2, 3, 4, 5};
  // A metadata library record: language index, stream number, name length in bytes, data type 1
  // (byte array) and a 32-bit value length, then the name and the value.
  Bytes record;
  const Bytes name = Wide(u"WM/Picture");
  const Bytes value = AsfPicture(u"image/tiff", picture);
  Le(record, 0, 2);
  Le(record, 0, 2);
  Le(record, name.size(), 2);
  Le(record, 1, 2);
  Le(record, value.size(), 4);
  Append(record, name);
  Append(record, value);
  Bytes library;
  Le(library, 1, 2);
  Append(library, record);
  const Bytes inner = AsfObject(kAsfLibraryGuid, library);
  // The header extension object has 18 reserved bytes and the 32-bit size of its inner objects
  // before those objects, so the library lies one level deeper than the other attributes.
  Bytes ext(18, 0);
  Le(ext, inner.size(), 4);
  Append(ext, inner);
  const Bytes file = AsfFile(
      {Extended({AsfDescriptor(u"WM/Genre", 0, Wide(u"Pop"))}), AsfObject(kAsfExtensionGuid, ext)});
  Result r = ReadBytes(kTagWma, file);
  EXPECT_EQ(r.info->pictureSize, 5);
  // image/tiff gives format 0, but the picture's size is still reported.
  EXPECT_EQ(r.info->pictureFormat, 0);
  root.Write("p.wma", file);
  SysFile* f = SysFileOpen(u"\\p.wma", 1);
  // Starts at values that a successful read has to replace. The tag record above gives only size
  // and format, and the bytes come from this separate call.
  int32_t format = -1, size = 0;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(AsfReadCoverPicture(f, &format, &size, &buffer), 0);
  SysFileClose(f);
  EXPECT_EQ(Bytes(buffer, buffer + size), picture);
  // The picture is allocated without a pool, so it is freed with a null one.
  SysMemFree(nullptr, buffer);
}

TEST(Asf, ObjectSizesThatCannotAdvanceEndTheSearch) {
  // The first object starts at byte 30, after the ASF header, and its 64-bit size follows a
  // 16-byte GUID, hence 30 + 16. The file properties hold one second (10000000 units) and lie
  // behind it, so a walk that got past the zero size would report a duration of 1.
  Bytes file = AsfFile({Content(u"a", u"b"), AsfFileProperties(10000000, 1)});
  // Zero the first object's size: the walk must stop, not spin.
  for (int i = 0; i < 8; ++i) file[30 + 16 + i] = 0;
  Result r = ReadBytes(kTagWma, file);
  EXPECT_EQ(r.info->duration, 0);
}

namespace {

// The defaults give 10584000 / 44100 = 240 seconds.
Bytes M4a(const Bytes& items, const Bytes& tracks, uint32_t scale = 44100,
          uint32_t duration = 10584000, uint32_t next = 2) {
  return Concat({Box("ftyp", Str("M4A \0\0\0\0", 8)),
                 Box("moov", Concat({Mvhd(scale, duration, next), tracks, Ilst(items)})),
                 Box("mdat", Bytes(16, 0))});
}

}  // namespace

TEST(Mp4, MovieHeaderItemsAndTracks) {
  // Some names are split after "\xA9" because a hex escape takes in every hex digit that follows:
  // the A of ART, the a of alb, the d of day and the c of cmt would become part of the number.
  // "nam" and "wrt" start with other letters and need no split.
  const Bytes items =
      Concat({Item("\xA9nam", 1, Str("Name")),
              Item("\xA9"
                   "ART",
                   1, Str("Who")),
              Item("\xA9"
                   "alb",
                   1, Str("Disc")),
              Item("\xA9"
                   "day",
                   1, Str("2009-01-01")),
              Item("gnre", 0, Bytes{0, 18}),
              Item("\xA9"
                   "cmt",
                   1, Str("Note")),
              Box("----", Concat({Box("mean", Str("\0\0\0\0com.apple.iTunes", 20)),
                                  Box("name", Str("\0\0\0\0x", 5)), DataBox(1, Str("y"))})),
              Item("\xA9wrt", 1, Str("Author")), Item("covr", 14, Bytes(10, 7))});
  // The video track comes first with a time scale of 90000, so a reader that took the first track
  // would report the wrong sample rate.
  const Bytes video = Track(90000, Box("avc1", Bytes(78, 0)));
  const Bytes audio = Track(22050, AudioEntry(22050, 64000));
  Result r = ReadBytes(kTagM4a, M4a(items, Concat({video, audio}), 44100, 10584000, 3));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.info->duration, 240);
  EXPECT_EQ(r.info->track, 1);
  EXPECT_EQ(r.info->trackTotal, 2);
  EXPECT_EQ(Text(r.info->title), "Name");
  EXPECT_EQ(Text(r.info->artist), "Who");
  EXPECT_EQ(Text(r.info->album), "Disc");
  EXPECT_EQ(r.info->year, 2009);
  // The gnre number counts from 1 and the ID3v1 list from 0, so 18 means index 17, "Rock".
  EXPECT_EQ(Text(r.info->genre), "Rock");
  EXPECT_EQ(Text(r.info->comment.text), "Note");
  EXPECT_EQ(Text(r.info->composer), "Author");
  // Data type 14 in the covr item marks PNG, 13 would be JPEG.
  EXPECT_EQ(r.info->pictureFormat, kTagPicturePng);
  EXPECT_EQ(r.info->pictureSize, 10);
  EXPECT_EQ(r.info->sampleRate, 22050) << "the audio track's time scale";
  EXPECT_EQ(r.info->bitRate, 64000);
}

TEST(Mp4, EdgeCasesOfItemsAndBoxes) {
  // A covr before the first "----" item is not found.
  Result r =
      ReadBytes(kTagM4a, M4a(Item("covr", 13, Bytes(4, 1)), Track(44100, AudioEntry(44100, 1))));
  EXPECT_EQ(r.info->pictureSize, 0);
  // An album of exactly 8 bytes is not stored.
  r = ReadBytes(kTagM4a, M4a(Item("\xA9"
                                  "alb",
                                  1, Str("12345678")),
                             {}));
  EXPECT_EQ(Text(r.info->album), "");
  // No moov: 7 and no values.
  r = ReadBytes(kTagM4a, Concat({Box("ftyp", Bytes(8, 0)), Box("mdat", Bytes(8, 0))}));
  EXPECT_EQ(r.status, kTagMissing);
  EXPECT_EQ(r.info->duration, 0);
  // 64-bit box sizes.
  r = ReadBytes(
      kTagMp4,
      Concat({Box("ftyp", Bytes(8, 0), true),
              Box("moov", Concat({Mvhd(1000, 5000, 2), Track(8000, AudioEntry(8000, 12000))}),
                  true)}));
  // 5000 units at a scale of 1000 are 5 seconds.
  EXPECT_EQ(r.info->duration, 5);
  EXPECT_EQ(r.info->bitRate, 12000);
  // A box size of 3 ends the walk; a size beyond the file is not followed.
  Bytes bad = M4a(Item("\xA9nam", 1, Str("N")), {});
  // Byte 3 is the low byte of the ftyp box's big-endian size. A size of 3 is less than the 8-byte
  // box header, so the walk stops there and never reaches moov.
  bad[3] = 3;
  EXPECT_EQ(ReadBytes(kTagM4a, bad).status, kTagMissing);
  Bytes data = M4a(Item("\xA9nam", 1, Str("N")), {});
  const Bytes tag = Str("data");
  // Finds the first "data" name and steps back 4 bytes to the size field before it. Setting the
  // top byte to 0x7F makes the size nearly 2 GiB, far beyond the file.
  const size_t at =
      static_cast<size_t>(std::search(data.begin(), data.end(), tag.begin(), tag.end()) -
                          data.begin()) -
      4;
  data[at] = 0x7F;
  r = ReadBytes(kTagM4a, data);
  EXPECT_EQ(Text(r.info->title), "");
}

TEST(Ogg, VorbisHeadersAndDuration) {
  const Bytes file =
      Concat({OggPage(2, 0, 0, VorbisId(44100, 128003)),
              OggPage(0, 0, 1,
                      VorbisComments({"TITLE=Song", "title=lower", "artist=lower", "ARTIST=Band",
                                      "DATE=2007-05-01", "TRACKNUMBER=3", "ALBUM=", "GENRE=Folk"})),
              OggPage(0, 4410000, 2, Bytes(300, 0)), OggPage(4, 13230000, 3, Bytes(200, 0))});
  Result r = ReadBytes(kTagOgg, file);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.info->sampleRate, 44100);
  // The header says 128003, and the rate is expected in whole thousands.
  EXPECT_EQ(r.info->bitRate, 128000);
  // The position on the last page counts: 13230000 / 44100 = 300. The page before it would give
  // 100.
  EXPECT_EQ(r.info->duration, 300);
  // Found 2026-12: lower-case names (as oggenc writes them) were not read;
  // names are case-insensitive and a later field replaces the earlier.
  EXPECT_EQ(Text(r.info->title), "lower");
  // The artist pair has the lower-case name first and the title pair has it last, so neither
  // spelling can win by itself.
  EXPECT_EQ(Text(r.info->artist), "Band");
  EXPECT_EQ(Text(r.info->album), "");
  EXPECT_EQ(Text(r.info->genre), "Folk");
  EXPECT_EQ(r.info->year, 2007);
  EXPECT_EQ(r.info->track, 3);
  EXPECT_EQ(ReadBytes(kTagOgg, Str("RIFF....")).status, kTagReadFail);
  // A field length beyond the file ends the comments with 8, values kept.
  Bytes cut = Concat(
      {OggPage(2, 0, 0, VorbisId(8000, 1000)), OggPage(0, 0, 1, VorbisComments({"TITLE=x"}))});
  // The four bytes come off the end of the comment page, while the sample rate lies in the page
  // before it and is kept.
  cut.resize(cut.size() - 4);
  r = ReadBytes(kTagOgg, cut);
  EXPECT_EQ(r.status, kTagReadFail);
  EXPECT_EQ(r.info->sampleRate, 8000);
}

// Found 2026-12: a comment packet longer than its first page was read as
// one run of file bytes, so the next page's header was taken for fields.
TEST(Ogg, CommentPacketOverSeveralPages) {
  // The packet is over 2100 bytes, and a lacing value covers at most 255. Four segments a page
  // hold 1020 bytes, so COMMENT alone crosses a page boundary; one segment a page splits the
  // packet into many pieces; 255 segments hold it whole.
  const Bytes comments = VorbisComments({"COMMENT=" + std::string(1500, 'c'), "TITLE=Over the page",
                                         "ARTIST=" + std::string(600, 'a'), "ALBUM=Last"});
  struct Case {
    const char* name;
    size_t segments;  // lacing values a page
  };
  for (const Case& c :
       {Case{"one page", 255}, Case{"four segments a page", 4}, Case{"one segment a page", 1}}) {
    SCOPED_TRACE(c.name);
    const Bytes file =
        Concat({OggPage(2, 0, 0, VorbisId(22050, 64000)), OggPacketPages(comments, 1, c.segments),
                OggPage(4, 22050 * 7, 99, Bytes(100, 0))});
    Result r = ReadBytes(kTagOgg, file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Text(r.info->title), "Over the page");
    // ALBUM is the last field, so it is right only when every page header before it was left out
    // of the packet.
    EXPECT_EQ(Text(r.info->album), "Last");
    EXPECT_EQ(Text(r.info->comment.text).substr(0, 3), "ccc");
    EXPECT_EQ(r.info->duration, 7);
  }
  // The file ends inside the packet: fields read before stay, the read fails.
  const Bytes pages = OggPacketPages(comments, 1, 4);
  Bytes cut = Concat({OggPage(2, 0, 0, VorbisId(22050, 64000)), pages});
  // ARTIST takes over 600 bytes near the end of the packet, so losing 400 ends the file inside it:
  // TITLE is already read, and ALBUM is gone.
  cut.resize(cut.size() - 400);
  Result r = ReadBytes(kTagOgg, cut);
  EXPECT_EQ(r.status, kTagReadFail);
  EXPECT_EQ(Text(r.info->title), "Over the page");
  EXPECT_EQ(Text(r.info->album), "");
}

TEST(Midi, DurationFromTicksAndTempo) {
  Bytes tempo;
  Vlq(tempo, 0);
  Append(tempo, Bytes{0xFF, 0x51, 3, 0x07, 0xA1, 0x20});  // 500000 us per quarter
  // At 480 ticks a quarter, 24000 ticks are 50 quarters of half a second: 25 seconds.
  Vlq(tempo, 24000);
  Append(tempo, Bytes{0xFF, 0x2F, 0});
  Bytes notes;
  Vlq(notes, 0);
  // The length 3 covers 1, 2 and the closing 0xF7. The event has to be skipped by that length or
  // the following delta times are misread.
  Append(notes, Bytes{0xF0, 3, 1, 2, 0xF7});  // system exclusive
  Vlq(notes, 0);
  Append(notes, Bytes{0x90, 60, 100});
  Vlq(notes, 48000);
  // With no status byte, the 0x90 above still applies, and velocity 0 ends the note.
  Append(notes, Bytes{60, 0});  // running status
  Vlq(notes, 0);
  // A program change has one data byte where a note has two, so a parser that assumed two would
  // lose step here.
  Append(notes, Bytes{0xC0, 5});
  Vlq(notes, 0);
  Append(notes, Bytes{0xFF, 0x2F, 0});
  // In format 1 the longest track counts, with the tempo set in the other one: 48000 / 480 * 0.5 =
  // 50 seconds. The division 0xE728 has its top bit set, which means frames a second instead of
  // ticks a quarter, and the expected duration is 0.
  struct Case {
    const char* legend;
    Bytes file;
    int seconds;
  } cases[] = {
      {"format 1, 480 ticks, longest track 48000", Smf(1, 480, {tempo, notes}), 50},
      {"format 0 uses the first track", Smf(0, 480, {tempo, notes}), 25},
      {"SMPTE timing", Smf(1, 0xE728, {tempo, notes}), 0},
      {"division 0 gives 0", Smf(1, 0, {tempo, notes}), 0},
      {"no header", Str("RIFF"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Result r = ReadBytes(kTagMid, c.file);
    // Even a file without a MIDI header answers 0, so for this type the status does not tell
    // whether a duration was found.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.info->duration, c.seconds);
  }
}
