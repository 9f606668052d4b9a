// The photo list screen as far as it is built: template 103 full screen,
// the catalogue's photos in the thumbnail grid over the photo model; Back
// (or the kit's close message) ends it.
#pragma once

#include <memory>

#include "media/uidialogs.h"
#include "photoview/photolistmodel.h"
#include "photoview/thumbnailview.h"

class PhotoListDlg : public SimpleDialog {
 public:
  PhotoListDlg(intptr_t spare, CMediaLibClient* library, ThumbEngineClient* engine, void* query,
               void* extra);
  ~PhotoListDlg() override;
  LRESULT OnInitDialog() override;
  void OnBackKeyDown() override { OnCancel(); }
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnThumbActivated(WPARAM index);

  static const UiMessageMap s_messageMap;

 private:
  intptr_t m_spare;
  CMediaLibClient* m_library;
  ThumbEngineClient* m_engine;
  std::unique_ptr<MediaRecordQuerySource> m_source;
  std::unique_ptr<PvMediaQueryList> m_list;
  std::unique_ptr<PhotoListModel> m_model;
  std::unique_ptr<ThumbnailView> m_grid;
};
