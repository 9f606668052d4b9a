// The camera's screens in its UI engine: the root that shows the one view
// `ViewState` asks for, the previews, the recording screen, the full-screen
// review, the four review menus, the zoom indicator and the menu line. The
// views only show CameraState (read through the bridge) and post view
// actions; they run inside the bridge's calls, under its lock.
#pragma once

#include "camapp/camstate.h"
#include "camui/uiroot.h"

namespace camapp::views {

using camui::Rect;
using camui::XClass;
using camui::XObject;
using camui::XString;
namespace Core = camui::Core;
namespace Views = camui::Views;

// View kind of a ViewState (any value outside 0 to 7: the photo preview).
int32_t ViewKindOf(int32_t viewState);

struct CBaseView : Core::Group {
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  virtual int32_t HitTest(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x, int32_t y,
                          int32_t enabled);
  virtual void PostAction(int32_t action);
  virtual int32_t GetViewKind();
  static const XClass Class;
};

// A view of the root: its kind, its refresh and its state-change slot.
struct StateView : CBaseView {
  camui::Slot onStateChange;
  void Mark() override;
  virtual int32_t Kind() { return 0; }
  virtual void Update() {}
  // Up to date and redrawn when the state still wants this view, else the
  // root is told to replace it.
  virtual void Refresh();
  camui::Slot GetOnStateChange() { return onStateChange; }
  void SetOnStateChange(camui::Slot s) { onStateChange = s; }
  static const XClass Class;
};

struct CZoom : CBaseView {
  Views::Image bar, marker;
  int32_t Level;
  Views::Image icon;
  Views::Text labels[3];
  void Init(XObject* owner, const void* argument) override;
  void ReInit() override;
  void Done() override;
  void Mark() override;
  virtual void Relayout() { PlaceMarker(); }
  virtual void SetLevel(int32_t level);
  virtual void PlaceMarker();
  static const XClass Class;
};

struct CListItem : CBaseView {
  XString Caption;
  Views::Image background;
  Views::Text caption;
  int32_t Selected;
  void Init(XObject* owner, const void* argument) override;
  void ReInit() override;
  void Done() override;
  void Mark() override;
  void SetBounds(Rect rect) override;
  virtual void PlaceCaption();
  virtual void SetCaption(XString text);
  virtual XString GetCaption() { return Caption; }
  virtual void SetSelected(int32_t flag);
  virtual int32_t GetSelected() { return Selected; }
  static const XClass Class;
};

// SetCaption of a list item, SetLevel of a zoom control.
void SetItemValue(XObject* control, intptr_t value);

struct PhotoPreviewView : StateView {
  Views::Image frame, modeIcon, storageIcon;
  Views::Text photoCount;
  Views::Image menuButton;
  CZoom zoom;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  int32_t HandleEvent(Core::Event* event) override;
  int32_t Kind() override { return 1; }
  void Update() override;
  static const XClass Class;
};

// The video preview (kind 2) and the recording screen (kind 5).
struct VideoPreviewView : StateView {
  Views::Image frame;
  Views::Text time;
  Views::Image modeIcon, storageIcon;
  CZoom zoom;
  Views::Image menuButton;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  int32_t HandleEvent(Core::Event* event) override;
  int32_t Kind() override { return 2; }
  void Update() override;
  static const XClass Class;
};

struct VideoRecordingView : StateView {
  Views::Image frame;
  Views::Text time;
  Views::Image modeIcon, recordingDot;
  CZoom zoom;
  Views::Image storageIcon;
  Views::Text label;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  int32_t HandleEvent(Core::Event* event) override;
  int32_t Kind() override { return 5; }
  void Update() override;
  static const XClass Class;
};

struct PhotoVideoReviewView : StateView {
  Views::Image frame;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  int32_t HandleEvent(Core::Event* event) override;
  int32_t Kind() override { return 8; }
  void Update() override;
  static const XClass Class;
};

// The review menus: five lines, the selection, the actions of the lines.
struct ReviewView : StateView {
  int32_t Selection;
  Views::Image background, header, footer;
  CListItem lines1to4[4];
  Views::Text title;
  CListItem line0;
  void Init(XObject* owner, const void* argument) override;
  void Done() override;
  void Mark() override;
  int32_t HandleEvent(Core::Event* event) override;
  void Update() override;
  CListItem* Line(int32_t i) { return i == 0 ? &line0 : &lines1to4[i - 1]; }
  virtual void SelectPrevious();
  virtual void SelectNext();
  virtual void ShowSelection();
  virtual void ActivateSelection();
  virtual bool IsVideo() { return false; }
  // Caption number and action of line i.
  virtual const char16_t* CaptionOf(int32_t) { return u""; }
  virtual int32_t ActionOf(int32_t) { return 0; }
  static const XClass Class;
};

struct PhotoReviewView : ReviewView {
  void Init(XObject* owner, const void* argument) override {
    ReviewView::Init(owner, argument);
    cls = &Class;
  }
  int32_t Kind() override { return 4; }
  bool IsVideo() override { return false; }
  const char16_t* CaptionOf(int32_t i) override;
  int32_t ActionOf(int32_t i) override;
  static const XClass Class;
};
struct PhotoMainReviewView : ReviewView {
  void Init(XObject* owner, const void* argument) override {
    ReviewView::Init(owner, argument);
    cls = &Class;
  }
  int32_t Kind() override { return 6; }
  bool IsVideo() override { return false; }
  const char16_t* CaptionOf(int32_t i) override;
  int32_t ActionOf(int32_t i) override;
  static const XClass Class;
};
struct VideoReviewView : ReviewView {
  void Init(XObject* owner, const void* argument) override {
    ReviewView::Init(owner, argument);
    cls = &Class;
  }
  int32_t Kind() override { return 3; }
  bool IsVideo() override { return true; }
  const char16_t* CaptionOf(int32_t i) override;
  int32_t ActionOf(int32_t i) override;
  static const XClass Class;
};
struct VideoMainReviewView : ReviewView {
  void Init(XObject* owner, const void* argument) override {
    ReviewView::Init(owner, argument);
    cls = &Class;
  }
  int32_t Kind() override { return 7; }
  bool IsVideo() override { return true; }
  const char16_t* CaptionOf(int32_t i) override;
  int32_t ActionOf(int32_t i) override;
  static const XClass Class;
};

struct AppRoot : Core::Root {
  void Init(XObject* owner, const void* argument) override;
  int32_t HandleEvent(Core::Event* event) override;
  virtual int32_t GetViewKind();
  virtual StateView* SwitchView();
  virtual StateView* ShowView();
  void ViewStateChanged(XObject* sender);
  static const XClass Class;
};

// The time text of ShownSeconds: "hh:mm:ss", hours of 100 and more whole.
XString TimeText(uint32_t seconds);

// The artwork and fonts of the screens, made once per process.
struct Artwork {
  const camui::ResourceEntry *frameA, *frameB, *photoIcon, *videoIcon, *storageIcon, *menuButton,
      *menuButtonPressed, *recordingDot, *zoomBar, *zoomMarker, *zoomIcon, *header, *footer, *item,
      *itemSelected;
  const camui::ResourceEntry *smallFont, *largeFont;  // null without the font file
};
const Artwork& GetArtwork();

}  // namespace camapp::views
