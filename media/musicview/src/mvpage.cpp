/*
 * Gives the music pages their common frame: full-screen placement, background, title and subtitle
 * bars, and the list. The Make functions create a control, style it and hand it to the page, whose
 * destructor deletes it. PlacePage has to run first, since it fills m_clientRect, from which the
 * title takes its width when its picture is missing. RunChild drops the controls' back buffers
 * while a modal child is in front and restores them afterwards.
 */
#include "musicview/mvpage.h"

#include "musicview/mvstate.h"
#include "musicview/simplelist.h"

MvPage::~MvPage() {
  MvUnlistWindow(m_window);
  // The vector is not cleared here, but a derived destructor that deletes the controls earlier has
  // to clear it, or they would be deleted twice.
  for (SimpleControl* c : m_controls) delete c;
}

std::u16string MvPage::Text(UINT id) const { return MvText(m_resources, id); }

UiBitmap* MvPage::Picture(int32_t id) {
  UiBitmap* picture = nullptr;
  return UiLoadResBitmap(id, &picture, 16) ? picture : nullptr;
}

int32_t MvPage::PlacePage() {
  MvListWindow(m_window);
  MoveWindow(m_window, 0, 0, 240, 320, FALSE);
  SetForegroundWindow(m_window);
  GetClientRect(&m_clientRect);
  // The result says whether the background could be loaded; the page is placed either way, and the
  // caller decides if that is a failure.
  return Picture(1342) != nullptr;
}

int32_t MvPage::OnDraw(HDC dc, PAINTSTRUCT*) {
  UiBitmap* background = nullptr;
  UiLoadResBitmap(1342, &background, 16);
  if (background && background->pixels) {
    UiDrawDib(dc, background->pixels, background->width, background->height, 16, 0, 0, 0, 0,
              background->height);
    // Released only once UiDrawDib has read the pixels.
    UiReleaseResBitmap(1342, 16);
  } else {
    UiFillRect(dc, nullptr, 0xFFFFFF);
  }
  return 1;
}

SimpleLabel* MvPage::MakeTitle(const std::u16string& text) {
  // The label's background is read at its place in the page, so it is the
  // page's picture; the bar is drawn over it as the label's image (a bar
  // given as the background would be read below its own height, leaving
  // the old text under a new one).
  UiBitmap* bar = Picture(1245);
  auto* label = new SimpleLabel(Picture(1342), 0);
  const int32_t w = bar ? bar->width : m_clientRect.right - m_clientRect.left;
  const int32_t h = bar ? bar->height : 22;
  // A label that was not created is not yet in m_controls, so it is deleted here. After AddControl
  // the page owns it, and m_title is only a second pointer for later text changes.
  if (!label->Create(m_window, m_resources, 0, 23, w, h)) {
    delete label;
    return nullptr;
  }
  label->SetImage(bar, nullptr, 0);
  label->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  label->SetMargins(0, 5, 0, 0);
  label->SetText(text.c_str());
  AddControl(label);
  m_title = label;
  return label;
}

SimpleLabel* MvPage::MakeSubtitle(const std::u16string& text) {
  UiBitmap* bar = Picture(1335);
  auto* label = new SimpleLabel(Picture(1342), 0);
  const int32_t w = bar ? bar->width : 182;
  const int32_t h = bar ? bar->height : 24;
  if (!label->Create(m_window, m_resources, 29, 57, w, h)) {
    delete label;
    return nullptr;
  }
  label->SetImage(bar, Picture(1336), 0);
  label->SetFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_VCENTER | DT_LEFT);
  label->SetMargins(0, 5, 0, 0);
  label->SetText(text.c_str());
  AddControl(label);
  m_subtitle = label;
  return label;
}

SimpleList* MvPage::MakePageList(TransListSource* source, int32_t width, int32_t height) {
  auto* list = new SimpleList(source, Picture(1111), Picture(1112), Picture(1108), Picture(1113),
                              Picture(1364), Picture(1368), Picture(1342));
  // The top of 81 is the subtitle's 57 plus its fallback height of 24, so the list begins directly
  // below that bar.
  if (!list->Create(m_window, m_resources, 29, 81, width, height)) {
    delete list;
    return nullptr;
  }
  list->SetFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  AddControl(list);
  return list;
}

void MvPage::FreeBuffers() {
  for (SimpleControl* c : m_controls) c->FreeBackBuffer();
}

void MvPage::RebuildBuffers() {
  for (SimpleControl* c : m_controls) {
    // The buffer has to exist again before Redraw can fill it.
    c->CreateBackBuffer();
    c->Redraw();
  }
}

INT_PTR MvPage::RunChild(SimpleDialog* child) {
  FreeBuffers();
  const INT_PTR result = child->DoModal(m_resources, kUiDialogTemplate, m_window);
  RebuildBuffers();
  // Asks for a repaint of the whole window without erasing, since OnDraw covers the background
  // itself.
  Invalidate(nullptr, FALSE);
  return result;
}
