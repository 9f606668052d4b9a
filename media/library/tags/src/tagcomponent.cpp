// The tag reader component: its entry table, the choice of reader by file
// extension and the result records. Files are opened read-only through the
// media stream layer and closed on every path.
#include <cstring>
#include <string>

#include "tagio.h"

using namespace tags;

namespace {

constexpr int32_t kVersionMajor = 1;
constexpr int32_t kVersionMinor = 5;
constexpr int32_t kVersionBuild = 0;
// Eight characters after the six of "1.5.0." make a version text of 14 units, so a caller needs a
// capacity of 15 to get all of it.
constexpr char16_t kBuildDate[] = u"03262007";

int32_t Init(void* component) { return component ? kTagOk : kTagBadArg; }

// Gives the object back to the pool that Create took it from. The pool handle is stored in the
// object itself, so it is read before the memory goes.
int32_t Release(void* component) {
  if (!component) return kTagBadArg;
  auto* self = static_cast<TagReaderComponent*>(component);
  SysMemFree(self->pool, self);
  return kTagOk;
}

int32_t GetClassId(void* component, uint32_t* id) {
  if (!component || !id) return kTagBadArg;
  *id = kClassTagReader;
  return kTagOk;
}

// Each output is optional: a null pointer, or a capacity of 0 or less, skips that output and the
// status stays kTagOk.
int32_t GetVersion(void* component, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                   int32_t capacity) {
  if (!component) return kTagBadArg;
  if (major) *major = kVersionMajor;
  if (minor) *minor = kVersionMinor;
  if (build) *build = kVersionBuild;
  if (text && capacity > 0) {
    // "1.5.0.03262007", cut to the capacity.
    std::u16string full = u"1.5.0.";
    full += kBuildDate;
    // One unit is kept for the terminator. Capacity 6 copies five units and gives "1.5.0". The
    // capacity > 0 test above keeps capacity - 1 from going negative and turning into a huge
    // size_t.
    const size_t n = full.size() < static_cast<size_t>(capacity - 1)
                         ? full.size()
                         : static_cast<size_t>(capacity - 1);
    std::memcpy(text, full.data(), n * sizeof(WCHAR));
    text[n] = 0;
  }
  return kTagOk;
}

// The record is handed out before the file is opened, so the caller owns one even when the answer
// is kTagCannotOpen or kTagBadType, and has to pass it to FreeTags. Only kTagBadArg and
// kTagNoMemory leave *info untouched.
int32_t ReadFileTags(void* component, const WCHAR* path, MediaTagInfo** info, int32_t) {
  if (!component || !path || !info) return kTagBadArg;
  MediaTagInfo* record = MediaTagInfoCreate();
  if (!record) return kTagNoMemory;
  *info = record;
  SysFile* stream = SysFileOpen(path, 1);
  if (!stream) return kTagCannotOpen;
  // The type is judged after the open, so a missing file answers kTagCannotOpen whatever its
  // extension. The status is held in a variable so that the stream is closed for known and unknown
  // types alike.
  const int32_t type = TagFileTypeFromPath(path);
  const int32_t status = type < 0 ? kTagBadType : TagReadStream(stream, type, record);
  SysFileClose(stream);
  return status;
}

// The caller names the type, since a stream has no path to take it from, and keeps the stream: it
// is not closed here. As in ReadFileTags, a failed read still leaves a record to free.
int32_t ReadStreamTags(void* component, SysFile* stream, int32_t type, MediaTagInfo** info,
                       int32_t) {
  if (!component || !stream || !info) return kTagBadArg;
  MediaTagInfo* record = MediaTagInfoCreate();
  if (!record) return kTagNoMemory;
  *info = record;
  return TagReadStream(stream, type, record);
}

int32_t FreeTags(void* component, MediaTagInfo* info) {
  if (!component || !info) return kTagBadArg;
  MediaTagInfoFree(info);
  return kTagOk;
}

int32_t ReadCoverPicture(void* component, const WCHAR* path, int32_t* format, int32_t* size,
                         uint8_t** buffer) {
  if (!component || !path) return kTagBadArg;
  // Missing outputs have their own status, told apart from a missing component or path.
  if (!format || !size || !buffer) return kTagNullOutput;
  *buffer = nullptr;
  SysFile* stream = SysFileOpen(path, 1);
  if (!stream) return kTagCannotOpen;
  int32_t status;
  // The grouping differs from TagReadStream: AAC shares the MP3 reader here, while 3G2, MID and
  // OGG, like an unknown extension (-1), end in kTagBadType.
  switch (TagFileTypeFromPath(path)) {
    case kTagMp3:
    case kTagAac: status = Mp3ReadCoverPicture(stream, format, size, buffer); break;
    case kTagWma:
    case kTagAsx:
    case kTagAsf: status = AsfReadCoverPicture(stream, format, size, buffer); break;
    case kTagMp4:
    case kTagM4a:
    case kTagM4b:
    case kTagM4p: status = Mp4ReadCoverPicture(stream, format, size, buffer); break;
    case kTagWav: status = WavReadCoverPicture(stream, format, size, buffer); break;
    default: status = kTagBadType; break;
  }
  SysFileClose(stream);
  return status;
}

// A null buffer is accepted because HeapFree skips it, so a caller may pass on the null that a
// failed ReadCoverPicture left.
int32_t FreeCoverPicture(void* component, uint8_t* buffer) {
  if (!component) return kTagBadArg;
  HeapFree(buffer);
  return kTagOk;
}

void FreeText(TagText* t) {
  HeapFree(t->data);
  t->data = nullptr;
  t->length = 0;
}

}  // namespace

int32_t TagReaderComponent::Create(SysCompMgr* manager, void** component) {
  if (!manager || !component) return kTagBadArg;
  SysPool pool = SysCompMgrPool(manager);
  auto* self = static_cast<TagReaderComponent*>(SysMemAlloc(pool, sizeof(TagReaderComponent)));
  if (!self) return kTagNoMemoryFactory;
  // The pool gives raw memory and no constructor runs, so this is what gives the fields not set
  // below a defined value.
  std::memset(self, 0, sizeof *self);
  self->manager = manager;
  self->pool = pool;
  // The index is the contract: callers fetch an entry by its number and cast it back to the real
  // signature, so entries must not be reordered.
  self->table[0] = reinterpret_cast<SysEntry>(&Init);
  self->table[1] = reinterpret_cast<SysEntry>(&Release);
  self->table[2] = reinterpret_cast<SysEntry>(&GetClassId);
  self->table[3] = reinterpret_cast<SysEntry>(&GetVersion);
  self->table[4] = reinterpret_cast<SysEntry>(&ReadFileTags);
  self->table[5] = reinterpret_cast<SysEntry>(&ReadStreamTags);
  self->table[6] = reinterpret_cast<SysEntry>(&FreeTags);
  self->table[7] = reinterpret_cast<SysEntry>(&ReadCoverPicture);
  self->table[8] = reinterpret_cast<SysEntry>(&FreeCoverPicture);
  // This points into the object itself, so a bytewise copy would still refer to the first object's
  // table.
  self->entries = self->table;
  *component = self;
  return kTagOk;
}

// Zeroing matters to MediaTagInfoFree, which follows the text pointers and the comment chain: a
// record that no reader has filled holds only nulls and can be freed at once.
MediaTagInfo* MediaTagInfoCreate() {
  auto* info = reinterpret_cast<MediaTagInfo*>(HeapAlloc(sizeof(MediaTagInfo)));
  if (!info) return nullptr;
  std::memset(info, 0, sizeof *info);
  info->tagMajor = 2;
  info->tagMinor = 4;
  std::memcpy(info->comment.language, "eng", 4);
  return info;
}

// The first comment is embedded in the record and only the later ones are heap nodes, so its text
// is freed by itself and the loop starts at comment.next.
void MediaTagInfoFree(MediaTagInfo* info) {
  if (!info) return;
  for (TagText* t : {&info->album, &info->artist, &info->genre, &info->title, &info->copyright,
                     &info->composer, &info->urlDescription, &info->coverUrl})
    FreeText(t);
  FreeText(&info->comment.text);
  TagComment* node = info->comment.next;
  while (node) {
    // The link is saved first, because the node holding it is freed below.
    TagComment* next = node->next;
    HeapFree(node->text.data);
    HeapFree(node);
    node = next;
  }
  HeapFree(info);
}

// The answer is the index in kExtensions, and TagReadStream switches on it as a kTag constant, so
// the table order and those constants must agree. The last dot decides: "a.mp3.txt" is looked up
// as ".TXT" and gives -1.
int32_t TagFileTypeFromPath(const WCHAR* path) {
  if (!path) return -1;
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == '.') dot = p;
  if (!dot) return -1;
  static const char* const kExtensions[13] = {".MP3", ".AAC", ".WMA", ".MP4", ".M4A",
                                              ".M4B", ".M4P", ".ASX", ".WAV", ".ASF",
                                              ".MID", ".OGG", ".3G2"};
  char narrow[8] = {};
  size_t n = 0;
  for (const WCHAR* p = dot; *p; ++p, ++n) {
    // At most seven characters are stored in the eight zeroed bytes, so the last one stays 0 and
    // ends the string for strcmp.
    if (n >= 7) return -1;
    char c = static_cast<char>(*p & 0xFF);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    narrow[n] = c;
  }
  for (int32_t i = 0; i < 13; ++i)
    if (std::strcmp(narrow, kExtensions[i]) == 0) return i;
  return -1;
}

int32_t TagReadStream(SysFile* stream, int32_t type, MediaTagInfo* info) {
  switch (type) {
    case kTagMp3: return Mp3ReadTags(stream, info);
    case kTagAac: return AacReadTags(stream, info);
    case kTagWma:
    case kTagAsx:
    case kTagAsf: return AsfReadTags(stream, info);
    case kTagMp4:
    case kTagM4a:
    case kTagM4b:
    case kTagM4p:
    case kTag3g2: return Mp4ReadTags(stream, info);
    case kTagWav: return WavReadTags(stream, info);
    case kTagMid: return MidiReadTags(stream, info);
    case kTagOgg: return OggReadTags(stream, info);
    default: return kTagBadType;
  }
}
