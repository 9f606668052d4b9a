// The sample description (stsd) with its one sample entry (visual, sound)
// or its text entries, and the codec configuration boxes under them:
// esds (ISO/IEC 14496-14), avcC (14496-15), d263 and damr (3GPP TS 26.244),
// tx3g (TS 26.245).
#include <new>

#include "boxes.h"
#include "ce/bytes.h"

namespace mp4 {

namespace {

// Builds the bytes of the sample description from state gathered while recording. Prepare fixes
// the entry type and links the configuration box that goes with it. GetSize adds up that child and
// the fixed part of the entry, and Write then emits header, entry and child in that order. The
// size formulas mirror the writers field by field, so a field added to one side has to be added to
// the other. Text takes its own path: entries are appended while samples are written, each with
// its own font table and no child box.
bool IsVisual(uint32_t t) {
  return t == FourCC("avc1") || t == FourCC("mp4v") || t == FourCC("s263");
}
// mp3a and sqcp exist inside the muxer only: WriteSound stores both as 'mp4a', and the content of
// the esds box tells a reader which codec it is.
bool IsSound(uint32_t t) {
  return t == FourCC("mp4a") || t == FourCC("mp3a") || t == FourCC("sqcp") || t == FourCC("samr") ||
         t == FourCC("sawb") || t == FourCC("sevc");
}

// Descriptor length field: one byte up to 127, else the four-byte
// expandable form (seven bits a byte, continuation bit set on all but the
// last).
uint32_t LengthBytes(uint32_t n) { return n < 128 ? 1 : 4; }
// Has to choose the same form as LengthBytes, or the lengths computed by EsdFor no longer match
// the bytes written. For n = 200 the result is 80 80 81 48: 200 >> 7 is 1 and 200 & 0x7F is 0x48.
int32_t WriteLength(CBoxStream* s, uint32_t n) {
  if (n < 128) return s->WriteU8(uint8_t(n));
  const uint8_t b[4] = {uint8_t(0x80 | ((n >> 21) & 0x7F)), uint8_t(0x80 | ((n >> 14) & 0x7F)),
                        uint8_t(0x80 | ((n >> 7) & 0x7F)), uint8_t(n & 0x7F)};
  return s->Put(b, 4);
}

// decoderConfig and es are payload lengths, without the descriptor's own tag and length field.
// total is the size of the whole box, header included.
struct EsdLayout {
  uint32_t decoderConfig, es, total;
};
// mp4a and mp4v with a complete decoder specific info of L bytes.
EsdLayout EsdFor(uint32_t L) {
  EsdLayout e;
  // Worked from the inside out, since each length field may take one or four bytes depending on
  // what it encloses. For L = 2: decoderConfig = 13 + 1 + 1 + 2 = 17, es = 3 + 1 + 1 + 17 + 3 =
  // 25, total = 12 + 1 + 1 + 25 = 39. The 12 are the box header and the version word, the last 3
  // in es the closing descriptor.
  e.decoderConfig = 13 + 1 + LengthBytes(L) + L;
  e.es = 3 + 1 + LengthBytes(e.decoderConfig) + e.decoderConfig + 3;
  e.total = 12 + 1 + LengthBytes(e.es) + e.es;
  return e;
}

const uint8_t kMp3aDescriptors[] = {
    0x03, 0x80, 0x80, 0x80, 0x1B, 0x00, 0x00, 0x00, 0x04, 0x80, 0x80, 0x80, 0x0D, 0x69, 0x15, 0x00,
    0x01, 0xA3, 0x00, 0x01, 0x09, 0xD8, 0x00, 0x00, 0xF7, 0xE6, 0x06, 0x80, 0x80, 0x80, 0x01, 0x02};
// GetSize answers a fixed 44 for mp3a: 8 bytes of box header, 4 of version and these 32. Another
// table length would need another constant there.
static_assert(sizeof(kMp3aDescriptors) == 32);

// QCELP-13K: ES, decoder configuration and a QCP 'fmt ' chunk (RFC 3625).
const uint8_t kSqcpPayload[194] = {
    0x00, 0x00, 0x00, 0x00, 0x03, 0x81, 0x3B, 0x00, 0x00, 0x10, 0x04, 0x81, 0x32, 0xE1, 0x15,
    0x00, 0x10, 0x00, 0x00, 0x00, 0x36, 0xB0, 0x00, 0x00, 0x36, 0xB0, 0x05, 0x81, 0x22, 0x51,
    0x4C, 0x43, 0x4D, 0x66, 0x6D, 0x74, 0x20, 0x96, 0x00, 0x00, 0x00, 0x01, 0x00, 0x41, 0x6D,
    0x7F, 0x5E, 0x15, 0xB1, 0xD0, 0x11, 0xBA, 0x91, 0x00, 0x80, 0x5F, 0xB4, 0xB9, 0x7E, 0x01,
    0x00, 0x51, 0x63, 0x65, 0x6C, 0x70, 0x20, 0x31, 0x34, 0x4B, 0x20, 0x66, 0x69, 0x78, 0x65,
    0x64, 0x20, 0x72, 0x61, 0x74, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xB0, 0x36, 0x23, 0x00, 0xA0, 0x00, 0x40, 0x1F, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x02};

}  // namespace

// ---- esds -----------------------------------------------------------------------

CESDBox::~CESDBox() { SysMemFree(nullptr, info); }

// Replaces the stored bytes with a private copy. The copy is made before the old buffer is freed,
// so a failed allocation leaves the previous information in place. A length of 0 clears it and
// leaves info null, which GetSize and Write test for. isGiven chooses the mp4v form: true wraps
// the bytes in computed descriptors, false selects the fixed layout.
int32_t CESDBox::SetDecoderSpecificInfo(const uint8_t* bytes, uint32_t length, bool isGiven) {
  uint8_t* copy = nullptr;
  if (length > 0) {
    copy = static_cast<uint8_t*>(SysMemAlloc(nullptr, length));
    if (!copy) return kMp4NoMemory;
    SysMemCopy(copy, bytes, length);
  }
  SysMemFree(nullptr, info);
  info = copy;
  infoLength = length;
  given = isGiven;
  return 0;
}

// Each branch matches one branch of Write. The constants are 202 = 8 + 194 for sqcp and 65 = 8 + 4
// + 22 + 28 + 3 for mp4v without given information. An mp4a box without information is sized for
// two bytes, because the sample description's Write stores a two-byte configuration before this
// box is written.
int32_t CESDBox::GetSize(uint32_t* outSize, SysFile*, bool) {
  if (!outSize) return kMp4BadArg;
  if (entry == FourCC("mp3a"))
    *outSize = 44;
  else if (entry == FourCC("sqcp"))
    *outSize = 202;
  else if (entry == FourCC("mp4v") && !given)
    *outSize = 65;
  else if (entry == FourCC("mp4a") && !info)
    *outSize = EsdFor(2).total;
  else
    *outSize = EsdFor(infoLength).total;
  return 0;
}

int32_t CESDBox::Write(uint32_t* outSize, SysFile* file) {
  if (outSize) *outSize = 0;
  uint32_t size = 0;
  MP4_TRY(GetSize(&size, file, true));
  MP4_TRY(Header(size));
  if (entry == FourCC("sqcp")) {
    MP4_TRY(stream->Put(kSqcpPayload, sizeof kSqcpPayload));
  } else if (entry == FourCC("mp3a")) {
    MP4_TRY(stream->WriteU32(0));
    MP4_TRY(stream->Put(kMp3aDescriptors, sizeof kMp3aDescriptors));
  } else if (entry == FourCC("mp4v") && !given) {
    // The raw first bytes of the stream. A stream that starts at its video
    // object gets the sequence and visual object headers in front, and the
    // muxer cut the 18 bytes taken here from the first sample.
    static const uint8_t head[] = {0x03, 0x33, 0x00, 0x00, 0x00, 0x04, 0x2B, 0x20,
                                   0x11, 0x00, 0x05, 0xD3, 0x00, 0x00, 0x5A, 0x00,
                                   0x00, 0x00, 0x5A, 0x00, 0x05, 0x1C};
    // Zero filled, so a stream head shorter than 28 bytes is padded and the box keeps its fixed
    // size of 65.
    uint8_t raw[28] = {};
    if (info) SysMemCopy(raw, info, infoLength < 28 ? infoLength : 28);
    static const uint8_t vos[] = {0x00, 0x00, 0x01, 0xB0, 0x03, 0x00, 0x00, 0x01, 0xB5, 0x09};
    uint8_t out[28] = {};
    // 00 00 01 00 is the start code of a video object. The 10 header bytes plus 18 raw bytes again
    // make 28, so both cases fill the same space.
    if (raw[0] == 0 && raw[1] == 0 && raw[2] == 1 && raw[3] == 0) {
      SysMemCopy(out, vos, 10);
      SysMemCopy(out + 10, raw, 18);
    } else {
      SysMemCopy(out, raw, 28);
    }
    MP4_TRY(stream->WriteU32(0));
    MP4_TRY(stream->Put(head, sizeof head));
    MP4_TRY(stream->Put(out, 28));
    MP4_TRY(stream->Put("\x06\x01\x02", 3));
  } else {
    const bool audio = entry == FourCC("mp4a");
    // Reached when the box is written on its own, before the sample description has supplied a
    // configuration. GetSize has answered the two-byte size by then, so going on would write fewer
    // bytes than announced.
    if (audio && !info) return kMp4BadData;
    const EsdLayout e = EsdFor(infoLength);
    MP4_TRY(stream->WriteU32(0));
    MP4_TRY(stream->WriteU8(0x03));
    MP4_TRY(WriteLength(stream, e.es));
    MP4_TRY(stream->WriteU16(audio ? 2 : 0));
    MP4_TRY(stream->WriteU8(0));
    MP4_TRY(stream->WriteU8(0x04));
    MP4_TRY(WriteLength(stream, e.decoderConfig));
    if (audio) {
      static const uint8_t dc[] = {0x40, 0x15, 0x14, 0x00, 0x00, 0x00, 0x00,
                                   0xF3, 0xB8, 0x00, 0x00, 0xE8, 0x2F};
      MP4_TRY(stream->Put(dc, sizeof dc));
    } else {
      static const uint8_t dc[] = {0x20, 0x11, 0x00, 0x05, 0xD3, 0x00, 0x00,
                                   0x5A, 0x00, 0x00, 0x00, 0x5A, 0x00};
      MP4_TRY(stream->Put(dc, sizeof dc));
    }
    MP4_TRY(stream->WriteU8(0x05));
    MP4_TRY(WriteLength(stream, infoLength));
    // An empty configuration is valid here for mp4v and leaves a descriptor of length 0; info is
    // null then, so Put is skipped.
    if (infoLength) MP4_TRY(stream->Put(info, int32_t(infoLength)));
    MP4_TRY(stream->Put("\x06\x01\x02", 3));
  }
  if (outSize) *outSize = size;
  return 0;
}

// ---- avcC -----------------------------------------------------------------------

void CAVCSpecificBox::Free() {
  // The counts cover just those sets whose bytes were allocated, so a half-filled array can be
  // released as well. The arrays themselves are freed after the buffers they point to.
  for (uint32_t i = 0; i < spsCount; ++i) SysMemFree(nullptr, sps[i].bytes);
  for (uint32_t i = 0; i < ppsCount; ++i) SysMemFree(nullptr, pps[i].bytes);
  SysMemFree(nullptr, sps);
  SysMemFree(nullptr, pps);
  sps = pps = nullptr;
  spsCount = ppsCount = 0;
}

// Collects the sequence and picture sets from a byte stream with start codes. Earlier sets are
// dropped first, so a repeated call replaces them. A null or very short buffer is no error and
// leaves the box with no sets.
int32_t CAVCSpecificBox::SetParameterSets(const uint8_t* buf, uint32_t length) {
  Free();
  if (!buf || length < 4) return 0;
  struct Span {
    uint32_t begin, end;
    bool isSps;
  };
  // First pass counts, second copies: the counts bound what the box can say
  // (five bits of sequence sets, eight of picture sets).
  uint32_t nSps = 0, nPps = 0;
  // Both passes share this scan so that they find the same spans, which makes the first pass's
  // counts exact array sizes for the second. A span starts at the NAL header byte, just past the
  // three-byte start code.
  auto scan = [&](auto&& visit) {
    bool open = false;
    Span cur{0, 0, false};
    for (uint32_t i = 0; i + 4 <= length; ++i) {
      if (buf[i] != 0 || buf[i + 1] != 0 || buf[i + 2] != 1) continue;
      const uint8_t nal = buf[i + 3] & 0x1F;
      if (nal != 7 && nal != 8) continue;
      if (open) {
        // A four-byte start code has one more zero in front, which must not end up in the set. In
        // 00 00 00 01 67 42 00 00 00 01 68 the second match is at offset 7; offset 6 is zero, so
        // the first set is bytes 4 and 5, 67 42.
        cur.end = (i > cur.begin && buf[i - 1] == 0) ? i - 1 : i;
        visit(cur);
      }
      cur = Span{i + 3, 0, nal == 7};
      open = true;
    }
    if (open) {
      cur.end = length;
      visit(cur);
    }
  };
  scan([&](const Span& s) { (s.isSps ? nSps : nPps)++; });
  // Checked before anything is allocated, so nothing has to be released here.
  if (nSps > 31 || nPps > 255) return kMp4BadData;
  for (uint32_t pass = 0; pass < 1; ++pass) {
    if (nSps) sps = static_cast<Set*>(SysMemAlloc(nullptr, sizeof(Set) * nSps));
    if (nPps) pps = static_cast<Set*>(SysMemAlloc(nullptr, sizeof(Set) * nPps));
    // Both counts are still 0 at this point, so Free releases the arrays without reading their
    // uninitialised elements.
    if ((nSps && !sps) || (nPps && !pps)) {
      Free();
      return kMp4NoMemory;
    }
  }
  // The visitor cannot stop the scan, so after a failed allocation this flag turns the remaining
  // visits into no-ops.
  bool failed = false;
  scan([&](const Span& s) {
    if (failed) return;
    const uint32_t n = s.end > s.begin ? s.end - s.begin : 0;
    // The box stores each length in 16 bits, so a longer set is cut to 65535 bytes and the copy
    // below follows the cut length.
    Set set{uint16_t(n > 0xFFFF ? 0xFFFF : n), nullptr};
    set.bytes = static_cast<uint8_t*>(SysMemAlloc(nullptr, set.length ? set.length : 1));
    if (!set.bytes) {
      failed = true;
      return;
    }
    SysMemCopy(set.bytes, buf + s.begin, set.length);
    if (s.isSps)
      sps[spsCount++] = set;
    else
      pps[ppsCount++] = set;
  });
  if (failed) {
    Free();
    return kMp4NoMemory;
  }
  return 0;
}

// 15 is the 8-byte header, five fixed bytes and two count bytes; each set adds a two-byte length.
// One sequence set of 9 bytes and one picture set of 4 give 15 + 11 + 6 = 32.
int32_t CAVCSpecificBox::GetSize(uint32_t* outSize, SysFile*, bool) {
  if (!outSize) return kMp4BadArg;
  uint32_t n = 15;
  for (uint32_t i = 0; i < spsCount; ++i) n += 2 + sps[i].length;
  for (uint32_t i = 0; i < ppsCount; ++i) n += 2 + pps[i].length;
  *outSize = n;
  return 0;
}

int32_t CAVCSpecificBox::Write(uint32_t* outSize, SysFile* file) {
  if (outSize) *outSize = 0;
  uint32_t size = 0;
  MP4_TRY(GetSize(&size, file, true));
  MP4_TRY(Header(size));
  // Baseline profile, level 1.0, four-byte lengths, whatever the sets say.
  MP4_TRY(stream->Put("\x01\x42\xE0\x0A\xFF", 5));
  // The upper three bits are reserved and set to one, the lower five hold the count: one set gives
  // 0xE1. SetParameterSets keeps the count at 31 or less, so it cannot run into the reserved bits.
  MP4_TRY(stream->WriteU8(uint8_t(0xE0 | spsCount)));
  for (uint32_t i = 0; i < spsCount; ++i) {
    MP4_TRY(stream->WriteU16(sps[i].length));
    MP4_TRY(stream->Put(sps[i].bytes, sps[i].length));
  }
  MP4_TRY(stream->WriteU8(uint8_t(ppsCount)));
  for (uint32_t i = 0; i < ppsCount; ++i) {
    MP4_TRY(stream->WriteU16(pps[i].length));
    MP4_TRY(stream->Put(pps[i].bytes, pps[i].length));
  }
  if (outSize) *outSize = size;
  return 0;
}

// ---- d263, damr -------------------------------------------------------------------

int32_t CH263SpecificBox::Payload() {
  // A zero field means "not set" here and in the AMR box, and the default takes its place. A real
  // value of zero can therefore not be requested.
  MP4_TRY(stream->WriteU32(vendor ? vendor : FourCC("QVEK")));
  MP4_TRY(stream->WriteU8(0));
  // Level 10, profile 0 also for custom picture sizes (the recorder's
  // own choice; players take the picture size from the stream).
  const uint16_t lp = levelProfile ? levelProfile : uint16_t(10 << 8);
  MP4_TRY(stream->WriteU8(uint8_t(lp >> 8)));
  return stream->WriteU8(uint8_t(lp));
}

int32_t CAMRSpecificBox::Payload() {
  MP4_TRY(stream->WriteU32(vendor ? vendor : FourCC("QVEK")));
  MP4_TRY(stream->WriteU8(0));
  MP4_TRY(stream->WriteU16(modeSet ? modeSet : 0x0080));
  // Two one-byte fields packed in one value: mode change period in the high byte, frames per
  // sample in the low byte. The default 10 is written as 0 and 10.
  const uint16_t pf = periodFrames ? periodFrames : 10;
  MP4_TRY(stream->WriteU8(uint8_t(pf >> 8)));
  return stream->WriteU8(uint8_t(pf));
}

// ---- stsd -----------------------------------------------------------------------

CSampleDescriptionBox::~CSampleDescriptionBox() {
  // entryCount is 1 for sound and video although they have no text array, hence the test of text
  // in the loop condition.
  for (uint32_t i = 0; i < entryCount && text; ++i) SysMemFree(nullptr, text[i].fonts);
  SysMemFree(nullptr, text);
}

// Must run before GetSize and Write, which depend on entryType and on the child linked here. An
// unknown type is refused before any child is made; 'sevc' and 'tx3g' are accepted without one.
int32_t CSampleDescriptionBox::Prepare(uint32_t kind, uint32_t entry, SysFile* file) {
  entryType = entry;
  CBox* child = nullptr;
  if (entry == FourCC("avc1"))
    child = new (std::nothrow) CAVCSpecificBox(stream);
  else if (entry == FourCC("mp4v") || entry == FourCC("mp4a") || entry == FourCC("mp3a") ||
           entry == FourCC("sqcp"))
    child = new (std::nothrow) CESDBox(stream, entry);
  else if (entry == FourCC("s263"))
    child = new (std::nothrow) CH263SpecificBox(stream);
  else if (entry == FourCC("samr") || entry == FourCC("sawb"))
    child = new (std::nothrow) CAMRSpecificBox(stream);
  else if (entry != FourCC("sevc") && entry != FourCC("tx3g"))
    return kMp4BadArg;
  const bool wantsChild = entry != FourCC("sevc") && entry != FourCC("tx3g");
  if (wantsChild && !child) return kMp4NoMemory;
  if (child) AddChild(child);
  // Sound and video have exactly one entry from the start. Text begins with none and gains one
  // whenever the display set-up changes.
  entryCount = entry == FourCC("tx3g") ? 0 : 1;
  return CContainerBox::Prepare(kind, entry, file);
}

// 46 bytes are the fixed fields that WriteText emits, 10 are the header and count of the font
// table, and each font adds an id, a length byte and its name. An entry with just "Serif" takes 46
// + 10 + 3 + 5 = 64 bytes.
uint32_t CSampleDescriptionBox::TextEntrySize(const TextSampleEntry& e) const {
  uint32_t fonts = 10;
  for (uint32_t i = 0; i < e.fontCount; ++i) fonts += 3 + e.fonts[i].nameLength;
  return 46 + fonts;
}

// Size of what follows the entry count. The bases 86 and 36 are the bytes put out by WriteVisual
// and WriteSound; the child boxes count as part of the entry.
int32_t CSampleDescriptionBox::EntrySize(uint32_t* out, SysFile* file, bool final) {
  if (entryType == FourCC("tx3g")) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < entryCount; ++i) n += TextEntrySize(text[i]);
    *out = n;
    return 0;
  }
  uint32_t base;
  if (IsVisual(entryType))
    base = 86;
  else if (IsSound(entryType))
    base = 36;
  else
    return kMp4BadArg;
  if (entryType == FourCC("avc1") && !FindChild(nullptr, FourCC("avcC"))) return kMp4MissingBox;
  uint32_t children = 0;
  for (CBox* c = first; c; c = c->next) {
    uint32_t n = 0;
    MP4_TRY(c->GetSize(&n, file, final));
    children += n;
  }
  *out = base + children;
  return 0;
}

// The 16 bytes are box header, version and entry count. Write relies on this when it passes size -
// 16 on as the size of the single entry.
int32_t CSampleDescriptionBox::GetSize(uint32_t* outSize, SysFile* file, bool final) {
  if (!outSize) return kMp4BadArg;
  uint32_t entry = 0;
  MP4_TRY(EntrySize(&entry, file, final));
  *outSize = 16 + entry;
  if (entryType == FourCC("tx3g")) textSize = *outSize;
  return 0;
}

// Emits the 86 fixed bytes of the entry. size also covers the child that Write appends afterwards,
// since that child lies inside the entry.
int32_t CSampleDescriptionBox::WriteVisual(uint32_t size) {
  MP4_TRY(stream->WriteU32(size));
  MP4_TRY(stream->WriteU32(entryType));
  MP4_TRY(stream->WriteZeros(6));
  MP4_TRY(stream->WriteU16(1));
  MP4_TRY(stream->WriteZeros(16));
  MP4_TRY(stream->WriteU16(width));
  MP4_TRY(stream->WriteU16(height));
  MP4_TRY(stream->WriteU32(0x00480000));
  MP4_TRY(stream->WriteU32(0x00480000));
  MP4_TRY(stream->WriteU32(0));
  MP4_TRY(stream->WriteU16(frameCount));
  MP4_TRY(stream->WriteZeros(32));
  MP4_TRY(stream->WriteU16(24));
  return stream->WriteU16(0xFFFF);
}

// Emits the 36 fixed bytes. Missing values are stored back into the members, not just written,
// because Write derives the AAC configuration from the same channels and sampleRate afterwards.
int32_t CSampleDescriptionBox::WriteSound(uint32_t size) {
  const bool aac =
      entryType == FourCC("mp4a") || entryType == FourCC("mp3a") || entryType == FourCC("sqcp");
  if (channels == 0) channels = 2;
  if (sampleBits == 0) sampleBits = 16;
  // The rate is 16.16 fixed point, so the value in hertz sits in the upper half.
  if (sampleRate == 0) sampleRate = (aac ? 44100u : 8000u) << 16;
  MP4_TRY(stream->WriteU32(size));
  MP4_TRY(stream->WriteU32(aac ? FourCC("mp4a") : entryType));
  MP4_TRY(stream->WriteZeros(6));
  MP4_TRY(stream->WriteU16(1));
  MP4_TRY(stream->WriteZeros(8));
  MP4_TRY(stream->WriteU16(channels));
  MP4_TRY(stream->WriteU16(sampleBits));
  MP4_TRY(stream->WriteU32(0));
  return stream->WriteU32(sampleRate);
}

int32_t CSampleDescriptionBox::WriteText() {
  for (uint32_t i = 0; i < entryCount; ++i) {
    const TextSampleEntry& e = text[i];
    MP4_TRY(stream->WriteU32(TextEntrySize(e)));
    MP4_TRY(stream->WriteU32(FourCC("tx3g")));
    MP4_TRY(stream->WriteZeros(6));
    MP4_TRY(stream->WriteU16(1));
    uint32_t flags = 0;
    if (e.scrollIn) flags |= 0x20;
    if (e.scrollOut) flags |= 0x40;
    // The direction codes do not follow the order of the two-bit field in bits 7 and 8: code 1
    // becomes 2, code 3 stays 3 and code 4 becomes 1. Other codes leave the field at 0.
    if (e.scrollDirection == 1)
      flags |= 0x100;
    else if (e.scrollDirection == 3)
      flags |= 0x180;
    else if (e.scrollDirection == 4)
      flags |= 0x080;
    if (e.continuousKaraoke) flags |= 0x800;
    if (e.vertical) flags |= 0x20000;
    if (e.fillRegion) flags |= 0x40000;
    MP4_TRY(stream->WriteU32(flags));
    MP4_TRY(stream->WriteU8(uint8_t(e.hJustifyValue)));
    MP4_TRY(stream->WriteU8(uint8_t(e.vJustifyValue)));
    MP4_TRY(stream->Put(e.background, 4));
    MP4_TRY(stream->WriteU16(uint16_t(e.top)));
    MP4_TRY(stream->WriteU16(uint16_t(e.left)));
    MP4_TRY(stream->WriteU16(uint16_t(e.bottom)));
    MP4_TRY(stream->WriteU16(uint16_t(e.right)));
    // The default style applies to the whole sample, so its character range is written as zero
    // even when the entry holds startChar and endChar.
    MP4_TRY(stream->WriteU16(0));
    MP4_TRY(stream->WriteU16(0));
    MP4_TRY(stream->WriteU16(e.fontId));
    MP4_TRY(stream->WriteU8(e.face));
    MP4_TRY(stream->WriteU8(e.fontSize));
    MP4_TRY(stream->Put(e.color, 4));
    // The same sum as in TextEntrySize; the two have to agree or the entry's size field is wrong.
    uint32_t table = 10;
    for (uint32_t f = 0; f < e.fontCount; ++f) table += 3 + e.fonts[f].nameLength;
    MP4_TRY(stream->WriteU32(table));
    MP4_TRY(stream->WriteU32(FourCC("ftab")));
    MP4_TRY(stream->WriteU16(uint16_t(e.fontCount)));
    for (uint32_t f = 0; f < e.fontCount; ++f) {
      MP4_TRY(stream->WriteU16(e.fonts[f].id));
      MP4_TRY(stream->WriteU8(e.fonts[f].nameLength));
      MP4_TRY(stream->Put(e.fonts[f].name, e.fonts[f].nameLength));
    }
  }
  return 0;
}

// The size is fixed before the first byte goes out, and it must still hold after the AAC
// configuration is added below.
int32_t CSampleDescriptionBox::Write(uint32_t* outSize, SysFile* file) {
  if (!outSize) return kMp4BadArg;
  *outSize = 0;
  if (!IsVisual(entryType) && !IsSound(entryType) && entryType != FourCC("tx3g"))
    return kMp4MissingBox;
  uint32_t size = 0;
  const int32_t rc = GetSize(&size, file, true);
  // A bad-argument answer from the size chain comes from the box's own state, not from the caller,
  // so it is reported as a missing box.
  if (rc != 0) return rc == kMp4BadArg ? kMp4MissingBox : rc;
  MP4_TRY(Header(size));
  MP4_TRY(stream->WriteU32(version));
  MP4_TRY(stream->WriteU32(entryCount));
  if (entryType == FourCC("tx3g")) {
    MP4_TRY(WriteText());
    *outSize = size;
    return 0;
  }
  if (IsVisual(entryType))
    MP4_TRY(WriteVisual(size - 16));
  else
    MP4_TRY(WriteSound(size - 16));
  if (entryType == FourCC("mp4a")) {
    auto* esd = static_cast<CESDBox*>(FindChild(nullptr, FourCC("esds")));
    // The caller gave no configuration, so one is made from the final rate and channel count. It
    // has two bytes, the length the esds box was already sized for.
    if (esd && !esd->info) {
      // AudioSpecificConfig: AAC LC, frequency index, channel configuration.
      static const uint32_t rates[12] = {96000, 88200, 64000, 48000, 44100, 32000,
                                         24000, 22050, 16000, 12000, 11025, 8000};
      const uint32_t r = sampleRate >> 16;
      // Takes the first listed rate that is not above r, so 45000 maps to 44100, index 4. Rates
      // below 8000 keep the last index, 11.
      uint32_t index = 11;
      if (r >= 96000)
        index = 0;
      else
        for (uint32_t i = 1; i < 12; ++i)
          if (rates[i] <= r) {
            index = i;
            break;
          }
      // Five bits of object type, four of frequency index, four of channels. 44100 Hz stereo gives
      // 0x1000 | 0x200 | 0x10 = 0x1210, written as 12 10.
      const uint16_t asc = uint16_t((2u << 11) | (index << 7) | ((channels & 0xF) << 3));
      const uint8_t bytes[2] = {uint8_t(asc >> 8), uint8_t(asc)};
      MP4_TRY(esd->SetDecoderSpecificInfo(bytes, 2, false));
    }
  }
  uint32_t children = 0;
  MP4_TRY(WriteChildren(&children, file));
  *outSize = size;
  return 0;
}

// ---- text entries -------------------------------------------------------------------

int32_t CSampleDescriptionBox::GrowTextEntries() {
  // textCapacity counts bytes, not entries. Growth is by 20 entries and moves the array, so
  // references into text taken before the call must not be used after it.
  if (entryCount + 1 <= textCapacity / sizeof(TextSampleEntry)) return 0;
  const uint32_t bytes = textCapacity + 20 * sizeof(TextSampleEntry);
  auto* grown = static_cast<TextSampleEntry*>(SysMemAlloc(nullptr, bytes));
  if (!grown) return kMp4NoMemory;
  SysMemSet(grown, 0, bytes);
  if (text) SysMemCopy(grown, text, textCapacity);
  // Frees the old array alone: the font tables its entries point to now belong to the copied
  // entries.
  SysMemFree(nullptr, text);
  text = grown;
  textCapacity = bytes;
  return 0;
}

// Finds a font in the entry's table or adds it on first use. 0 is both the first index and the
// answer for an unknown code, a full table or failed memory, so whatever is registered first
// serves as the fallback font.
uint16_t CSampleDescriptionBox::GetFontIndex(uint32_t entryIndex, uint32_t code) {
  if (!text || entryIndex >= entryCount) return 0;
  TextSampleEntry& e = text[entryIndex];
  for (uint32_t i = 0; i < e.fontCount; ++i)
    if (e.fontCodes[i] == code) return uint16_t(i);
  const char* name = nullptr;
  if (code == FourCC("seri"))
    name = "Serif";
  else if (code == FourCC("sans"))
    name = "Sans-Serif";
  else if (code == FourCC("mono"))
    name = "Monospace";
  if (!name || e.fontCount >= 20) return 0;
  // Allocated once at full size, so adding fonts later never moves the table.
  if (!e.fonts) {
    e.fonts = static_cast<TextFont*>(SysMemAlloc(nullptr, sizeof(TextFont) * 20));
    if (!e.fonts) return 0;
    SysMemSet(e.fonts, 0, sizeof(TextFont) * 20);
  }
  TextFont& f = e.fonts[e.fontCount];
  f.id = uint16_t(e.fontCount);
  f.nameLength = uint8_t(SysStrLen(name));  // ASCII: UTF-8 bytes = characters
  SysMemCopy(f.name, name, f.nameLength);
  e.fontCodes[e.fontCount] = code;
  return uint16_t(e.fontCount++);
}

}  // namespace mp4
