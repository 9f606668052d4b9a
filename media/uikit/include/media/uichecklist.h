// SimpleCheckList hosts a windowless check list in a window (buffer,
// keys, pen, focus, repaint and the list's notices passed to the parent);
// CMediaQueryList is the live result of one media library query, told of
// library changes by the client and telling its own listeners.
#pragma once

#include "media/medialibclient.h"
#include "media/translist.h"
#include "media/uicontrols.h"

class SimpleCheckList : public SimpleControl {
 public:
  SimpleCheckList(TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask,
                  UiBitmap* normal, UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb,
                  UiBitmap* check, UiBitmap* checkMask, UiBitmap* background, uint16_t navigation);
  ~SimpleCheckList() override;

  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override { NotifyNavigate(1); }
  void OnRightKeyDown() override;
  void OnEnterKeyDown() override;
  void OnUpKeyUp() override;
  void OnDownKeyUp() override;
  void OnLeftKeyUp() override {}
  void OnRightKeyUp() override {}
  void OnEnterKeyUp() override;
  int32_t OnCreated() override;
  void SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
               UINT format) override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  int32_t CreateBackBuffer() override;
  void FreeBackBuffer() override;
  void OnLButtonDown(int32_t x, int32_t y) override;
  void OnLButtonUp(int32_t x, int32_t y) override;
  void OnMouseMove(int32_t x, int32_t y) override;
  const UiMessageMap* GetMessageMap() const override;
  virtual void SetTextCache(int32_t flag);

  void SetCheckable(int32_t value);
  void SetFlickScroll(int32_t value);
  TransCheckList* List() const { return m_list; }
  LRESULT OnFocusChange(int32_t focused);
  LRESULT Relay(UINT message, WPARAM wParam, LPARAM lParam);

  static const UiMessageMap s_messageMap;

 private:
  TransCheckList* m_list = nullptr;
  int32_t m_checkable = 0;
  int32_t m_flick = 1;
  int32_t m_textCache = 0;
  UiBitmap* m_icon = nullptr;
  UiBitmap* m_iconMask = nullptr;
  TransListSource* m_source;
  UiBitmap* m_images[8];
};

// What views of a query list implement; the collection passed identifies
// the list (the address of its listener array).
class IMediaQueryListener {
 public:
  virtual ~IMediaQueryListener() = default;
  virtual void OnResultChanged(CMPtrArray* collection, int32_t count) = 0;
  virtual void OnItem(CMPtrArray*, int32_t) {}
  virtual void OnEvent(CMPtrArray*, int32_t) {}
  virtual void OnEvent2(CMPtrArray*, int32_t, int32_t) {}
};

// Entries of the media library the lists use.
constexpr int32_t kMediaLibCreateResult = 13;
constexpr int32_t kMediaLibReleaseResult = 14;
constexpr int32_t kMediaLibResultCount = 16;
constexpr int32_t kMediaLibRecordAt = 17;
constexpr int32_t kMediaLibRerunQuery = 26;
constexpr int32_t kMediaLibSetCurrent = 23;
constexpr int32_t kMediaLibGetCurrent = 24;
constexpr int32_t kMediaLibMoveRow = 25;
constexpr int32_t kMediaLibAddToPlaylist = 36;
constexpr int32_t kMediaLibRemoveFromPlaylist = 37;
constexpr uint32_t kMediaPropPath = 0xDC07;
constexpr uint32_t kMediaPropNowPlaying = 0xFF07;
constexpr uint32_t kMediaPropSecondList = 0xFF08;
typedef int32_t (*MediaLibSetCurrentFn)(void* lib, intptr_t result, int32_t index);
typedef int32_t (*MediaLibGetCurrentFn)(void* lib, intptr_t result, int32_t* index);
typedef int32_t (*MediaLibMoveRowFn)(void* lib, intptr_t result, int32_t from, int32_t to);
typedef int32_t (*MediaLibPlaylistFn)(void* lib, int32_t table, int32_t playlist, int32_t record);
constexpr int32_t kMediaRecordWords = 132;
typedef int32_t (*MediaLibCreateResultFn)(void* lib, intptr_t* result, const uint32_t* query);
typedef int32_t (*MediaLibReleaseResultFn)(void* lib, intptr_t result);
typedef int32_t (*MediaLibResultCountFn)(void* lib, intptr_t result, int32_t* count);
typedef int32_t (*MediaLibRecordAtFn)(void* lib, intptr_t result, int32_t position,
                                      uint32_t* record);
typedef int32_t (*MediaLibRerunQueryFn)(void* lib, intptr_t result, const uint32_t* query);
constexpr int32_t kMediaReasonCurrent = 1000;

class CMediaQueryList : public IMediaLibListener {
 public:
  CMediaQueryList(CMediaLibClient* client, CMediaQuerySource* source);
  // Unregisters, releases the result; the source stays the caller's.
  ~CMediaQueryList() override;

  void OnChange(CMediaLibClient* client, intptr_t result, int32_t reason) override;
  void OnItem(CMediaLibClient* client, intptr_t result, int32_t value) override;
  void OnRecord(CMediaLibClient*, int32_t, const MediaLibEvent*) override { Touch(); }
  void ForwardEvent(CMediaLibClient* client, intptr_t result, int32_t value);
  void ForwardEvent2(CMediaLibClient* client, intptr_t result, int32_t value, int32_t value2);

  int32_t Open();
  void SetSource(CMediaQuerySource* source);
  int32_t GetCount() const { return m_count; }
  CMediaQuerySource* GetSource() const { return m_source; }
  intptr_t Result() const { return m_result; }
  int32_t GetItemId(int32_t index);
  int32_t GetItemValue(int32_t value, int32_t isId, uint32_t property, void* buffer, int32_t* size);
  int32_t SetItemValue(int32_t value, int32_t isId, uint32_t property, const void* data,
                       int32_t size);
  void AddListener(IMediaQueryListener* listener);
  void RemoveListener(IMediaQueryListener* listener);
  CMPtrArray* Collection() { return &m_listeners; }
  // Moves whenever the rows or their values may have changed: the list ran
  // or moved them, wrote a value, or heard from the library (even when no
  // notice was passed on). What is kept by row is good while it stays.
  uint32_t Changes() const { return m_changes; }

  // The entry's file path (0xDC07), by index or record id: 1 when it was
  // copied whole with its terminator into `chars` characters, else 0.
  int32_t GetItemText(int32_t value, int32_t isId, WCHAR* buffer, int32_t chars);
  // The index of a record id, -1 when it is not in the list.
  int32_t GetIndexOfId(int32_t id);
  // Play-list operations. SetCurrent makes an entry (index, or id with the
  // flag) the library result's current one; -1 does nothing.
  void SetCurrent(int32_t value, int32_t isId);
  int32_t GetCurrentRow() const { return m_current; }
  // Moves a row and keeps the current entry on the same record.
  int32_t MoveRow(int32_t from, int32_t to);
  // -2 and -3 are the two built-in lists (0xFF07, 0xFF08 set on the
  // record); any other id a play list of table 10. 1 on success.
  int32_t AddToPlaylist(int32_t playlist, int32_t value, int32_t isId, int32_t notify);
  int32_t RemoveFromPlaylist(int32_t playlist, int32_t value, int32_t isId);

 protected:
  void Touch() { ++m_changes; }

 private:
  bool Mine(intptr_t result) const { return result == 0 || result == m_result; }
  void* Library() const { return m_client ? m_client->Library() : nullptr; }

  CMPtrArray m_listeners{nullptr};
  intptr_t m_result = 0;
  int32_t m_count = 0;
  CMediaLibClient* m_client;
  CMediaQuerySource* m_source;
  int32_t m_current = -1;
  uint32_t m_changes = 0;
};
