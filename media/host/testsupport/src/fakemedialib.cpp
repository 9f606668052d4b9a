// The fake media library's entry table.
#include "mediatest/fakemedialib.h"

#include <cstring>

#include "ce/wstr.h"

namespace mediatest {

namespace {
// Serves library calls from maps in memory and logs them for the test to inspect. An entry gets
// from the component pointer to its object through Record::self, and the class's public methods
// then read the same state. Entries from 4 up that are implemented log their number before
// checking arguments, so refused calls appear in Calls() too; the first four and unsupported
// entries leave no trace. Nothing is locked, so calls from several threads need ordering outside.
constexpr int32_t kNotFound = 3;
// Takes the size explicitly, so zero bytes inside wide text or binary values are kept.
std::string bytes_of(const void* data, int32_t size) {
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

struct FakeEntries {
  static FakeMediaLibrary* F(void* o) { return FakeMediaLibrary::Of(o); }
  static int32_t Init(void* o, const void*) { return F(o) ? 0 : 2; }
  // The record and entry table are members of the deleted object, so the component pointer and any
  // pointer from Of are invalid afterwards.
  static int32_t Uninit(void* o) {
    delete F(o);
    return 0;
  }
  static int32_t GetClassId(void*, uint32_t* id) {
    if (!id) return 2;
    *id = kClassMediaLibrary;
    return 0;
  }
  static int32_t GetVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                            int32_t capacity) {
    if (major) *major = 1;
    if (minor) *minor = 5;
    if (build) *build = 0;
    if (text) SysFormatVersion(1, 5, 0, u"07172006", text, capacity);
    return 0;
  }
  static int32_t GetMediaCounts(void* o, uint32_t* counts) {
    F(o)->m_calls.push_back(kMediaLibGetMediaCounts);
    if (!counts) return 2;
    // Copies all kMediaCountWords words, so the caller's array must have room for that many.
    std::memcpy(counts, F(o)->m_counts, sizeof F(o)->m_counts);
    return 0;
  }
  static int32_t SetEventCallback(void* o, MediaLibEventCallback cb, void* user) {
    F(o)->m_calls.push_back(kMediaLibSetEventCallback);
    // Replaces the earlier callback and its user pointer; a null callback is accepted and makes
    // Emit do nothing.
    F(o)->m_callback = cb;
    F(o)->m_user = user;
    return 0;
  }
  static int32_t SetTagCallbacks(void* o, const MediaLibTagCallbacks* callbacks, int32_t) {
    F(o)->m_calls.push_back(kMediaLibSetTagCallbacks);
    if (!callbacks) return 2;
    // The structure is copied, so TagCallbacks points at the fake's copy and not at the caller's.
    F(o)->m_tags = *callbacks;
    F(o)->m_hasTags = true;
    return 0;
  }
  static int32_t AddMediaFile(void* o, const WCHAR* path, int32_t, int32_t* id) {
    F(o)->m_calls.push_back(kMediaLibAddMediaFile);
    if (!path || !id) return 2;
    *id = F(o)->AddRecord(path);
    return 0;
  }
  static int32_t DeleteMedia(void* o, int32_t id) {
    F(o)->m_calls.push_back(kMediaLibDeleteMedia);
    return F(o)->m_records.erase(id) ? 0 : kNotFound;
  }
  static int32_t SetMediaValue(void* o, int32_t id, uint32_t prop, const void* data, int32_t size) {
    F(o)->m_calls.push_back(kMediaLibSetMediaValue);
    if (!data || size < 0) return 2;
    auto it = F(o)->m_records.find(id);
    if (it == F(o)->m_records.end()) return kNotFound;
    // Overwrites an earlier value. Size 0 stores an empty value that still counts as present:
    // GetMediaValue answers 0 with size 0, though Value cannot tell it from an unset one.
    it->second[prop] = bytes_of(data, size);
    return 0;
  }
  static int32_t GetMediaValue(void* o, int32_t id, uint32_t prop, void* buffer, int32_t* size) {
    F(o)->m_calls.push_back(kMediaLibGetMediaValue);
    if (!buffer || !size) return 2;
    auto it = F(o)->m_records.find(id);
    if (it == F(o)->m_records.end() || !it->second.count(prop)) return kNotFound;
    const std::string& v = it->second[prop];
    // On entry *size is the buffer's capacity. An 8-byte value with *size 6 answers 9, leaving the
    // buffer and *size untouched, so the needed length is not reported.
    if (static_cast<int32_t>(v.size()) > *size) return 9;
    std::memcpy(buffer, v.data(), v.size());
    *size = static_cast<int32_t>(v.size());
    return 0;
  }
  static int32_t AddListItem(void* o, int32_t kind, const WCHAR* name, int32_t* value) {
    F(o)->m_calls.push_back(kMediaLibAddListItem);
    if (!name || !*name) return 2;
    // Items and records share this counter: after a record with id 1, the first list item gets id
    // 2. Deleted ids are not handed out again.
    const int32_t id = F(o)->m_nextId++;
    // The name is stored as property 0 with its terminator, so "ab" takes (2 + 1) * 2 = 6 bytes
    // and GetItemValue returns it terminated.
    F(o)->m_items[{kind, id}][0] =
        bytes_of(name, static_cast<int32_t>((ce_wcslen(name) + 1) * sizeof(WCHAR)));
    if (value) *value = id;
    return 0;
  }
  static int32_t DeleteListItem(void* o, int32_t kind, int32_t id) {
    F(o)->m_calls.push_back(kMediaLibDeleteListItem);
    // The kind is part of the key, so a valid id under the wrong kind answers 3 and removes
    // nothing.
    return F(o)->m_items.erase({kind, id}) ? 0 : kNotFound;
  }
  static int32_t SetItemValue(void* o, int32_t kind, int32_t id, uint32_t prop, const void* data,
                              int32_t size) {
    F(o)->m_calls.push_back(kMediaLibSetItemValue);
    if (!data) return 2;
    auto it = F(o)->m_items.find({kind, id});
    if (it == F(o)->m_items.end()) return kNotFound;
    it->second[prop] = bytes_of(data, size);
    return 0;
  }
  static int32_t GetItemValue(void* o, int32_t kind, int32_t id, uint32_t prop, void* buffer,
                              int32_t* size) {
    F(o)->m_calls.push_back(kMediaLibGetItemValue);
    if (!buffer || !size) return 2;
    auto it = F(o)->m_items.find({kind, id});
    if (it == F(o)->m_items.end() || !it->second.count(prop)) return kNotFound;
    const std::string& v = it->second[prop];
    if (static_cast<int32_t>(v.size()) > *size) return 9;
    std::memcpy(buffer, v.data(), v.size());
    *size = static_cast<int32_t>(v.size());
    return 0;
  }
  static int32_t Unsupported(void*) { return kNotFound; }
  // Entry 8: {id, flag, subfolders, 520 wide characters of path}.
  static int32_t AddFolder(void* o, const int32_t* record) {
    F(o)->m_calls.push_back(8);
    if (!record) return 2;
    // Skips the three leading words, 12 bytes, and reads up to the terminator; the id and both
    // flags are dropped.
    F(o)->m_folders.emplace_back(reinterpret_cast<const char16_t*>(record + 3));
    return 0;
  }
  static int32_t FolderCount(void* o, int32_t, int32_t* count) {
    F(o)->m_calls.push_back(10);
    // Reports no folders even after AddFolder; tests see the added ones through AddedFolders.
    if (count) *count = 0;
    return 0;
  }
  // Entry 12: {code, path, new path}.
  static int32_t PathChange(void* o, const int32_t* record) {
    F(o)->m_calls.push_back(12);
    if (!record) return 2;
    const char16_t* path = nullptr;
    // The path pointer follows the 4-byte code at pointer alignment, so it lies at offset 8 on a
    // 64-bit build and 4 on a 32-bit one. memcpy reads it without an aligned pointer access
    // through the int32_t record.
    std::memcpy(&path, reinterpret_cast<const char*>(record) + sizeof(void*), sizeof path);
    // A null path is logged as an empty string, so the event still appears in order.
    F(o)->m_storage.emplace_back(record[0], path ? std::u16string(path) : std::u16string());
    return 0;
  }
};

int32_t FakeMediaLibrary::Create(SysCompMgr* manager, void** component) {
  if (!manager || !component) return 2;
  auto* f = new FakeMediaLibrary;
  // Fills every slot first, so a number without an implementation answers 3 instead of calling
  // through null. The assignments below must come after this loop.
  for (auto& e : f->m_table) e = reinterpret_cast<SysEntry>(&FakeEntries::Unsupported);
  f->m_table[0] = reinterpret_cast<SysEntry>(&FakeEntries::Init);
  f->m_table[1] = reinterpret_cast<SysEntry>(&FakeEntries::Uninit);
  f->m_table[2] = reinterpret_cast<SysEntry>(&FakeEntries::GetClassId);
  f->m_table[3] = reinterpret_cast<SysEntry>(&FakeEntries::GetVersion);
  f->m_table[4] = reinterpret_cast<SysEntry>(&FakeEntries::GetMediaCounts);
  f->m_table[5] = reinterpret_cast<SysEntry>(&FakeEntries::SetEventCallback);
  f->m_table[7] = reinterpret_cast<SysEntry>(&FakeEntries::SetTagCallbacks);
  f->m_table[8] = reinterpret_cast<SysEntry>(&FakeEntries::AddFolder);
  f->m_table[10] = reinterpret_cast<SysEntry>(&FakeEntries::FolderCount);
  f->m_table[12] = reinterpret_cast<SysEntry>(&FakeEntries::PathChange);
  f->m_table[27] = reinterpret_cast<SysEntry>(&FakeEntries::AddMediaFile);
  f->m_table[28] = reinterpret_cast<SysEntry>(&FakeEntries::DeleteMedia);
  f->m_table[29] = reinterpret_cast<SysEntry>(&FakeEntries::SetMediaValue);
  f->m_table[30] = reinterpret_cast<SysEntry>(&FakeEntries::GetMediaValue);
  f->m_table[31] = reinterpret_cast<SysEntry>(&FakeEntries::AddListItem);
  f->m_table[32] = reinterpret_cast<SysEntry>(&FakeEntries::DeleteListItem);
  f->m_table[34] = reinterpret_cast<SysEntry>(&FakeEntries::SetItemValue);
  f->m_table[35] = reinterpret_cast<SysEntry>(&FakeEntries::GetItemValue);
  f->m_record.header.entries = f->m_table;
  f->m_record.header.manager = manager;
  // The caller receives the address of m_record, not of the object; this back pointer is what lets
  // Of find the object again. It is owned through the component until Uninit deletes it.
  f->m_record.self = f;
  *component = &f->m_record;
  return 0;
}

// Valid only for a component made by Create, since the cast is unchecked; null gives null.
FakeMediaLibrary* FakeMediaLibrary::Of(void* component) {
  if (!component) return nullptr;
  return static_cast<Record*>(component)->self;
}

void FakeMediaLibrary::Emit(int32_t argument, const MediaLibEvent& event) const {
  // Runs the callback on the caller's thread and returns after it does.
  if (m_callback) m_callback(argument, &event, m_user);
}

void FakeMediaLibrary::SetCounts(const uint32_t counts[kMediaCountWords]) {
  std::memcpy(m_counts, counts, sizeof m_counts);
}

std::string FakeMediaLibrary::Value(int32_t id, uint32_t property) const {
  auto r = m_records.find(id);
  if (r == m_records.end()) return {};
  auto v = r->second.find(property);
  return v == r->second.end() ? std::string() : v->second;
}

bool FakeMediaLibrary::HasItem(int32_t kind, int32_t id) const {
  return m_items.count({kind, id}) != 0;
}

// Adding a path twice returns the first id and creates nothing. The comparison is on exact bytes,
// so a difference in case makes a new record.
int32_t FakeMediaLibrary::AddRecord(const std::u16string& path) {
  // The terminator is part of the stored value: a 3-character path takes (3 + 1) * 2 = 8 bytes. A
  // path set through SetMediaValue matches here only if it was stored with its terminator too.
  const std::string key = bytes_of(path.c_str(), static_cast<int32_t>((path.size() + 1) * 2));
  for (auto& [id, props] : m_records) {
    auto p = props.find(kMediaPropFilePath);
    if (p != props.end() && p->second == key) return id;
  }
  const int32_t id = m_nextId++;
  m_records[id][kMediaPropFilePath] = key;
  return id;
}

}  // namespace mediatest
