// The photo view screen ("LumivexPhotoViewWndMain"): one photo or video of
// a list at a time, full screen, through the photo viewer control; its
// menus hand the item to the navigation program, open the information
// screen, play a video or delete the item. It owns its list and model when
// opened on a query (the calendar's day), and borrows the photo list's
// otherwise.
#pragma once

#include <memory>

#include "media/uidialogs.h"
#include "photoview/photolistmodel.h"
#include "photoview/photoviewer.h"
#include "photoview/pvdelete.h"
#include "photoview/pvlibrary.h"
#include "photoview/pvquerylist.h"

class PopupMenuDialog;

constexpr WCHAR kPhotoViewTitle[] = u"LumivexPhotoViewWndMain";
constexpr UINT kPhotoViewMsgActive = 0x1010;
// Posted to itself at start: the viewer takes the focus once the screen is up.
constexpr UINT kPhotoViewMsgFocusViewer = 0x1FACD0;
// Menu commands.
constexpr int32_t kPhotoMenuInfo = 1000;
constexpr int32_t kPhotoMenuShowPlaces = 1001;
constexpr int32_t kPhotoMenuAttach = 1002;
constexpr int32_t kPhotoMenuDeleteVideo = 1003;
constexpr int32_t kPhotoMenuDeletePhoto = 0x10000;

class PhotoViewDlg : public SimpleDialog, public PvDeleteUi {
 public:
  // On a query (null: all photos and videos, newest first); owns the list.
  PhotoViewDlg(SysCompMgr* manager, void* spare, CMediaLibClient* library,
               ThumbEngineClient* engine, CMediaQuerySource* query, int32_t startIndex);
  // On the photo list's model and its list.
  PhotoViewDlg(SysCompMgr* manager, void* spare, PhotoListModel* model, PvMediaQueryList* list,
               int32_t startIndex);
  ~PhotoViewDlg() override;

  LRESULT OnInitDialog() override;
  void OnLeftKeyDown() override;
  void OnRightKeyDown() override;
  LRESULT OnHidden() override;
  LRESULT OnShown() override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  LRESULT OnMenu(WPARAM type);
  LRESULT OnPlay(int32_t index);
  LRESULT OnSlideshow(WPARAM running);
  LRESULT OnCopyData(WPARAM sender, LPARAM data);
  void Information();
  void DeleteCurrent();

  PhotoViewer* Viewer() const { return m_viewer.get(); }
  PvMediaQueryList* List() const { return m_list; }
  int32_t LinkAnswer() const { return m_linkAnswer; }

  // PvDeleteUi through the kit's dialogs.
  int32_t Ask(UINT title, UINT text) override;
  void Tell(UINT title, UINT text) override;
  void TellMissing() override;

 protected:
  // The menu's choice (2 without one); tests answer here.
  virtual INT_PTR RunMenu(PopupMenuDialog* menu);
  // 1 for yes.
  virtual int32_t AskMusicStop();
  virtual INT_PTR RunVideo(class VideoPlayDlg* view);
  virtual INT_PTR RunInformation(SimpleDialog* screen);

 private:
  int32_t CurrentIndex() const;
  void PostToLink(int32_t code);
  void LoadBitmaps();
  static int32_t ItemPath(void* self, int32_t index, WCHAR* buffer, int32_t size);

  std::unique_ptr<PhotoViewer> m_viewer;
  std::unique_ptr<PhotoViewerEngine> m_engine;
  PhotoListModel* m_model = nullptr;
  PvMediaQueryList* m_list = nullptr;
  CMediaQuerySource* m_query = nullptr;
  ThumbEngineClient* m_thumbs = nullptr;
  CMediaLibClient* m_library = nullptr;
  void* m_spare;
  RECT m_client{};
  std::unique_ptr<UiBitmap> m_placeholder;
  ImageFrame m_placeholderFrame{};
  int32_t m_ownsList = 0, m_ownsQuery = 0;
  SysCompMgr* m_manager;
  int32_t m_start;
  UiBitmap* m_bitmaps[8] = {};
  int32_t m_linkAnswer = 0;
};
