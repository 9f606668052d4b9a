// The recording pick list: the voice recordings of the media library in a
// two-line list (name, then date), ordered by distance from the navigation
// program's position, by name or by date. A chosen recording opens its
// preview, which plays it and sends the attach requests; 1001 from there
// ends the whole run.
#pragma once

#include <memory>

#include "addmedia.h"
#include "photoview/combobox.h"
#include "photoview/pvquerylist.h"
#include "addmedia/picksource.h"
#include "twoline.h"

constexpr UINT kMsgApplyDistance = 0x52D;
constexpr UINT_PTR kTimerPickForeground = 1005;

class RecordingPickDlg : public SimpleDialog, public TransListSource, public IMediaQueryListener {
 public:
  RecordingPickDlg();
  ~RecordingPickDlg() override;

  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnLanguageChanged(LPARAM resources) override;
  void OnCardRemoved(int32_t) override;
  void OnBackKeyDown() override { CloseWith(0); }
  LRESULT OnCancel() override {
    CloseWith(0);
    return 0;
  }

  // The list control's item source: the title, a line break and the date.
  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }
  // The query list's listener.
  void OnResultChanged(CMPtrArray*, int32_t) override;

  LRESULT OnItemChosen();
  LRESULT OnOrderPicked(WPARAM index);
  LRESULT OnPositionAnswer(LPARAM record);
  LRESULT OnApplyDistance();
  LRESULT OnTimer(WPARAM id);
  LRESULT OnNavigate(LPARAM control);
  LRESULT OnActivate(WPARAM state);

  RecordingListCtrl* List() const { return m_list; }
  SimpleCombobox* OrderBox() const { return m_order; }
  PvMediaQueryList* Query() const { return m_query.get(); }
  const NavPlace& Place() const { return m_place; }

  static const UiMessageMap s_messageMap;

 private:
  bool BuildControls();
  void CleanUp();
  void CloseWith(INT_PTR result);
  void Rerun(int32_t sortCode);
  int32_t BoxValue();

  UiBitmap* m_pictures[27] = {};
  RECT m_client{};
  std::unique_ptr<PickQuerySource> m_source;
  std::unique_ptr<PvMediaQueryList> m_query;
  RecordingListCtrl* m_list = nullptr;
  SimpleLabel* m_title = nullptr;
  SimpleCombobox* m_order = nullptr;
  NavPlace m_place;
  bool m_listening = false;
  bool m_providing = false;
};
