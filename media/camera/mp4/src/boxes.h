// The box tree of the MP4 writer: box objects that size and write
// themselves through one buffered stream. Containers keep their children in
// a singly linked list and AddChild puts a child at the head, so children
// are written in the reverse order of their creation. Sizes are computed
// (GetSize) before writing so every box goes out front to back in one pass.
#pragma once

#include <cstdint>

#include "camera/mp4mux.h"
#include "media/sysfile.h"

namespace mp4 {

// Builds the movie box as a tree that first works out its own size and then writes itself, front
// to back, through one shared CBoxStream. Prepare creates the subtree under a track, down to the
// sample tables; samples are then recorded in those tables while their bytes go into the media
// data. At close GetSize runs down the tree with final set and Write follows with the same
// numbers, so nothing may change in between. Boxes own their children, but share the stream and
// the scratch area without owning them. Results are 0 or one of the kMp4 codes.
constexpr uint32_t FourCC(const char (&s)[5]) { return Mp4FourCC(s); }

// Evaluates the expression once and returns from the enclosing function on any non-zero code, so
// it fits only functions that return a result code and have nothing to release at that point. The
// do/while makes it one statement, usable in an unbraced if or for.
#define MP4_TRY(expr)           \
  do {                          \
    const int32_t rc_ = (expr); \
    if (rc_ != 0) return rc_;   \
  } while (0)

// Write-behind buffer over the output file; a buffer that fills is written
// to the file whole.
class CBoxStream {
 public:
#if TREK_VOXCAP_BUILD
  static constexpr int32_t kDefaultBuffer = 4096;
#else
  // Used until SetBufferSize names another length.
  static constexpr int32_t kDefaultBuffer = 32768;
#endif
  // Frees the buffer without flushing it; call Detach first to keep the last bytes and learn
  // whether they were written.
  ~CBoxStream();
  int32_t SetBufferSize(int32_t n);
  int32_t Attach(SysFile* file);
  // n, or 0 when no file is attached or the file took fewer bytes.
  int32_t Write(const void* data, int32_t n);
  // 0, or 262 when the stream took fewer bytes.
  int32_t Put(const void* data, int32_t n) { return Write(data, n) == n ? 0 : kMp4ShortWrite; }
  int32_t WriteU32(uint32_t v);
  int32_t WriteU16(uint16_t v);
  int32_t WriteU8(uint8_t v) { return Put(&v, 1); }
  int32_t WriteZeros(int32_t n);
  int32_t Flush();
  int32_t Detach();
  // The write file's position plus the buffered bytes; 0 for another file.
  int64_t Position(SysFile* file) const;
  SysFile* file() const { return file_; }

 private:
  // Borrowed: the stream writes to it but does not close it.
  SysFile* file_ = nullptr;
  uint8_t* buffer_ = nullptr;
  // Bytes waiting in buffer_, below allocated_ whenever a buffer is attached.
  int32_t cursor_ = 0;
  // The wanted length, while allocated_ is the length of the buffer in hand; they differ between
  // SetBufferSize and the next Attach.
  int32_t size_ = kDefaultBuffer;
  int32_t allocated_ = 0;
};

// Common interface of the tree. Prepare comes first, then any number of GetSize calls, then Write.
// The stream is borrowed and must outlive each use of the box.
class CBox {
 public:
  CBox(CBoxStream* stream, uint32_t type) : type(type), stream(stream) {}
  virtual ~CBox() = default;
  // The writer has nothing to parse, so boxes accept this call and do nothing.
  virtual int32_t Read(uint32_t, SysFile*) { return 0; }
  virtual int32_t Prepare(uint32_t, uint32_t, SysFile*) { return 0; }
  virtual int32_t Write(uint32_t* outSize, SysFile* file) = 0;
  // final is false for an estimate during recording and true for the sizes that will be written; a
  // box may answer 0 to stay out of the file.
  virtual int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) = 0;

  // The link is part of the box itself, so a box can be in one parent's list only.
  CBox* next = nullptr;
  uint32_t type;
  CBoxStream* stream;
  uint32_t option = 0;

 protected:
  // size counts the whole box, these 8 bytes included.
  int32_t Header(uint32_t size) {
    MP4_TRY(stream->WriteU32(size));
    return stream->WriteU32(type);
  }
};

class CContainerBox : public CBox {
 public:
  using CBox::CBox;
  ~CContainerBox() override;
  int32_t Prepare(uint32_t kind, uint32_t entryType, SysFile* file) override;
  int32_t Write(uint32_t* outSize, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
  virtual int32_t WriteChildren(uint32_t* outSize, SysFile* file);
  // Takes ownership: the container deletes the child, so it must come from new and be added once.
  // Adding minf, hdlr and mdhd in that order gives the file order mdhd, hdlr, minf.
  void AddChild(CBox* child) {
    child->next = first;
    first = child;
  }
  CBox* FindChild(CBox* after, uint32_t type) const;

  CBox* first = nullptr;
};

// A leaf box of fixed layout: Write = header + payload.
class CLeafBox : public CBox {
 public:
  using CBox::CBox;
  int32_t Write(uint32_t* outSize, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;

 protected:
  // Must equal 8 plus the bytes Payload writes; when a field is added to one, change the other
  // too.
  virtual uint32_t Size() const = 0;
  virtual int32_t Payload() = 0;
};

class CFileTypeBox : public CLeafBox {
 public:
  explicit CFileTypeBox(CBoxStream* s) : CLeafBox(s, FourCC("ftyp")) {}
  uint32_t brand = 0, version = 0;

 protected:
  // 8 header bytes and four words: major brand, version and two compatible brands.
  uint32_t Size() const override { return 24; }
  int32_t Payload() override;
};

class CMediaDataBox : public CBox {
 public:
  explicit CMediaDataBox(CBoxStream* s) : CBox(s, FourCC("mdat")) {}
  // Unlike other Prepare calls this one produces output: the header lands at the stream's current
  // position, so it must run once, directly ahead of the first sample. 8 is the size of an empty
  // box.
  int32_t Prepare(uint32_t, uint32_t, SysFile*) override { return Header(8); }
  int32_t Write(uint32_t* outSize, SysFile*) override;
  int32_t GetSize(uint32_t* outSize, SysFile*, bool) override;
  // Starts at 8 to count the header.
  uint32_t size = 8;
};

class CMovieHeaderBox : public CLeafBox {
 public:
  explicit CMovieHeaderBox(CBoxStream* s) : CLeafBox(s, FourCC("mvhd")) {}
  uint32_t creation = 0, modification = 0, timeScale = 0, duration = 0;

 protected:
  // 8 header bytes and 100 of payload, the version 0 layout with 32-bit times.
  uint32_t Size() const override { return 108; }
  int32_t Payload() override;
};

// One notice inside udta. The text is written exactly as long as length says, with no NUL added.
struct NoticeRecord {
  uint32_t type;      // 'cprt'
  uint16_t language;  // packed ISO 639-2/T
  const uint8_t* text;
  uint32_t length;  // bytes, NUL included
};

// Borrows the record array and the texts it points to; they must stay valid until the box is
// written.
class CUserDataBox : public CLeafBox {
 public:
  explicit CUserDataBox(CBoxStream* s) : CLeafBox(s, FourCC("udta")) {}
  const NoticeRecord* records = nullptr;
  uint32_t count = 0;

 protected:
  uint32_t Size() const override;
  int32_t Payload() override;
};

class CTrackHeaderBox : public CLeafBox {
 public:
  explicit CTrackHeaderBox(CBoxStream* s) : CLeafBox(s, FourCC("tkhd")) {}
  uint32_t flags = 0, creation = 0, modification = 0, trackId = 0, duration = 0;
  uint16_t layer = 0;
  // A 32-bit word with the volume in the upper 16 bits.
  uint32_t volume = 0;
  int32_t x = 0, y = 0;
  // Whole pixels, shifted to 16.16 on writing, so values must stay below 65536: 176 goes out as
  // 0x00B00000.
  uint32_t width = 0, height = 0;

 protected:
  uint32_t Size() const override { return 92; }
  int32_t Payload() override;
};

// All three values are in milliseconds as the caller gave them; scaling happens only on writing.
struct EditEntry {
  uint32_t movieStart, duration, mediaTime;
};

class CEditListBox : public CBox {
 public:
  explicit CEditListBox(CBoxStream* s) : CBox(s, FourCC("elst")) {}
  ~CEditListBox() override;
  int32_t Write(uint32_t* outSize, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
  int32_t Append(uint32_t movieStart, uint32_t duration, uint32_t mediaTime);
  // Owned by the box, grown by Append and freed by the destructor.
  EditEntry* entries = nullptr;
  uint32_t count = 0, capacity = 0;
  // Entries are kept in ms; segment durations are written in the movie's
  // time scale, media times in the text track's (1000).
  uint32_t movieTimeScale = 1000;
};

class CEditBox : public CContainerBox {
 public:
  explicit CEditBox(CBoxStream* s) : CContainerBox(s, FourCC("edts")) {}
  int32_t Prepare(uint32_t kind, uint32_t entryType, SysFile* file) override;
  // A shortcut to the child for Append calls; null before Prepare and owned through the child
  // list.
  CEditListBox* list = nullptr;
};

class CMediaHeaderBox : public CLeafBox {
 public:
  explicit CMediaHeaderBox(CBoxStream* s) : CLeafBox(s, FourCC("mdhd")) {}
  uint32_t creation = 0, modification = 0, timeScale = 0, duration = 0;
  // Three letters of 5 bits each, counted from a = 1: 'eng' is 5, 14, 7 and packs to 0x15C7.
  uint16_t language = 0;

 protected:
  uint32_t Size() const override { return 32; }
  int32_t Payload() override;
};

class CHandlerBox : public CLeafBox {
 public:
  explicit CHandlerBox(CBoxStream* s) : CLeafBox(s, FourCC("hdlr")) {}
  uint32_t handler = 0;

 protected:
  // 32 fixed bytes plus the name with its NUL: 13 for video, 1 otherwise.
  uint32_t Size() const override { return handler == FourCC("vide") ? 45 : 33; }
  int32_t Payload() override;
};

class CVideoMediaHeaderBox : public CLeafBox {
 public:
  explicit CVideoMediaHeaderBox(CBoxStream* s) : CLeafBox(s, FourCC("vmhd")) {}
  uint32_t flags = 0;

 protected:
  uint32_t Size() const override { return 20; }
  int32_t Payload() override;
};

class CSoundMediaHeaderBox : public CLeafBox {
 public:
  explicit CSoundMediaHeaderBox(CBoxStream* s) : CLeafBox(s, FourCC("smhd")) {}

 protected:
  uint32_t Size() const override { return 16; }
  int32_t Payload() override;
};

// Its type word holds 'smhd' (it takes the sound header's place in the media
// information); it writes 'nmhd'.
class CTextMediaHeaderBox : public CLeafBox {
 public:
  explicit CTextMediaHeaderBox(CBoxStream* s) : CLeafBox(s, FourCC("smhd")) {}
  int32_t Write(uint32_t* outSize, SysFile* file) override;

 protected:
  // Header and version with flags only. The inherited GetSize uses it, and Write puts the same 12
  // in the size field.
  uint32_t Size() const override { return 12; }
  int32_t Payload() override;
};

// Replaces both container operations, because its single entry is a constant and not a child box.
class CDataReferenceBox : public CContainerBox {
 public:
  explicit CDataReferenceBox(CBoxStream* s) : CContainerBox(s, FourCC("dref")) {}
  int32_t Write(uint32_t* outSize, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
};

class CDataInfoBox : public CContainerBox {
 public:
  explicit CDataInfoBox(CBoxStream* s) : CContainerBox(s, FourCC("dinf")) {}
  int32_t Prepare(uint32_t kind, uint32_t entryType, SysFile* file) override;
};

// Fragment boxes exist in the family for reading; the writer answers 771.
class CFragmentBox : public CBox {
 public:
  using CBox::CBox;
  int32_t Prepare(uint32_t, uint32_t, SysFile*) override { return kMp4Unsupported; }
  int32_t Write(uint32_t*, SysFile*) override { return kMp4Unsupported; }
  int32_t GetSize(uint32_t*, SysFile*, bool) override { return kMp4Unsupported; }
};

// Takes no room and writes nothing, so in a tree it has no effect on the file.
class CUnknownBox : public CBox {
 public:
  explicit CUnknownBox(CBoxStream* s) : CBox(s, 0) {}
  int32_t Write(uint32_t* outSize, SysFile*) override {
    if (outSize) *outSize = 0;
    return 0;
  }
  int32_t GetSize(uint32_t* outSize, SysFile*, bool) override {
    if (!outSize) return kMp4BadArg;
    *outSize = 0;
    return 0;
  }
};

// ---- sample tables ----------------------------------------------------------

constexpr uint32_t kBlockEntries = 4096;
// Bounds the length of a recording. With blocks of 4096 entries, CanAdd lets 1023 full blocks
// spill and one more fill up in memory, 4194304 entries in all; the next one is refused.
constexpr uint32_t kMaxSpills = 1024;
// A full stts block takes 4096 x 8 = 32768 bytes, and one of stsz, stco or stss 16384. A set of
// all four is 81920 bytes, so the area has room for four sets.
constexpr uint32_t kScratchBytes = 327680;

// The entry store of stts, stsz, stco and stss: one block of the muxer's
// scratch area, entries already big-endian; a full block is written into
// the media data and read back at close.
class CBlockListBox : public CBox {
 public:
  CBlockListBox(CBoxStream* s, uint32_t type, uint32_t entrySize)
      : CBox(s, type), entrySize(entrySize) {}
  ~CBlockListBox() override;
  // The area is borrowed, and offset is in bytes. Each table needs its own stretch of capacity x
  // entrySize bytes, or two tables overwrite each other; call it before the first entry is added.
  void AttachScratch(uint8_t* area, uint32_t offset) {
    block = area + offset;
    scratchBase = area;
  }
  virtual bool HasSpilled() const { return spilled > 0; }
  int32_t SpillPartialBlock(SysFile* file);
  int32_t Write(uint32_t* outSize, SysFile* file) override;

  uint32_t version = 0;
  // The total over all blocks, while inBlock counts only those in the block in memory.
  uint32_t entries = 0;
  uint8_t* block = nullptr;
  // Counted in entries, not bytes.
  uint32_t capacity = kBlockEntries;
  // 64-bit file positions of the spilled blocks, in the order needed to read the table back.
  int64_t* spillPositions = nullptr;
  uint32_t spilled = 0;
  uint32_t inBlock = 0;
  uint8_t* scratchBase = nullptr;
  // Bytes per entry, fixed for the life of the box: 8 for stts, 4 for the others.
  const uint32_t entrySize;

 protected:
  // Makes room for one entry (first-entry set-up, spilling a full block);
  // answers where it goes.
  int32_t Reserve(uint8_t** slot);
  // One more entry would fit. The spill-position table is bounded, and its
  // last slot is kept for the partial block spilled at close.
  bool CanAdd() const { return inBlock < capacity || spilled + 1 < kMaxSpills; }
  virtual int32_t WriteHeader(uint32_t size) = 0;
  // Lets a table write its header alone; stsz uses this when one size stands for all samples.
  virtual bool WritesEntries() const { return entries > 0; }
  int32_t WriteEntries(SysFile* file);
  friend class CTrackBox;
};

class CTimeToSampleBox : public CBlockListBox {
 public:
  explicit CTimeToSampleBox(CBoxStream* s) : CBlockListBox(s, FourCC("stts"), 8) {}
  // One entry covers a run of samples with the same duration: 60 frames of 40 ms are the single
  // entry 60, 40.
  int32_t AddRun(uint32_t count, uint32_t delta);
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;

 protected:
  int32_t WriteHeader(uint32_t size) override;
};

class CSampleSizeBox : public CBlockListBox {
 public:
  explicit CSampleSizeBox(CBoxStream* s) : CBlockListBox(s, FourCC("stsz"), 4) {}
  int32_t AddSampleSize(uint32_t size);
  void GrowLastSampleSize(uint32_t n);
  // With equal sizes the entries are not written, so blocks already spilled do not matter. One
  // differing size clears allEqual and makes them count again.
  bool HasSpilled() const override { return spilled > 0 && !allEqual; }
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
  // In the file a non-zero common size replaces the table, and 0 means that one size per sample
  // follows.
  uint32_t sampleSize = 0;
  bool allEqual = true;
  uint32_t finalSize = 0;

 protected:
  int32_t WriteHeader(uint32_t size) override;
  bool WritesEntries() const override { return entries > 0 && !allEqual; }
  friend class CTrackBox;
};

// stco and stss share their operations; only the type differs.
class CChunkOffsetBox : public CBlockListBox {
 public:
  explicit CChunkOffsetBox(CBoxStream* s, uint32_t type = FourCC("stco"))
      : CBlockListBox(s, type, 4) {}
  // Values are 32 bits wide: file offsets in stco, which must therefore stay below 4 GiB, and
  // sample numbers counted from 1 in stss.
  int32_t AddValue(uint32_t value);
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;

 protected:
  int32_t WriteHeader(uint32_t size) override;
};

class CSyncSampleBox : public CChunkOffsetBox {
 public:
  explicit CSyncSampleBox(CBoxStream* s) : CChunkOffsetBox(s, FourCC("stss")) {}
};

class CSampleToChunkBox : public CBox {
 public:
  explicit CSampleToChunkBox(CBoxStream* s) : CBox(s, FourCC("stsc")) {}
  ~CSampleToChunkBox() override;
  // An entry holds from firstChunk, counted from 1, up to the next entry. With one sample per
  // chunk a single entry 1, 1, 1 describes a whole track.
  int32_t AddEntry(uint32_t firstChunk, uint32_t samplesPerChunk, uint32_t description);
  int32_t Write(uint32_t* outSize, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
  uint32_t version = 0, entries = 0, capacityBytes = 0;
  uint32_t* table = nullptr;
};

class CSampleTableBox : public CContainerBox {
 public:
  explicit CSampleTableBox(CBoxStream* s) : CContainerBox(s, FourCC("stbl")) {}
  // Has to create at least stsd, stsc, stsz, stco and stts: CMediaBox::Prepare looks them up by
  // type and fails without them.
  int32_t Prepare(uint32_t kind, uint32_t entryType, SysFile* file) override;
};

// ---- sample descriptions ----------------------------------------------------

struct TextFont {
  uint16_t id;
  // One byte, so a name has at most 255 bytes; the array is one longer.
  uint8_t nameLength;
  uint8_t name[256];
};

// One text format as it goes into a sample description. Justification is held twice: as the
// caller's code and as the signed value for the file, so code 2 pairs with -1 and code 3 with 1.
struct TextSampleEntry {
  uint8_t scrollIn, scrollOut;
  uint8_t scrollDirection;
  uint8_t hJustify, vJustify;  // 1 left/top, 2 right/bottom, 3 centred (0 left/top)
  uint8_t background[4];
  int16_t left, top, right, bottom;
  uint8_t fillRegion;
  uint16_t startChar, endChar;
  uint16_t fontId;
  uint8_t face;
  uint8_t fontSize;
  uint8_t color[4];
  uint8_t vertical, continuousKaraoke;
  uint32_t fontCount;
  TextFont* fonts;
  uint32_t fontTableSize;
  uint32_t fontCodes[20];
  int8_t hJustifyValue, vJustifyValue;  // as written: 0 left/top, 1 centred, -1 right/bottom
};

class CESDBox : public CBox {
 public:
  CESDBox(CBoxStream* s, uint32_t entry) : CBox(s, FourCC("esds")), entry(entry) {}
  ~CESDBox() override;
  int32_t SetDecoderSpecificInfo(const uint8_t* bytes, uint32_t length, bool given);
  int32_t Write(uint32_t* outSize, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
  uint8_t* info = nullptr;
  uint32_t infoLength = 0;
  bool given = false;
  uint32_t entry;
};

class CAVCSpecificBox : public CBox {
 public:
  explicit CAVCSpecificBox(CBoxStream* s) : CBox(s, FourCC("avcC")) {}
  ~CAVCSpecificBox() override { Free(); }
  int32_t SetParameterSets(const uint8_t* buffer, uint32_t length);
  int32_t Write(uint32_t* outSize, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
  // The avcC layout stores each parameter set behind a 16-bit length, hence the narrow type.
  struct Set {
    uint16_t length;
    uint8_t* bytes;
  };
  Set* sps = nullptr;
  uint32_t spsCount = 0;
  Set* pps = nullptr;
  uint32_t ppsCount = 0;

 private:
  void Free();
};

class CH263SpecificBox : public CLeafBox {
 public:
  explicit CH263SpecificBox(CBoxStream* s) : CLeafBox(s, FourCC("d263")) {}
  uint32_t vendor = 0;
  // Level 10 with profile 0 is 0x0A00.
  uint16_t levelProfile = 0;  // level high byte, profile low byte

 protected:
  uint32_t Size() const override { return 15; }
  int32_t Payload() override;
};

class CAMRSpecificBox : public CLeafBox {
 public:
  explicit CAMRSpecificBox(CBoxStream* s) : CLeafBox(s, FourCC("damr")) {}
  uint32_t vendor = 0;
  uint16_t modeSet = 0;
  // Five 20 ms frames per sample, 100 ms in all, with period 0 give 0x0005.
  uint16_t periodFrames = 0;  // period high byte, frames per sample low byte

 protected:
  uint32_t Size() const override { return 17; }
  int32_t Payload() override;
};

// One class for the three kinds of track; kind and entry type decide which group of fields below
// applies.
class CSampleDescriptionBox : public CContainerBox {
 public:
  explicit CSampleDescriptionBox(CBoxStream* s) : CContainerBox(s, FourCC("stsd")) {}
  ~CSampleDescriptionBox() override;
  int32_t Prepare(uint32_t kind, uint32_t entryType, SysFile* file) override;
  int32_t Write(uint32_t* outSize, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
  // Only the length is kept, no bytes. The separate flag tells a given length of 0 from none
  // given.
  void SetDecoderConfigLength(uint32_t n) {
    configGiven = true;
    configLength = n;
  }
  uint16_t GetFontIndex(uint32_t entryIndex, uint32_t code);
  int32_t GrowTextEntries();

  uint32_t version = 0;
  uint32_t entryCount = 0;
  uint32_t entryType = 0;
  // sound
  uint16_t channels = 0, sampleBits = 0;
  uint32_t sampleRate = 0;
  // visual
  uint16_t width = 0, height = 0, frameCount = 0;
  TextSampleEntry* text = nullptr;
  bool configGiven = false;
  uint32_t configLength = 0;
  uint32_t textSize = 0;
  // Unlike entryCount, which counts entries, so compare the two only after multiplying by
  // sizeof(TextSampleEntry).
  uint32_t textCapacity = 0;  // bytes

 private:
  int32_t EntrySize(uint32_t* out, SysFile* file, bool final);
  int32_t WriteVisual(uint32_t size);
  int32_t WriteSound(uint32_t size);
  int32_t WriteText();
  uint32_t TextEntrySize(const TextSampleEntry& e) const;
};

// ---- tracks -------------------------------------------------------------------

class CMediaInfoBox : public CContainerBox {
 public:
  explicit CMediaInfoBox(CBoxStream* s) : CContainerBox(s, FourCC("minf")) {}
  int32_t Prepare(uint32_t kind, uint32_t entryType, SysFile* file) override;
};

// The pointers are shortcuts into the subtree, filled by Prepare so that recording a sample needs
// no search. They are null before that, and the boxes are deleted through the child lists, not
// through these.
class CMediaBox : public CContainerBox {
 public:
  explicit CMediaBox(CBoxStream* s) : CContainerBox(s, FourCC("mdia")) {}
  int32_t Prepare(uint32_t kind, uint32_t entryType, SysFile* file) override;
  CMediaHeaderBox* mdhd = nullptr;
  CHandlerBox* hdlr = nullptr;
  CMediaInfoBox* minf = nullptr;
  CSampleTableBox* stbl = nullptr;
  CSampleDescriptionBox* stsd = nullptr;
  CSampleToChunkBox* stsc = nullptr;
  CSampleSizeBox* stsz = nullptr;
  CChunkOffsetBox* stco = nullptr;
  CTimeToSampleBox* stts = nullptr;
  CSyncSampleBox* stss = nullptr;
};

class CMovieBox : public CContainerBox {
 public:
  explicit CMovieBox(CBoxStream* s) : CContainerBox(s, FourCC("moov")) {}
  // Does not reach the children, unlike the container's version: each track needs its own Prepare
  // with its own kind and entry type.
  int32_t Prepare(uint32_t, uint32_t, SysFile*) override { return 0; }
};

struct Mp4TrackText;  // text track state, texttrack.cpp

// Joins the per-sample state of one track to its box subtree. Prepare must succeed before a sample
// comes in, because the table pointers in mdia are set there.
class CTrackBox : public CContainerBox {
 public:
  explicit CTrackBox(CBoxStream* s) : CContainerBox(s, FourCC("trak")) {}
  ~CTrackBox() override;
  int32_t Prepare(uint32_t kind, uint32_t entryType, SysFile* file) override;
  int32_t GetSize(uint32_t* outSize, SysFile* file, bool final) override;
  int32_t Write(uint32_t* outSize, SysFile* file) override;

  // Writes one sample into the media data; offset = where it starts, size
  // is updated when the stored form differs (MPEG-4 headers, AVC lengths).
  int32_t WriteSample(int32_t nonKey, const uint8_t* data, uint32_t* size, int64_t* offset);
  int32_t RecordSample(uint32_t size, int64_t offset);
  int32_t AddVideoTime(int64_t timeStamp, bool final);
  int32_t AddSampleDuration(uint32_t duration, bool final);
  int32_t FinishTiming(uint32_t totalMs);
  void AttachScratch(uint8_t* area, uint32_t offset);
  bool HasSpilled() const;
  int32_t SpillAll(SysFile* file);
  // Writes data for an AVC access unit converted to length-prefixed form.
  int32_t WriteAvcNal(const uint8_t* data, uint32_t size, uint32_t* written);

  uint32_t kind = 0;
  uint32_t entryType = 0;
  CTrackHeaderBox* tkhd = nullptr;
  CMediaDataBox* mdat = nullptr;
  SysFile* file = nullptr;
  Mp4VideoInfo video{};
  Mp4AudioInfo audio{};
  Mp4TextInfo textInfo{};
  const uint8_t* config = nullptr;
  uint32_t configLength = 0;
  uint32_t totalMs = 0;
  // -1 means no frame yet. Stamps arrive as unsigned 32-bit values, so the wider signed type keeps
  // the marker apart from a real stamp of 0.
  int64_t previousStamp = -1;
  // The open run of equal durations, held back until a different one comes so that the run takes
  // one stts entry.
  uint32_t runCount = 0, runDelta = 0;
  // Also decides whether the track appears in the file: at 0 the final GetSize leaves it out.
  uint32_t samples = 0;
  CMediaBox* mdia = nullptr;
  CEditBox* edts = nullptr;
  Mp4TrackText* textState = nullptr;
};

}  // namespace mp4
