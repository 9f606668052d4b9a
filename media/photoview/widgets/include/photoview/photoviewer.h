// The photo view's picture control ("Photo Viewer"): the photo at the
// current index of a list model, drawn by an image viewer engine into the
// control's own 16-bit frame, with a caption (name and date), a play
// button over video items and previous and next arrows. Keys and taps
// become the viewer's browse and zoom commands and its slideshow state;
// menu, play and slideshow notices go to the parent.
#pragma once

#include <memory>

#include "media/imageframe.h"
#include "media/uicontrols.h"
#include "photoview/thumblistmodel.h"
#include "photoview/transbutton.h"

// Commands, properties and events of the image viewer.
constexpr uint32_t kViewerCmdPrevious = 0xA92100;
constexpr uint32_t kViewerCmdNext = 0xA92101;
constexpr uint32_t kViewerCmdZoomIn = 0xA92300;
constexpr uint32_t kViewerCmdZoomOut = 0xA92301;
constexpr uint32_t kViewerCmdPanLeft = 0xA92200;
constexpr uint32_t kViewerCmdPanRight = 0xA92201;
constexpr uint32_t kViewerCmdPanUp = 0xA92202;
constexpr uint32_t kViewerCmdPanDown = 0xA92203;
constexpr uint32_t kViewerCmdZoomStepIn = 0xA92302;
constexpr uint32_t kViewerCmdZoomStepOut = 0xA92303;
constexpr uint32_t kViewerPropSlideshow = 0xA60004;
constexpr uint32_t kViewerSlideshowStopped = 0xA00010;
constexpr uint32_t kViewerSlideshowRunning = 0xA00011;
constexpr uint32_t kViewerPropThumbSize = 0xA62003;
constexpr uint32_t kViewerPropViewSize = 0xA62004;
constexpr uint32_t kViewerPropDisplay = 0xA62005;
constexpr uint32_t kViewerPropMinZoom = 0xA6200C;
constexpr uint32_t kViewerEventBrowse = 0xA72000;
constexpr uint32_t kViewerEventShown1 = 0xA72001;
constexpr uint32_t kViewerEventShown2 = 0xA72002;
constexpr uint32_t kFrameFormat565 = 0x15000454;
// Notices to the parent.
constexpr UINT kPhotoViewerMsgMenu = 0x1FACC7;       // wParam item type, lParam index
constexpr UINT kPhotoViewerMsgPlay = 0x1FACC8;       // lParam index
constexpr UINT kPhotoViewerMsgSlideshow = 0x1FACCA;  // wParam 1 running, 0 stopped
constexpr UINT kPhotoViewerEmptyText = 516;

// The drawing target the viewer is initialised with.
struct PhotoViewerDrawing {
  int32_t width;
  int32_t height;
  uint32_t format;
  int32_t (*clear)(ImageFrame* frame, const RECT* rect);
  void (*ready)(void* context);
  int32_t (*getFrame)(int32_t width, int32_t height, ImageFrame** out, void* context);
  int32_t (*confirm)(int32_t flag);
  void* context;
};

// The image viewer as the control calls it; 0 is success throughout.
class PhotoViewerEngine {
 public:
  virtual ~PhotoViewerEngine() = default;
  virtual int32_t Init(const PhotoViewerDrawing& drawing) = 0;
  virtual int32_t SetProperty(uint32_t id, const void* value, int32_t size) = 0;
  virtual int32_t GetProperty(uint32_t id, void* value, int32_t size) = 0;
  virtual int32_t SetSource(int32_t (*count)(int32_t* out, void* context),
                            int32_t (*path)(int32_t index, WCHAR* buffer, void* context),
                            int32_t (*current)(int32_t* out, void* context), void* context) = 0;
  virtual int32_t SetEventCallback(int32_t (*event)(uint32_t code, int32_t flag, void* context),
                                   void* context) = 0;
  virtual int32_t Command(uint32_t code, int32_t stop) = 0;
  virtual int32_t Redraw() = 0;
  virtual int32_t Present() = 0;
  virtual int32_t Activate(int32_t on) = 0;
  // The item the viewer shows after browsing on its own; -1 when unknown.
  virtual int32_t CurrentIndex() { return -1; }
};

// What the viewer's controls share.
// The viewer's mode property (0xA60004): 1 when it reads back as other
// than 0xA00010.
int32_t PhotoViewerModeOn(PhotoViewerEngine* viewer);
// Flips the mode, tells `parent` (0x1FACCA, wParam 1 when it is now on),
// writes it back and has the viewer redraw.
void PhotoViewerToggleMode(PhotoViewerEngine* viewer, HWND parent);
// Sets the 16-bit pixels of the rectangle (cut to the frame) to 0; 2 for
// null arguments.
int32_t PhotoViewerClearRect(ImageFrame* frame, const RECT* rect);
// `frame` when it has pixels and the asked size, else 5.
int32_t PhotoViewerFrameFor(ImageFrame* frame, int32_t width, int32_t height, ImageFrame** out);
// The edge zone a pen-down at (x, y) falls in: -1 left, 1 right, 0 none.
int32_t PhotoViewerEdgeAt(const RECT& client, int32_t x, int32_t y);

// A command the viewer runs from a key's press until its release; the
// release is sent with the same code, which the viewer pairs with the press.
struct PhotoViewerHeld {
  uint32_t code = 0;
  int32_t running = 0;
  // false (and nothing sent) while one runs.
  bool Start(PhotoViewerEngine* viewer, uint32_t command);
  void Stop(PhotoViewerEngine* viewer);
};

// Path of a model item for the viewer: 0 with the path of an existing
// file, else non-zero (the viewer then gets an empty text).
typedef int32_t (*PhotoViewerPathFn)(void* context, int32_t index, WCHAR* buffer, int32_t size);

class PhotoViewer : public SimpleControl, public IThumbListListener {
 public:
  PhotoViewer(PhotoViewerEngine* viewer, CThumbListModel* model, PhotoViewerPathFn path,
              void* pathContext, int32_t index, UiBitmap* ownerData, uint16_t notifyMask);
  ~PhotoViewer() override;

  void SetPlayImages(UiBitmap* image, UiBitmap* mask) { m_playImage = image, m_playMask = mask; }
  void SetArrowImages(UiBitmap* previous, UiBitmap* previousMask, UiBitmap* next,
                      UiBitmap* nextMask);
  // The picture shown while a photo decodes (borrowed).
  void SetDisplayParameters(const ImageFrame* placeholder) { m_display = placeholder; }

  // 0 also when the window exists but its set-up failed.
  int32_t Create(HWND parent, HINSTANCE instance, int x, int y, int width, int height) override;
  int32_t OnCreated() override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  void OnUpKeyDown() override { ToggleSlideshow(); }
  void OnDownKeyDown() override {}
  void OnLeftKeyDown() override;
  void OnRightKeyDown() override;
  void OnKey9Down() override { Zoom(kViewerCmdZoomIn); }
  void OnKey7Down() override { Zoom(kViewerCmdZoomOut); }
  void OnEnterKeyDown() override;
  void OnMenuKeyDown();
  void OnLButtonDown(int32_t x, int32_t y) override;
  void OnLButtonUp(int32_t x, int32_t y) override;
  void OnKey1Down() override { OnMenuKeyDown(); }  // the Menu key
  LRESULT OnKeyUp(WPARAM, LPARAM) override {
    KeyReleased();
    return 0;
  }
  const UiMessageMap* GetMessageMap() const override;

  void OnListReset(CMPtrArray* sender, int32_t count) override;
  void OnItemChanged(CMPtrArray* sender, int32_t index) override;
  void OnThumbnailReady(CMPtrArray*, int32_t) override {}

  int32_t SetIndex(int32_t index);
  // 0, or 5 for a null pointer.
  int32_t GetIndex(int32_t* out) const;
  int32_t IsSlideshowRunning();
  void ToggleSlideshow();
  void SetSlideshow(int32_t on);
  void Next();
  void Previous();
  void SetActive(int32_t value);
  // The viewer drew: caption, arrows and buttons over its frame.
  void Refresh();
  void KeyReleased();
  LRESULT OnButtonClicked(LPARAM button);

  TransButton* PlayButton() const { return m_play.get(); }
  TransButton* NextArrow() const { return m_next.get(); }
  TransButton* PreviousArrow() const { return m_previous.get(); }
  int32_t Browsing() const { return m_browse.running; }
  int32_t Zooming() const { return m_zoom.running; }
  int32_t CaptionShown() const { return m_captionShown; }
  // The caption's two parts at the last drawing.
  const std::u16string& CaptionName() const { return m_captionName; }
  const std::u16string& CaptionDate() const { return m_captionDate; }
  ImageFrame* Frame() { return &m_frame; }

  static const UiMessageMap s_messageMap;

 private:
  void Zoom(uint32_t command);
  void DrawCaption();
  void ShowPlayForItem();
  void FollowViewer();
  static int32_t Event(uint32_t code, int32_t flag, void* self);
  static int32_t SourceCount(int32_t* out, void* self);
  static int32_t SourcePath(int32_t index, WCHAR* buffer, void* self);
  static int32_t SourceCurrent(int32_t* out, void* self);
  static int32_t Clear(ImageFrame* frame, const RECT* rect);
  static void Ready(void* self);
  static int32_t GetFrame(int32_t width, int32_t height, ImageFrame** out, void* self);
  static int32_t Confirm(int32_t flag);

  PhotoViewerEngine* m_viewer;
  CThumbListModel* m_model;
  PhotoViewerPathFn m_path;
  void* m_pathContext;
  const ImageFrame* m_display = nullptr;
  int32_t m_index;
  PhotoViewerHeld m_browse, m_zoom;
  int32_t m_keyBrowsing = 0;
  ImageFrame m_frame{};
  int32_t m_captionShown = 1;
  UiBitmap *m_playImage = nullptr, *m_playMask = nullptr;
  UiBitmap *m_previousImage = nullptr, *m_previousMask = nullptr;
  UiBitmap *m_nextImage = nullptr, *m_nextMask = nullptr;
  std::unique_ptr<TransButton> m_play, m_next, m_previous;
  int32_t m_snapshotBusy = 0;
  int32_t m_edgeTap = 0;
  int32_t m_listening = 0;
  int32_t m_setUp = 0;
  std::u16string m_captionName, m_captionDate;
};
