// The view library's media list: the kit's CMediaQueryList with marks,
// the current item, item texts and names, deletion and renaming, and a
// way to hold back change notifications while a screen changes the
// library itself. Where an operation takes `isId`, its first argument is a
// media record id, else a position in the list.
#pragma once

#include <cstdint>

#include "media/uichecklist.h"

// Entries of the media library's result handles.
constexpr int32_t kMediaLibResultFindIndex = 18;
constexpr int32_t kMediaLibResultSetSelected = 19;
constexpr int32_t kMediaLibResultGetSelected = 20;
constexpr int32_t kMediaLibResultSelectedCount = 21;
constexpr int32_t kMediaLibResultSelectedList = 22;
constexpr int32_t kMediaLibResultSetCurrent = 23;
constexpr int32_t kMediaLibResultGetCurrent = 24;
constexpr int32_t kItemRecordTextOffset = 4;  // bytes: the text after the id
constexpr uint32_t kPropDisplayName = 0xDC44;
constexpr uint32_t kPropDateText = 0xDC09;

class PvMediaQueryList : public CMediaQueryList {
 public:
  PvMediaQueryList(CMediaLibClient* client, CMediaQuerySource* source)
      : CMediaQueryList(client, source), m_client(client) {}

  // While disabled, a library change only sets the pending flag.
  void OnChange(CMediaLibClient* client, intptr_t result, int32_t reason) override;

  int32_t GetIndexOfId(int32_t id);
  // 1 with the item's text when it is shorter than `size`; else 0 and the
  // buffer untouched.
  int32_t GetItemText(int32_t value, int32_t isId, WCHAR* buffer, int32_t size);
  int32_t GetItemName(int32_t value, int32_t isId, WCHAR* buffer, int32_t size);
  int32_t GetMark(int32_t value, int32_t isId);
  int32_t SetMark(int32_t value, int32_t isId, int32_t on);
  void SetAllMarks(int32_t on);
  int32_t GetMarkCount();
  // n > 0 with *out holding n indexes (SysMemFree it); nothing allocated
  // otherwise.
  int32_t GetMarkedIndexes(int32_t** out);
  int32_t GetCurrent();
  // The source's result; the same record stays current.
  int32_t DeleteItem(int32_t value, int32_t isId);
  int32_t SetItemFileName(int32_t value, int32_t isId, const WCHAR* name);
  void Enable(int32_t on);
  void RefreshAll();
  int32_t Pending() const { return m_pending; }
  int32_t Enabled() const { return m_enabled; }

 private:
  void* Lib() const { return m_client ? m_client->Library() : nullptr; }
  int32_t IndexOf(int32_t value, int32_t isId) { return isId ? GetIndexOfId(value) : value; }
  CMediaLibClient* m_client;
  int32_t m_pending = 0;
  int32_t m_enabled = 1;
};

// Date groups (query type 9) of a type mask: depth 1 years, 2 months,
// 3 days. The record is built on the first open and kept.
class PhotoDateQuerySource : public CMediaQuerySource {
 public:
  PhotoDateQuerySource(void* parent, int32_t depth, int32_t typeMask, int32_t fromYear,
                       int32_t toYear, int32_t fromMonth, int32_t toMonth, int32_t fromDay,
                       int32_t toDay);
  ~PhotoDateQuerySource() override;
  const uint32_t* BuildQuery() override;
  // 1 on success; 0 without library or before the record was built.
  int32_t GetValue(void* library, int32_t id, uint32_t property, void* buffer,
                   int32_t size) override;
  int32_t SetValue(void* library, int32_t id, uint32_t property, const void* value,
                   int32_t size) override;
  int32_t AddItem(void*, const WCHAR*, int32_t*) override { return 0; }
  int32_t RemoveItem(void* library, int32_t id) override;
  int32_t SetFile(void*, const WCHAR*, int32_t) override { return 0; }
  int32_t FromYear() const { return m_from[0]; }
  int32_t FromMonth() const { return m_from[1]; }

 private:
  int32_t m_depth, m_typeMask, m_from[3], m_to[3];
  void* m_spec = nullptr;
};

// Media records (query type 1 by default) of a type mask, with a date
// range and a sort code; values are read with the record entries.
class MediaRecordQuerySource : public CMediaQuerySource {
 public:
  MediaRecordQuerySource(void* parent, int32_t typeMask, int32_t queryType, int32_t extra,
                         const int32_t from[3], const int32_t to[3], int32_t sortCode);
  ~MediaRecordQuerySource() override;
  const uint32_t* BuildQuery() override;
  int32_t GetValue(void* library, int32_t id, uint32_t property, void* buffer,
                   int32_t size) override;
  int32_t SetValue(void*, int32_t, uint32_t, const void*, int32_t) override { return 0; }
  int32_t AddItem(void*, const WCHAR*, int32_t*) override { return 0; }
  int32_t RemoveItem(void* library, int32_t id) override;
  // Path (0xDC07) and, when that was stored, the name without folder and
  // extension (0xDC44). 1 whenever a name and an id above 0 were given.
  int32_t SetFile(void* library, const WCHAR* name, int32_t id) override;
  // The order of the next run (1 name, 2 newest first, 5 distance).
  void SetSortCode(int32_t code);
  int32_t SortCode() const;

 private:
  void* m_spec = nullptr;
};
