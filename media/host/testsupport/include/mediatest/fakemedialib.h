// A media library component for tests: the entries the host, its client
// and the query sources call, over records kept in memory. Other entries
// answer 3. Register its factory with the manager under class 0x94140040
// (kClassMediaLibrary) as the application registers the real library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/medialib.h"

namespace mediatest {

class FakeMediaLibrary {
 public:
  static int32_t Create(SysCompMgr* manager, void** component);
  // The fake behind a component made by Create.
  static FakeMediaLibrary* Of(void* component);

  // Calls the event callback set through entry 5, as the library's
  // background work does.
  void Emit(int32_t argument, const MediaLibEvent& event) const;
  void SetCounts(const uint32_t counts[kMediaCountWords]);
  // A record's property bytes (empty when unset).
  std::string Value(int32_t id, uint32_t property) const;
  bool HasRecord(int32_t id) const { return m_records.count(id) != 0; }
  // An item of a list kind (entries 31, 32, 34, 35).
  bool HasItem(int32_t kind, int32_t id) const;
  // Entry numbers in the order they were called.
  const std::vector<int32_t>& Calls() const { return m_calls; }
  // The record of a path (as entry 27 adds it); its id.
  int32_t AddRecord(const std::u16string& path);
  // Entry 12's events {code, path} and entry 8's folders, in call order.
  const std::vector<std::pair<int32_t, std::u16string>>& StorageEvents() const { return m_storage; }
  const std::vector<std::u16string>& AddedFolders() const { return m_folders; }
  // The tag callbacks entry 7 was given, null before.
  const MediaLibTagCallbacks* TagCallbacks() const { return m_hasTags ? &m_tags : nullptr; }

 private:
  friend struct FakeEntries;
  struct Record {
    SysComponent header;
    FakeMediaLibrary* self;
  } m_record{};
  SysEntry m_table[kMediaLibEntryCount]{};
  MediaLibEventCallback m_callback = nullptr;
  void* m_user = nullptr;
  MediaLibTagCallbacks m_tags{};
  bool m_hasTags = false;
  uint32_t m_counts[kMediaCountWords] = {};
  int32_t m_nextId = 1;
  std::map<int32_t, std::map<uint32_t, std::string>> m_records;
  std::map<std::pair<int32_t, int32_t>, std::map<uint32_t, std::string>> m_items;
  std::vector<int32_t> m_calls;
  std::vector<std::pair<int32_t, std::u16string>> m_storage;
  std::vector<std::u16string> m_folders;
};

}  // namespace mediatest
