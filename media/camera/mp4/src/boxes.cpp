// The structure boxes of the MP4 writer above the sample tables, and the
// buffered stream every box writes through. Layouts are ISO/IEC 14496-12
// with the 3GPP brands; all fields big-endian.
#include <new>

#include "boxes.h"
#include "ce/bytes.h"

namespace mp4 {

// ---- stream -------------------------------------------------------------------

CBoxStream::~CBoxStream() { SysMemFree(nullptr, buffer_); }

// Takes effect at the next Attach, which compares this size with the allocated one; a buffer
// already in use keeps its length until then.
int32_t CBoxStream::SetBufferSize(int32_t n) {
  if (n <= 0) return kMp4BadArg;
  size_ = n;
  return 0;
}

// Keeps the present buffer when its length still matches the wanted size, else replaces it.
// Nothing is flushed here: cursor_ goes back to 0, so bytes still buffered for an earlier file are
// dropped unless Flush or Detach ran first.
int32_t CBoxStream::Attach(SysFile* file) {
  if (buffer_ && allocated_ != size_) {
    SysMemFree(nullptr, buffer_);
    buffer_ = nullptr;
  }
  if (!buffer_) {
    buffer_ = static_cast<uint8_t*>(SysMemAlloc(nullptr, size_t(size_)));
    if (!buffer_) return kMp4NoMemory;
    allocated_ = size_;
  }
  file_ = file;
  cursor_ = 0;
  return 0;
}

int32_t CBoxStream::Write(const void* data, int32_t n) {
  // 0 is the failure answer, but a request for 0 bytes also gets 0, which Put compares with n and
  // takes as success.
  if (!file_ || !buffer_ || n < 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  int32_t left = n;
  // The >= sends out a buffer that is exactly full, so cursor_ is below allocated_ after each
  // call. With an 8-byte buffer and cursor_ 6, writing 5 bytes copies 2, writes the 8 to the file
  // and leaves 3 at the front.
  while (cursor_ + left >= allocated_) {
    const int32_t take = allocated_ - cursor_;
    SysMemCopy(buffer_ + cursor_, p, size_t(take));
    p += take;
    left -= take;
    // Reset before the file write, so a failed write leaves a valid cursor; the bytes of that
    // block are then gone.
    cursor_ = 0;
    if (SysFileWrite(file_, buffer_, allocated_) != allocated_) return 0;
  }
  if (left > 0) SysMemCopy(buffer_ + cursor_, p, size_t(left));
  cursor_ += left;
  return n;
}

int32_t CBoxStream::WriteU32(uint32_t v) {
  uint8_t b[4];
  ce::put_be32(b, v);
  return Put(b, 4);
}

int32_t CBoxStream::WriteU16(uint16_t v) {
  uint8_t b[2];
  ce::put_be16(b, v);
  return Put(b, 2);
}

// Goes out in pieces of at most 64 bytes: 150 becomes 64, 64 and 22. A count of 0 or less writes
// nothing.
int32_t CBoxStream::WriteZeros(int32_t n) {
  static const uint8_t zeros[64] = {};
  while (n > 0) {
    const int32_t take = n < 64 ? n : 64;
    MP4_TRY(Put(zeros, take));
    n -= take;
  }
  return 0;
}

// A short write also empties the buffer, so a second Flush does not send the same bytes again.
int32_t CBoxStream::Flush() {
  if (!file_) return kMp4ShortWrite;
  if (cursor_ > 0 && SysFileWrite(file_, buffer_, cursor_) != cursor_) {
    cursor_ = 0;
    return kMp4ShortWrite;
  }
  cursor_ = 0;
  return 0;
}

// Releases the buffer even when the flush fails and hands back the flush result. The file itself
// stays open, and size_ is kept for the next Attach. With no file attached the answer is 0, so a
// repeated call does no harm.
int32_t CBoxStream::Detach() {
  const int32_t rc = file_ ? Flush() : 0;
  SysMemFree(nullptr, buffer_);
  buffer_ = nullptr;
  allocated_ = 0;
  file_ = nullptr;
  return rc;
}

int64_t CBoxStream::Position(SysFile* file) const {
  if (!file || file != file_) return 0;
  // Buffered bytes count as written: with the file at 32768 and 100 bytes waiting, the next byte
  // lands at 32868.
  return SysFileTell(file_) + cursor_;
}

// ---- containers -------------------------------------------------------------------

CContainerBox::~CContainerBox() {
  while (first) {
    CBox* child = first;
    // The link is read before the delete, because it lives inside the child.
    first = child->next;
    delete child;
  }
}

int32_t CContainerBox::Prepare(uint32_t kind, uint32_t entryType, SysFile* file) {
  for (CBox* c = first; c; c = c->next) MP4_TRY(c->Prepare(kind, entryType, file));
  return 0;
}

// Adds the 8 header bytes to the sizes of the children. A child that answers 0 is one that will
// write nothing, so it leaves the total unchanged.
int32_t CContainerBox::GetSize(uint32_t* outSize, SysFile* file, bool final) {
  if (!outSize || !file) return kMp4BadArg;
  uint32_t total = 8;
  for (CBox* c = first; c; c = c->next) {
    uint32_t n = 0;
    MP4_TRY(c->GetSize(&n, file, final));
    total += n;
  }
  *outSize = total;
  return 0;
}

int32_t CContainerBox::Write(uint32_t* outSize, SysFile* file) {
  if (!outSize || !file) return kMp4BadArg;
  uint32_t size = 0;
  // The size goes out ahead of the children, so it is worked out first. Each child's GetSize must
  // match what its Write then puts out, or the parent's size field is wrong.
  MP4_TRY(GetSize(&size, file, true));
  *outSize = 0;
  // The base GetSize answers at least 8; 0 comes from an override such as the track's, and then
  // not even a header is written.
  if (size == 0) return 0;
  MP4_TRY(Header(size));
  uint32_t children = 0;
  MP4_TRY(WriteChildren(&children, file));
  *outSize = 8 + children;
  return 0;
}

// Sets the total on failure too, counting what the failing child reported.
int32_t CContainerBox::WriteChildren(uint32_t* outSize, SysFile* file) {
  uint32_t total = 0;
  for (CBox* c = first; c; c = c->next) {
    uint32_t n = 0;
    const int32_t rc = c->Write(&n, file);
    total += n;
    if (rc != 0) {
      *outSize = total;
      return rc;
    }
  }
  *outSize = total;
  return 0;
}

CBox* CContainerBox::FindChild(CBox* after, uint32_t wanted) const {
  CBox* c = first;
  // Resumes behind an earlier match, so repeated calls walk through children of the same type. If
  // that box is not in the list, the search starts at the head.
  if (after) {
    for (CBox* s = first; s; s = s->next)
      if (s == after) {
        c = s->next;
        break;
      }
  }
  for (; c; c = c->next)
    if (c->type == wanted) return c;
  return nullptr;
}

int32_t CLeafBox::GetSize(uint32_t* outSize, SysFile*, bool) {
  if (!outSize) return kMp4BadArg;
  *outSize = Size();
  return 0;
}

int32_t CLeafBox::Write(uint32_t* outSize, SysFile*) {
  if (outSize) *outSize = 0;
  // Size() is asked again after the payload, so the payload must not change a field it depends on.
  MP4_TRY(Header(Size()));
  MP4_TRY(Payload());
  if (outSize) *outSize = Size();
  return 0;
}

// ---- fixed boxes -------------------------------------------------------------------

int32_t CFileTypeBox::Payload() {
  // The 3GPP release 5 brand is written for .mp4 files too: players take
  // both, and one brand keeps the two containers byte-identical.
  const uint32_t major = brand ? brand : FourCC("3gp5");
  // Zero in either field selects the default, so a brand or version of 0 cannot be written.
  MP4_TRY(stream->WriteU32(major));
  MP4_TRY(stream->WriteU32(version ? version : 1024));
  MP4_TRY(stream->WriteU32(FourCC("3gp5")));
  return stream->WriteU32(FourCC("3gp4"));
}

// Header and samples go straight into the stream, so a tree walk must not write them again;
// GetSize answers 0 to match.
int32_t CMediaDataBox::Write(uint32_t* outSize, SysFile*) {
  if (outSize) *outSize = 0;
  return 0;
}

int32_t CMediaDataBox::GetSize(uint32_t* outSize, SysFile*, bool) {
  if (!outSize) return kMp4BadArg;
  *outSize = 0;  // the samples are counted by the muxer, not the moov
  return 0;
}

namespace {
int32_t WriteMatrix(CBoxStream* s, uint32_t tx, uint32_t ty) {
  // Row order is a, b, u, c, d, v, x, y, w. The first eight are fixed point with 1.0 as
  // 0x00010000, except u and v, which like w use 2.30, where 1.0 is 0x40000000.
  const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, tx, ty, 0x40000000};
  for (uint32_t v : m) MP4_TRY(s->WriteU32(v));
  return 0;
}
}  // namespace

int32_t CMovieHeaderBox::Payload() {
  MP4_TRY(stream->WriteU32(0));
  MP4_TRY(stream->WriteU32(creation));
  MP4_TRY(stream->WriteU32(modification));
  MP4_TRY(stream->WriteU32(timeScale ? timeScale : 1000));
  MP4_TRY(stream->WriteU32(duration));
  // Normal speed, 1.0 in 16.16 fixed point; the next field is full volume, 1.0 in 8.8.
  MP4_TRY(stream->WriteU32(0x00010000));
  MP4_TRY(stream->WriteU16(0x0100));
  MP4_TRY(stream->WriteZeros(10));
  MP4_TRY(WriteMatrix(stream, 0, 0));
  MP4_TRY(stream->WriteZeros(24));
  // The next free track id must be above every id in use, so this constant holds for track ids up
  // to 3.
  return stream->WriteU32(4);
}

uint32_t CUserDataBox::Size() const {
  uint32_t n = 8;
  // 14 is size, type, version with flags (4 bytes each) and the 2-byte language. A notice of 10
  // text bytes makes a 24-byte record and, alone, a 32-byte box.
  for (uint32_t i = 0; i < count; ++i) n += 14 + records[i].length;
  return n;
}

int32_t CUserDataBox::Payload() {
  for (uint32_t i = 0; i < count; ++i) {
    const NoticeRecord& r = records[i];
    MP4_TRY(stream->WriteU32(r.length + 14));
    MP4_TRY(stream->WriteU32(r.type));
    MP4_TRY(stream->WriteU32(0));
    MP4_TRY(stream->WriteU16(r.language));
    MP4_TRY(stream->Put(r.text, int32_t(r.length)));
  }
  return 0;
}

int32_t CTrackHeaderBox::Payload() {
  // 7 marks the track enabled, used in the movie and used in the preview.
  MP4_TRY(stream->WriteU32(flags ? flags : 7));
  MP4_TRY(stream->WriteU32(creation));
  MP4_TRY(stream->WriteU32(modification));
  MP4_TRY(stream->WriteU32(trackId));
  MP4_TRY(stream->WriteU32(0));
  MP4_TRY(stream->WriteU32(duration));
  MP4_TRY(stream->WriteZeros(8));
  MP4_TRY(stream->WriteU16(layer));
  MP4_TRY(stream->WriteU16(0));
  // One 32-bit write covers the 16-bit volume and the 16 reserved bits behind it, so the field
  // holds the volume in its high half: 1.0 is 0x01000000.
  MP4_TRY(stream->WriteU32(volume));
  // Offsets become 16.16 fixed point. The cast comes before the shift so a negative offset shifts
  // as unsigned: -1 gives 0xFFFF0000, which reads back as -1.0.
  MP4_TRY(WriteMatrix(stream, uint32_t(x) << 16, uint32_t(y) << 16));
  MP4_TRY(stream->WriteU32(width << 16));
  return stream->WriteU32(height << 16);
}

CEditListBox::~CEditListBox() { SysMemFree(nullptr, entries); }

int32_t CEditListBox::Append(uint32_t movieStart, uint32_t duration, uint32_t mediaTime) {
  // Grows by 64 entries at a time. The old array is released only after the copy, so a failed
  // allocation leaves the existing entries usable.
  if (count == capacity) {
    auto* grown =
        static_cast<EditEntry*>(SysMemAlloc(nullptr, sizeof(EditEntry) * size_t(capacity + 64)));
    if (!grown) return kMp4NoMemory;
    if (entries) SysMemCopy(grown, entries, sizeof(EditEntry) * count);
    SysMemFree(nullptr, entries);
    entries = grown;
    capacity += 64;
  }
  entries[count++] = EditEntry{movieStart, duration, mediaTime};
  return 0;
}

// An empty list takes no room at all, and Write leaves it out in the same way. Two entries take 16
// + 24 = 40 bytes.
int32_t CEditListBox::GetSize(uint32_t* outSize, SysFile*, bool) {
  if (!outSize) return kMp4BadArg;
  *outSize = count ? 16 + 12 * count : 0;
  return 0;
}

int32_t CEditListBox::Write(uint32_t* outSize, SysFile*) {
  if (outSize) *outSize = 0;
  if (count == 0) return 0;
  MP4_TRY(Header(16 + 12 * count));
  MP4_TRY(stream->WriteU32(0));
  MP4_TRY(stream->WriteU32(count));
  for (uint32_t i = 0; i < count; ++i) {
    // The product needs 64 bits: 5000000 ms times 1000 is already past 32 bits. At a movie time
    // scale of 600, 2500 ms becomes 1500 units.
    MP4_TRY(stream->WriteU32(uint32_t(uint64_t(entries[i].duration) * movieTimeScale / 1000)));
    MP4_TRY(stream->WriteU32(entries[i].mediaTime));
    // Media rate 1.0, as a 16-bit whole part and a 16-bit fraction.
    MP4_TRY(stream->WriteU16(1));
    MP4_TRY(stream->WriteU16(0));
  }
  if (outSize) *outSize = 16 + 12 * count;
  return 0;
}

// The list has nothing to prepare, so the container's pass over the children is not needed here.
int32_t CEditBox::Prepare(uint32_t, uint32_t, SysFile*) {
  list = new (std::nothrow) CEditListBox(stream);
  if (!list) return kMp4ChildFailed;
  AddChild(list);
  return 0;
}

int32_t CMediaHeaderBox::Payload() {
  MP4_TRY(stream->WriteU32(0));
  MP4_TRY(stream->WriteU32(creation));
  MP4_TRY(stream->WriteU32(modification));
  MP4_TRY(stream->WriteU32(timeScale));
  MP4_TRY(stream->WriteU32(duration));
  MP4_TRY(stream->WriteU16(language));
  // Kept as the recorder has always written it, in place of the standard's 0.
  return stream->WriteU16(0x55C4);
}

int32_t CHandlerBox::Payload() {
  MP4_TRY(stream->WriteU32(0));
  MP4_TRY(stream->WriteU32(0));
  MP4_TRY(stream->WriteU32(handler));
  MP4_TRY(stream->WriteZeros(12));
  // 13 is the twelve letters plus the closing NUL; other handlers get an empty name, a lone NUL.
  // CHandlerBox::Size counts on both lengths.
  if (handler == FourCC("vide")) return stream->Put("VideoHandler", 13);
  return stream->WriteU8(0);
}

int32_t CVideoMediaHeaderBox::Payload() {
  // The standard fixes the flags of this box at 1, which stands in for an unset field.
  MP4_TRY(stream->WriteU32(flags ? flags : 1));
  return stream->WriteZeros(8);
}

int32_t CSoundMediaHeaderBox::Payload() {
  MP4_TRY(stream->WriteU32(0));
  return stream->WriteU32(0);
}

// Header would write the type word, which differs from the type this box must show in the file, so
// size and type are written by hand.
int32_t CTextMediaHeaderBox::Write(uint32_t* outSize, SysFile*) {
  if (outSize) *outSize = 0;
  MP4_TRY(stream->WriteU32(12));
  MP4_TRY(stream->WriteU32(FourCC("nmhd")));
  MP4_TRY(Payload());
  if (outSize) *outSize = 12;
  return 0;
}

int32_t CTextMediaHeaderBox::Payload() { return stream->WriteU32(0); }

int32_t CDataReferenceBox::GetSize(uint32_t* outSize, SysFile*, bool) {
  if (!outSize) return kMp4BadArg;
  *outSize = 28;
  return 0;
}

int32_t CDataReferenceBox::Write(uint32_t* outSize, SysFile*) {
  if (outSize) *outSize = 0;
  // 28 is 8 header bytes, version with flags, the entry count and one 12-byte 'url ' box. That
  // entry is written inline, so the box has no children.
  MP4_TRY(Header(28));
  MP4_TRY(stream->WriteU32(0));
  MP4_TRY(stream->WriteU32(1));
  MP4_TRY(stream->WriteU32(12));
  MP4_TRY(stream->WriteU32(FourCC("url ")));
  MP4_TRY(stream->WriteU32(1));  // media in this file
  if (outSize) *outSize = 28;
  return 0;
}

int32_t CDataInfoBox::Prepare(uint32_t kind, uint32_t entryType, SysFile* file) {
  auto* dref = new (std::nothrow) CDataReferenceBox(stream);
  if (!dref) return kMp4ChildFailed;
  AddChild(dref);
  return CContainerBox::Prepare(kind, entryType, file);
}

int32_t CMediaInfoBox::Prepare(uint32_t kind, uint32_t entryType, SysFile* file) {
  // Created last to first because AddChild prepends: in the file the media header comes first,
  // then dinf, then stbl.
  CBox* stbl = new (std::nothrow) CSampleTableBox(stream);
  if (!stbl) return kMp4ChildFailed;
  AddChild(stbl);
  CBox* dinf = new (std::nothrow) CDataInfoBox(stream);
  if (!dinf) return kMp4ChildFailed;
  AddChild(dinf);
  CBox* header = nullptr;
  if (kind == FourCC("vide"))
    header = new (std::nothrow) CVideoMediaHeaderBox(stream);
  else if (kind == FourCC("soun"))
    header = new (std::nothrow) CSoundMediaHeaderBox(stream);
  else if (kind == FourCC("text"))
    header = new (std::nothrow) CTextMediaHeaderBox(stream);
  // Asks for the kind again so that a failed allocation is told apart from a kind that has no
  // header; the latter goes on without one.
  if (kind == FourCC("vide") || kind == FourCC("soun") || kind == FourCC("text")) {
    if (!header) return kMp4ChildFailed;
    AddChild(header);
  }
  return CContainerBox::Prepare(kind, entryType, file);
}

int32_t CMediaBox::Prepare(uint32_t kind, uint32_t entryType, SysFile* file) {
  minf = new (std::nothrow) CMediaInfoBox(stream);
  if (!minf) return kMp4ChildFailed;
  AddChild(minf);
  hdlr = new (std::nothrow) CHandlerBox(stream);
  if (!hdlr) return kMp4ChildFailed;
  // Must be set before any sizing, since the handler box's length depends on it.
  hdlr->handler = kind;
  AddChild(hdlr);
  mdhd = new (std::nothrow) CMediaHeaderBox(stream);
  if (!mdhd) return kMp4ChildFailed;
  AddChild(mdhd);
  // Makes the sample table create its boxes, so the lookups below have to come after it. Whatever
  // code a child gives, the caller sees 773.
  if (CContainerBox::Prepare(kind, entryType, file) != 0) return kMp4ChildFailed;
  stbl = static_cast<CSampleTableBox*>(minf->FindChild(nullptr, FourCC("stbl")));
  if (!stbl) return kMp4MissingBox;
  stsd = static_cast<CSampleDescriptionBox*>(stbl->FindChild(nullptr, FourCC("stsd")));
  stsc = static_cast<CSampleToChunkBox*>(stbl->FindChild(nullptr, FourCC("stsc")));
  stsz = static_cast<CSampleSizeBox*>(stbl->FindChild(nullptr, FourCC("stsz")));
  stco = static_cast<CChunkOffsetBox*>(stbl->FindChild(nullptr, FourCC("stco")));
  stts = static_cast<CTimeToSampleBox*>(stbl->FindChild(nullptr, FourCC("stts")));
  stss = static_cast<CSyncSampleBox*>(stbl->FindChild(nullptr, FourCC("stss")));
  // stss is not required: its pointer may stay null, and users of it must check.
  if (!stsd || !stsc || !stsz || !stco || !stts) return kMp4MissingBox;
  return 0;
}

// The track keeps file, kind and entry type for the sample calls that follow, then builds the
// subtree. The header is added last, so it is written ahead of mdia.
int32_t CTrackBox::Prepare(uint32_t k, uint32_t entry, SysFile* f) {
  file = f;
  kind = k;
  entryType = entry;
  mdia = new (std::nothrow) CMediaBox(stream);
  if (!mdia) return kMp4ChildFailed;
  AddChild(mdia);
  tkhd = new (std::nothrow) CTrackHeaderBox(stream);
  if (!tkhd) return kMp4ChildFailed;
  AddChild(tkhd);
  return CContainerBox::Prepare(k, entry, f);
}

int32_t CTrackBox::GetSize(uint32_t* outSize, SysFile* f, bool final) {
  if (!outSize || !f) return kMp4BadArg;
  // In the final pass a track without samples answers 0, which makes CContainerBox::Write skip it
  // whole. Before that it is counted in full.
  if (final && samples == 0) {
    *outSize = 0;
    return 0;
  }
  return CContainerBox::GetSize(outSize, f, final);
}

int32_t CTrackBox::Write(uint32_t* outSize, SysFile* f) { return CContainerBox::Write(outSize, f); }

}  // namespace mp4
