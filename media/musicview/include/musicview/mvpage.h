// The base of the music library's full-screen list pages: the language
// library, the background picture, the title bar and the subtitle bar, and
// the release and rebuild of the controls' drawing buffers around a child
// window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/uicontrols.h"
#include "media/uidialogs.h"

class SimpleList;
class TransListSource;

class MvPage : public SimpleDialog {
 public:
  explicit MvPage(HINSTANCE resources) : m_resources(resources) {}
  ~MvPage() override;

  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  HINSTANCE Resources() const { return m_resources; }
  std::u16string Text(UINT id) const;
  SimpleLabel* TitleLabel() const { return m_title; }
  SimpleLabel* SubtitleLabel() const { return m_subtitle; }

 protected:
  // Full screen; picture 1342 loaded; 1 when it loaded.
  int32_t PlacePage();
  // Pictures by id (16-bit, cached by the kit); null when missing.
  UiBitmap* Picture(int32_t id);
  // Title bar at (0, 23) over 1245, 15-point white bold, margin 5.
  SimpleLabel* MakeTitle(const std::u16string& text);
  // Subtitle bar at (29, 57) over 1335 with mask 1336, 12-point white.
  SimpleLabel* MakeSubtitle(const std::u16string& text);
  // The page's list at (29, 81), `width` x `height`, over `source`: the
  // rows' pictures 1113 and 1108, the scroll pictures 1364 and 1368 on
  // 1342, 15-point text; kept as a control of the page. Null when it could
  // not be made.
  SimpleList* MakePageList(TransListSource* source, int32_t width, int32_t height);
  // Every control of the page (the list too), for buffer release.
  void AddControl(SimpleControl* control) { m_controls.push_back(control); }
  void FreeBuffers();
  void RebuildBuffers();
  // Runs a child dialog with the buffers released around it.
  INT_PTR RunChild(SimpleDialog* child);

  HINSTANCE m_resources;
  RECT m_clientRect{0, 0, 240, 320};
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_subtitle = nullptr;
  std::vector<SimpleControl*> m_controls;  // owned
};
