// The Exif metadata component: reading a photo's GPS fields, and the
// rewrite of a photo through "<photo>.dest", which replaces the photo in
// one rename once the copy is whole.
#include "media/exifmeta.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/filebatch.h"
#include "ce/files.h"
#include "exifedit.h"

using exifedit::Bytes;
using exifedit::Layout;

namespace {

// Finds the Exif APP1 segment of a JPEG by walking its markers, then reads date, size and GPS
// values from it or replaces it. An edit has two halves: MakePlan only reads and decides which
// byte range gives way to which segment, then WritePlan streams the result to a second file, or
// ExifRewriteBytes splices it in memory. Rewrite holds the file steps together: plan, copy, close,
// replace. Folder syncs wait for the end of a batch, whose state belongs to the calling thread.
// The component's entries check their object and hand on to the public functions.
constexpr int32_t kCopyBlock = 524288;

// A short read counts as failure, so callers look at the buffer only when all n bytes arrived.
bool ReadAt(SysFile* s, int64_t at, void* buffer, int32_t n) {
  return SysFileSeek(s, 0, at) == 0 && SysFileRead(s, buffer, n) == n;
}

// Walks the markers from SOI: the first segment with the marker (an APP1
// must also read "Exif" 0 0), up to the picture's tables.
int32_t WalkMarkers(SysFile* s, uint8_t wanted, int64_t* position, int64_t* end) {
  uint8_t b[8];
  // Status 1 means unreadable or not well formed; kExifNoSegment means the markers were sound but
  // the wanted one was not among them. MakePlan depends on the difference: it inserts a new
  // segment only in the second case.
  if (!ReadAt(s, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return 1;
  int64_t at = 2;
  for (;;) {
    if (!ReadAt(s, at, b, 2) || b[0] != 0xFF) return 1;
    const uint8_t m = b[1];
    // Steps one byte, not two: in FF FF E1 the second FF is then read again as the start of the
    // pair FF E1.
    if (m == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Segments behind the first of these markers are not found, even if they are Exif.
    if (m == 0xDB || m == 0xDA || m == 0xD9 || m == 0xD8) return kExifNoSegment;
    // These markers stand alone without a length field, so the two bytes after them must not be
    // read as one.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      at += 2;
      continue;
    }
    // Overwrites b, which is why the marker was kept in m.
    if (!ReadAt(s, at + 2, b, 2)) return 1;
    const int64_t length = ce::get_be16(b);
    // The length counts its own two bytes, so a smaller value cannot be right.
    if (length < 2) return 1;
    if (m == wanted) {
      bool match = true;
      if (m == 0xE1) {
        static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
        // 8 is the two length bytes plus the six signature bytes. An APP1 with other content fails
        // the test and the walk goes on behind it.
        match = length >= 8 && ReadAt(s, at + 4, b, 6) && std::memcmp(b, kExif, 6) == 0;
      }
      if (match) {
        *position = at;
        // One past the segment: a marker at 2 with length 16 ends at 20, where the next marker
        // starts.
        if (end) *end = at + 2 + length;
        return 0;
      }
    }
    at += 2 + length;
  }
}

// The buffer starts at the FF of the marker, not at the body, so offsets into it count the marker
// and length bytes too. It holds at most 65537 bytes, as the length field has 16 bits.
int32_t ReadSegment(SysFile* s, int64_t* position, Bytes* seg) {
  int64_t end = 0;
  if (const int32_t st = WalkMarkers(s, 0xE1, position, &end)) return st;
  seg->assign(static_cast<size_t>(end - *position), 0);
  return ReadAt(s, *position, seg->data(), static_cast<int32_t>(seg->size())) ? 0 : 1;
}

// What an operation writes: the file up to `cut`, the segment, the file
// from `resume` on.
struct Plan {
  // While this is false the photo stays as it is, and Rewrite does not even create the copy.
  bool changed = false;
  // Equal values insert the segment without dropping anything; an empty segment with resume beyond
  // cut removes the range between them.
  int64_t cut = 0, resume = 0;
  Bytes seg;
};

// The numbers are also what callers pass to ExifRewriteBytes, which accepts 0 to 3.
enum Operation { kWrite = 0, kRemoveApp1 = 1, kRemoveGpsIfd = 2, kRemoveField = 3 };

// Writes nothing to the stream. A return of 0 with plan->changed still false means there was
// nothing to do, which callers treat as success.
int32_t MakePlan(SysFile* s, int32_t op, const GpsExifRecord* record, int32_t tag, Plan* plan) {
  if (op == kRemoveField && tag != 2 && tag != 4 && tag != 6 && tag != 28) return 3;
  if (op == kWrite) {
    if (!record) return 2;
    int32_t size = 0, n = 0;
    ExifGpsIfdSize(&record->gps, &size, &n);
    // A record with nothing to store ends here as a success, before the photo is read.
    const bool any = record->gps.latitudePresent == 1 || record->gps.longitudePresent == 1 ||
                     record->gps.altitudePresent == 1 || ExifGpsAreaLength(&record->gps) > 0;
    if (!any) return 0;
  }
  int64_t at = 0;
  Bytes seg;
  const int32_t found = ReadSegment(s, &at, &seg);
  if (found == kExifNoSegment) {
    // Removing one field from a photo without Exif is reported, while removing the whole segment
    // or the GPS directory has then already reached its goal and succeeds.
    if (op == kRemoveField) return kExifNoSegment;
    if (op != kWrite) return 0;
    int64_t app0 = 0, app0End = 0;
    const int32_t a = WalkMarkers(s, 0xE0, &app0, &app0End);
    if (a != 0 && a != kExifNoSegment) return a;
    // A new segment goes right behind the first APP0, or at offset 2 behind SOI when there is
    // none. With APP0 at 2 and length 16, both offsets become 20.
    plan->cut = plan->resume = a == 0 ? app0End : 2;
    plan->seg = exifedit::NewSegment(record->gps);
    plan->changed = true;
    return 0;
  }
  if (found) return found;
  plan->cut = at;
  plan->resume = at + static_cast<int64_t>(seg.size());
  // Comes before Parse, so a segment whose content does not parse can still be removed. The plan's
  // segment stays empty.
  if (op == kRemoveApp1) {
    plan->changed = true;
    return 0;
  }
  Layout l;
  if (const int32_t st = exifedit::Parse(seg, &l, true)) return st;
  // The edit works on a copy because the untouched bytes are needed below to tell whether anything
  // changed.
  Bytes edited = seg;
  int32_t st = 0;
  switch (op) {
    case kWrite:
      st = l.gps.at ? exifedit::UpdateGps(edited, record->gps)
                    : exifedit::AddGps(edited, record->gps);
      break;
    case kRemoveGpsIfd:
      if (!l.gps.at) return 0;
      st = exifedit::RemoveGpsIfd(edited);
      break;
    default:
      if (!l.gps.at) return kExifNoSegment;
      st = exifedit::RemoveGpsEntry(edited, static_cast<uint32_t>(tag));
      // Tags 2, 4 and 6 have their reference in the tag just before them, so removing latitude (2)
      // also removes its N or S (1). Tag 28 has no such partner.
      if (!st && tag != 28) st = exifedit::RemoveGpsEntry(edited, static_cast<uint32_t>(tag - 1));
      break;
  }
  if (st) return st;
  // 65535 is the most the 16-bit length can say; the marker's two bytes are not counted in it.
  if (edited.size() > 65535 + 2) return 1;
  // An edit that yields the same bytes is no change, which spares the photo a rewrite.
  plan->changed = edited != seg;
  plan->seg = std::move(edited);
  return 0;
}

// Seeks only in the source; the output continues at its current position. A range of 1000000 bytes
// goes as 524288 and then 475712.
int32_t CopyRange(SysFile* from, SysFile* to, int64_t start, int64_t length) {
  if (length <= 0) return 0;
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kCopyBlock));
  if (!buffer) return kExifNoMemory;
  int32_t st = SysFileSeek(from, 0, start) == 0 ? 0 : 1;
  while (!st && length > 0) {
    const int32_t n = static_cast<int32_t>(length < kCopyBlock ? length : kCopyBlock);
    if (SysFileRead(from, buffer, n) != n || SysFileWrite(to, buffer, n) != n) st = 1;
    length -= n;
  }
  std::free(buffer);
  return st;
}

// The three parts must be written in this order, since each one lands where the previous one
// stopped.
int32_t WritePlan(SysFile* from, SysFile* to, const Plan& plan) {
  const int64_t size = SysFileGetSize(from);
  if (size < plan.resume) return 1;
  if (const int32_t st = CopyRange(from, to, 0, plan.cut)) return st;
  const int32_t n = static_cast<int32_t>(plan.seg.size());
  if (n && SysFileWrite(to, plan.seg.data(), n) != n) return 1;
  return CopyRange(from, to, plan.resume, size - plan.resume);
}

// "<photo>.dest" of a rewrite that a kill or a power cut ended before its
// rename is removed when the photo is next opened here. The rename is one
// step, so beside a photo that exists the copy is never the only one.
void DropLeftCopy(const WCHAR* path) {
  const size_t length = SysWcsLen(path);
  // Room for the five characters of ".dest" and the closing zero.
  WCHAR* dest = static_cast<WCHAR*>(std::malloc((length + 6) * sizeof(WCHAR)));
  if (!dest) return;
  SysWcsCopy(dest, path);
  SysWcsCat(dest, u".dest");
  // When the photo itself is missing, the copy is left alone, as it may be all that remains.
  if (SysFileExists(dest) == 1 && SysFileExists(path) == 1) SysFileDelete(dest);
  std::free(dest);
}

// The calling thread's batch: its depth and the folders whose syncs wait
// for its end (one photo of each).
struct Batch {
  int32_t depth = 0;
  std::vector<std::u16string> folders;
};
// Being per thread, a batch does not hold back the syncs of other threads, and it must be ended on
// the thread that began it.
thread_local Batch t_batch;

// Cuts at the last separator of either kind: "a/b.jpg" gives "a", and a bare name gives an empty
// string. Folders are later compared as text, so two spellings of one folder count as two.
std::u16string FolderOf(const WCHAR* path) {
  std::u16string p(path);
  const size_t cut = p.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : p.substr(0, cut);
}

// Replaces the photo by its copy; in a batch the folder's sync waits.
bool Replace(const WCHAR* path, const WCHAR* dest) {
  if (t_batch.depth == 0) return DeleteAndRenameFile(path, dest);
  if (!ce::replace_file_unsynced(path, dest)) return false;
  const std::u16string folder = FolderOf(path);
  for (const std::u16string& f : t_batch.folders)
    if (FolderOf(f.c_str()) == folder) return true;
  // Keeps the photo's whole path, because that is what ce::sync_folder_of is given at the end of
  // the batch.
  t_batch.folders.emplace_back(path);
  return true;
}

// Both files are closed before the rename, and after the output was opened each failure path
// deletes the copy, so an error leaves the photo in place with no copy of this run beside it.
int32_t Rewrite(const WCHAR* path, int32_t op, const GpsExifRecord* record, int32_t tag) {
  if (!path || !*path) return 2;
  DropLeftCopy(path);
  const size_t length = SysWcsLen(path);
  WCHAR* dest = static_cast<WCHAR*>(std::malloc((length + 6) * sizeof(WCHAR)));
  if (!dest) return kExifNoMemory;
  SysWcsCopy(dest, path);
  SysWcsCat(dest, u".dest");
  SysFile* photo = SysFileOpen(path, 1);
  if (!photo) {
    std::free(dest);
    return kExifCannotOpen;
  }
  Plan plan;
  int32_t st = MakePlan(photo, op, record, tag, &plan);
  if (st || !plan.changed) {
    SysFileClose(photo);
    std::free(dest);
    return st;
  }
  SysFile* out = SysFileOpen(dest, 2);
  if (!out) {
    SysFileClose(photo);
    SysFileDelete(dest);
    std::free(dest);
    return kExifCannotOpen;
  }
  st = WritePlan(photo, out, plan);
  // The close stands first in the condition so that it runs even after an error. Its own failure
  // counts too, since a copy that did not close properly must not replace the photo.
  if (!SysFileClose(out) && !st) st = 1;
  SysFileClose(photo);
  // The photo is replaced in one step, or not at all.
  if (!st && !Replace(path, dest)) st = 1;
  if (st) SysFileDelete(dest);
  std::free(dest);
  return st;
}

// ---- reading ------------------------------------------------------------------

char* ReadText(const Bytes& seg, const exifedit::Entry& e, bool be) {
  (void)be;
  // Up to four bytes sit in the entry's value field, 8 bytes into the entry; longer text lies at
  // an offset counted from the TIFF header. The result has one byte more than the count, so it
  // ends in a zero even if the file's text does not.
  const int64_t n = e.count;
  const int64_t at = n <= 4 ? e.at + 8 : exifedit::kTiff + e.value;
  if (n <= 0 || at + n > static_cast<int64_t>(seg.size())) return nullptr;
  char* text = static_cast<char*>(SysMemAlloc(nullptr, static_cast<size_t>(n) + 1));
  if (!text) return nullptr;
  std::memcpy(text, &seg[at], static_cast<size_t>(n));
  text[n] = 0;
  return text;
}

// The area text: the value after its character code when another tool
// wrote one, UTF-16 narrowed to 8 bits ('?' beyond), cut at its zero.
char* ReadAreaText(const Bytes& seg, const exifedit::Entry& e, bool be) {
  char* raw = ReadText(seg, e, be);
  if (!raw) return nullptr;
  int32_t unicode = 0;
  const int64_t n = e.count;
  const int64_t skip = ExifAreaCodeLength(reinterpret_cast<const uint8_t*>(raw), n, &unicode);
  if (unicode) {
    int64_t w = 0;
    // Narrowing in place works because one byte is written for every two read, so w never
    // overtakes i. A single odd byte at the end is ignored.
    for (int64_t i = skip; i + 1 < n; i += 2) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(raw) + i;
      const uint32_t u = be ? ce::get_be16(p) : ce::get_le16(p);
      if (u == 0) break;
      raw[w++] = u < 0x100 ? static_cast<char>(u) : '?';
    }
    raw[w] = 0;
  } else if (skip) {
    // The extra byte moves the closing zero along: 12 bytes with a code of 8 move 5, four of text
    // and the zero.
    std::memmove(raw, raw + skip, static_cast<size_t>(n - skip) + 1);
  }
  return raw;
}

// Rationals of an entry: quotients of the first `n`; false when the data
// lies outside the segment, the shape is not RATIONAL or a denominator is 0.
bool ReadRationals(const Bytes& seg, const exifedit::Entry& e, bool be, int32_t n,
                   const bool* isSigned, int32_t* out) {
  // Types 5 and 10 are the unsigned and the signed rational, each 8 bytes: numerator, then
  // denominator.
  if ((e.type != 5 && e.type != 10) || e.count < static_cast<uint32_t>(n)) return false;
  const int64_t at = exifedit::kTiff + e.value;
  if (at + 8 * n > static_cast<int64_t>(seg.size())) return false;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t num = exifedit::Get32(seg, at + 8 * i, be);
    const uint32_t den = exifedit::Get32(seg, at + 8 * i + 4, be);
    // Earlier elements of out may already be set at this point, so callers use the values only
    // when the result is true.
    if (den == 0) return false;
    // Quotients lose their fraction: 1234/100 gives 12. The signed case divides in 64 bits because
    // the lowest 32-bit number divided by -1 would overflow.
    out[i] = isSigned[i] ? static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(num)) /
                                                static_cast<int64_t>(static_cast<int32_t>(den)))
                         : static_cast<int32_t>(num / den);
  }
  return true;
}

// In a big-endian file a SHORT of 640 is stored as 02 80 00 00; read as 32 bits it would be far
// too large.
uint32_t ReadNumber(const Bytes& seg, const exifedit::Entry& e, bool be) {
  // A SHORT sits in the first two bytes of the value field.
  return e.type == 3 ? exifedit::Get16(seg, e.at + 8, be) : e.value;
}

// Overwrites text pointers without freeing them, so a record that owns text must be released
// before it is used again. The -1 tells a missing altitude reference from 0, which the reader
// accepts as a valid one.
void ClearRecord(GpsExifRecord* r) {
  std::memset(r, 0, sizeof(*r));
  r->gps.altitudeRef = -1;
}

// ---- the component ------------------------------------------------------------

struct ExifComponent {
  const SysEntry* entries;
  SysCompMgr* manager;
  // Kept from creation because EntryClose must return the object to the pool it came from.
  SysPool pool;
};

// Fills the first slot of the table and answers 2 whatever it is given.
int32_t EntryFirst(void*, ...) { return 2; }
int32_t EntryClose(void* o) {
  if (!o) return 2;
  auto* c = static_cast<ExifComponent*>(o);
  SysMemFree(c->pool, c);
  return 0;
}
int32_t EntryClassId(void* o, uint32_t* id) {
  if (!o || !id) return 2;
  *id = kClassExifMeta;
  return 0;
}
int32_t EntryVersion(void* o, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                     int32_t capacity) {
  // Each output may be left out by passing null; the text also needs a positive capacity.
  if (!o) return 2;
  if (major) *major = 1;
  if (minor) *minor = 5;
  if (build) *build = 0;
  if (text && capacity > 0) return SysFormatVersion(1, 5, 0, u"03262007", text, capacity);
  return 0;
}
int32_t EntryReadStream(void* o, SysFile* s, GpsExifRecord* r) {
  return o ? ExifReadGpsFromStream(s, r) : 2;
}
int32_t EntryReadFile(void* o, const WCHAR* p, GpsExifRecord* r) {
  return o ? ExifReadGpsFromFile(p, r) : 2;
}
int32_t EntryRelease(void* o, GpsExifRecord* r) { return o ? ExifReleaseGpsInfo(r) : 2; }
int32_t EntryWrite(void* o, const WCHAR* p, const GpsExifRecord* r) {
  return o ? ExifWriteGps(p, r) : 2;
}
int32_t EntryRemoveApp1(void* o, const WCHAR* p) { return o ? ExifRemoveApp1(p) : 2; }
int32_t EntryRemoveGps(void* o, const WCHAR* p) { return o ? ExifRemoveGpsIfd(p) : 2; }
int32_t EntryRemoveField(void* o, const WCHAR* p, int32_t tag) {
  return o ? ExifRemoveGpsField(p, tag) : 2;
}

// Callers reach these functions by position. The casts hide the signatures from the compiler, so a
// changed order or parameter list would build without complaint and break the calls.
const SysEntry kEntries[] = {
    reinterpret_cast<SysEntry>(&EntryFirst),      reinterpret_cast<SysEntry>(&EntryClose),
    reinterpret_cast<SysEntry>(&EntryClassId),    reinterpret_cast<SysEntry>(&EntryVersion),
    reinterpret_cast<SysEntry>(&EntryReadStream), reinterpret_cast<SysEntry>(&EntryReadFile),
    reinterpret_cast<SysEntry>(&EntryRelease),    reinterpret_cast<SysEntry>(&EntryWrite),
    reinterpret_cast<SysEntry>(&EntryRemoveApp1), reinterpret_cast<SysEntry>(&EntryRemoveGps),
    reinterpret_cast<SysEntry>(&EntryRemoveField)};

// *object is set only on success; a failed allocation returns 4.
int32_t Factory(SysCompMgr* manager, void** object) {
  if (!manager || !object) return 2;
  const SysPool pool = SysCompMgrPool(manager);
  auto* c = static_cast<ExifComponent*>(SysMemAlloc(pool, sizeof(ExifComponent)));
  if (!c) return 4;
  c->entries = kEntries;
  c->manager = manager;
  c->pool = pool;
  *object = c;
  return 0;
}

}  // namespace

void GpsExifFromDegrees(double latitude, double longitude, double altitude, GpsExifRecord* record) {
  if (!record) return;
  ClearRecord(record);
  auto split = [](double angle, int32_t* d, int32_t* m, int32_t* s, int32_t* ref, char plus,
                  char minus) {
    // Angles are cut to whole seconds and the sign is taken after that: -33.5 gives -120600 and
    // 'S', while an angle of less than one second below zero counts as plus.
    const int32_t seconds = static_cast<int32_t>(angle * 3600);
    *ref = seconds < 0 ? minus : plus;
    // For 120600 the degrees are 33, the minutes 2010 - 1980 = 30 and the seconds 0.
    const int32_t a = seconds < 0 ? -seconds : seconds;
    *d = a / 3600;
    *m = a / 60 - *d * 60;
    *s = a % 60;
  };
  ExifGpsInfo& g = record->gps;
  g.latitudePresent = g.longitudePresent = g.altitudePresent = 1;
  split(latitude, &g.latitudeDegrees, &g.latitudeMinutes, &g.latitudeSeconds, &g.latitudeRef, 'N',
        'S');
  split(longitude, &g.longitudeDegrees, &g.longitudeMinutes, &g.longitudeSeconds, &g.longitudeRef,
        'E', 'W');
  g.altitude = static_cast<int32_t>(altitude);
}

int32_t ExifFindSegment(SysFile* stream, int64_t* position) {
  if (!position) return 2;
  if (!stream) return 1;
  return WalkMarkers(stream, 0xE1, position, nullptr);
}

// Date and picture size are filled before the GPS directory is looked for, so they can be valid
// even when the result is kExifNoSegment. The record is cleared before anything can fail on the
// stream.
int32_t ExifReadGpsFromStream(SysFile* stream, GpsExifRecord* record) {
  if (!record) return 2;
  ClearRecord(record);
  if (!stream) return 2;
  int64_t at = 0;
  Bytes seg;
  if (const int32_t st = ReadSegment(stream, &at, &seg)) return st;
  Layout l;
  if (const int32_t st = exifedit::Parse(seg, &l, false)) return st;
  const bool be = l.be;
  for (const exifedit::Entry& e : l.exif.entries) {
    // The first date wins; a second would replace a pointer to allocated text.
    if (e.tag == 36867 && !record->datePresent) {
      record->dateText = ReadText(seg, e, be);
      record->datePresent = record->dateText != nullptr;
    } else if (e.tag == 40962) {
      record->widthPresent = 1, record->width = static_cast<int32_t>(ReadNumber(seg, e, be));
    } else if (e.tag == 40963) {
      record->heightPresent = 1, record->height = static_cast<int32_t>(ReadNumber(seg, e, be));
    }
  }
  if (!exifedit::Find(l.ifd0, exifedit::kTagGpsIfd)) return kExifNoSegment;
  ExifGpsInfo& g = record->gps;
  static const bool kDms[3] = {false, false, true};
  static const bool kSigned[1] = {true};
  for (const exifedit::Entry& e : l.gps.entries) {
    // References are taken as the first byte of the value field, which is the same in both byte
    // orders.
    const uint8_t first = seg[e.at + 8];
    int32_t v[3] = {};
    switch (e.tag) {
      case 1: g.latitudeRef = first; break;
      case 3: g.longitudeRef = first; break;
      case 5: g.altitudeRef = first; break;
      case 2:
        if (ReadRationals(seg, e, be, 3, kDms, v))
          g.latitudePresent = 1, g.latitudeDegrees = v[0], g.latitudeMinutes = v[1],
          g.latitudeSeconds = v[2];
        break;
      case 4:
        if (ReadRationals(seg, e, be, 3, kDms, v))
          g.longitudePresent = 1, g.longitudeDegrees = v[0], g.longitudeMinutes = v[1],
          g.longitudeSeconds = v[2];
        break;
      case 6:
        if (ReadRationals(seg, e, be, 1, kSigned, v)) g.altitudePresent = 1, g.altitude = v[0];
        break;
      case 28:
        // The check keeps a repeated entry from overwriting, and so losing, the text already
        // allocated.
        if (!g.areaPresent) {
          g.areaText = ReadAreaText(seg, e, be);
          g.areaPresent = g.areaText != nullptr;
        }
        break;
      default: break;
    }
  }
  // Checked after the loop because the reference may come before or after its value. A coordinate
  // without a valid hemisphere is reported as absent.
  if (g.latitudeRef != 'N' && g.latitudeRef != 'S') g.latitudePresent = 0;
  if (g.longitudeRef != 'E' && g.longitudeRef != 'W') g.longitudePresent = 0;
  // Reference 1 turns the altitude negative and 0 keeps it; any other value, also the -1 of a
  // missing entry, withdraws it.
  if (g.altitudePresent) {
    if (g.altitudeRef == 1)
      g.altitude = -g.altitude;
    else if (g.altitudeRef != 0)
      g.altitudePresent = 0;
  }
  return 0;
}

int32_t ExifReadGpsFromFile(const WCHAR* path, GpsExifRecord* record) {
  if (!path || !record) return 2;
  if (*path) DropLeftCopy(path);
  SysFile* s = SysFileOpen(path, 1);
  if (!s) {
    // The caller gets an empty record here too, not the values of an earlier photo.
    ClearRecord(record);
    return kExifCannotOpen;
  }
  const int32_t st = ExifReadGpsFromStream(s, record);
  SysFileClose(s);
  return st;
}

int32_t ExifReleaseGpsInfo(GpsExifRecord* record) {
  if (!record) return 2;
  SysMemFree(nullptr, const_cast<char*>(record->gps.areaText));
  // The record must not go on pointing at freed memory.
  record->gps.areaText = nullptr;
  record->gps.areaPresent = 0;
  return 0;
}

int32_t ExifWriteGps(const WCHAR* path, const GpsExifRecord* record) {
  if (!record || !path) return 2;
  if (*path) DropLeftCopy(path);
  const ExifGpsInfo& g = record->gps;
  // The same test as in MakePlan, made early so that an empty record succeeds without the photo
  // being opened.
  if (g.latitudePresent != 1 && g.longitudePresent != 1 && g.altitudePresent != 1 &&
      ExifGpsAreaLength(&g) == 0)
    return 0;
  return Rewrite(path, kWrite, record, 0);
}
void ExifBeginBatch() { ++t_batch.depth; }

// Batches nest: only the end that brings the depth to 0 syncs. An end without a begin returns 2.
int32_t ExifEndBatch() {
  if (t_batch.depth == 0) return 2;
  if (--t_batch.depth > 0) return 0;
  int32_t st = 0;
  // A failed sync does not stop the loop, so the remaining folders still get theirs; the list is
  // emptied either way.
  for (const std::u16string& photo : t_batch.folders)
    if (!ce::sync_folder_of(photo.c_str())) st = 1;
  t_batch.folders.clear();
  return st;
}

int32_t ExifRemoveApp1(const WCHAR* path) { return Rewrite(path, kRemoveApp1, nullptr, 0); }
int32_t ExifRemoveGpsIfd(const WCHAR* path) { return Rewrite(path, kRemoveGpsIfd, nullptr, 0); }
int32_t ExifRemoveGpsField(const WCHAR* path, int32_t tag) {
  // Refuses the tag before Rewrite touches the disk.
  if (tag != 2 && tag != 4 && tag != 6 && tag != 28) return 3;
  return Rewrite(path, kRemoveField, nullptr, tag);
}

// The counterpart of Rewrite for a photo in memory. On success *out is a new block the caller
// releases with std::free.
int32_t ExifRewriteBytes(const uint8_t* photo, int32_t size, int32_t operation,
                         const GpsExifRecord* record, int32_t tag, uint8_t** out,
                         int32_t* outSize) {
  if (!photo || size < 0 || !out || !outSize || operation < 0 || operation > 3) return 2;
  Bytes in(photo, photo + size);
  // data() of an empty vector may be null, so an empty photo is opened on this byte with size 0.
  uint8_t empty = 0;
  SysFile* s = SysMemFileOpen(in.empty() ? &empty : in.data(), size);
  if (!s) return kExifNoMemory;
  Plan plan;
  const int32_t st = MakePlan(s, operation, record, tag, &plan);
  SysFileClose(s);
  if (st) return st;
  Bytes result;
  if (plan.changed) {
    // The offsets become iterators below, so they must lie within the input.
    if (plan.resume > size) return 1;
    result.assign(in.begin(), in.begin() + plan.cut);
    result.insert(result.end(), plan.seg.begin(), plan.seg.end());
    result.insert(result.end(), in.begin() + plan.resume, in.end());
  } else {
    // An unchanged photo is still handed out as a full copy, so callers treat both outcomes alike.
    result = in;
  }
  *out = static_cast<uint8_t*>(std::malloc(result.size() ? result.size() : 1));
  if (!*out) return kExifNoMemory;
  if (!result.empty()) std::memcpy(*out, result.data(), result.size());
  *outSize = static_cast<int32_t>(result.size());
  return 0;
}

int32_t ExifRegisterComponent(SysCompMgr* manager) {
  if (!manager) return 2;
  return SysCompMgrRegister(manager, kClassExifMeta, 0, 0, 0, &Factory);
}
