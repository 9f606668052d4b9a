// The photo view's picture control for one file ("Photo PreViewer"): the
// image viewer engine draws the file into a frame the owner lends, and the
// control puts that frame on its window. Keys and the pen become the
// viewer's zoom commands, its zoomed mode (the mode property, told to the
// parent with 0x1FACCA like the photo view's slideshow) and its four
// direction operations; these move the picture only once the single-file
// flag is cleared.
#pragma once

#include <string>

#include "photoview/photoviewer.h"

class OneFilePhotoViewer : public SimpleControl {
 public:
  // The engine is borrowed; the path is copied.
  OneFilePhotoViewer(PhotoViewerEngine* viewer, const WCHAR* path);
  ~OneFilePhotoViewer() override;

  // The frame the viewer draws into and the window shows (borrowed, kept
  // by the owner for the control's life).
  void SetFrameRecord(ImageFrame* frame) { m_frameRecord = frame; }
  ImageFrame* FrameRecord() const { return m_frameRecord; }

  // 0 also when the window exists but the viewer refused its set-up.
  int32_t Create(HWND parent, HINSTANCE instance, int x, int y, int width, int height) override;
  int32_t OnCreated() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  // Asks the viewer to draw again.
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;

  // Up and Down step the zoom while the flag is set (a single file has
  // nothing to move through), else they are direction operations like
  // Left and Right. The volume keys zoom for as long as they are held,
  // select toggles the zoomed mode; any key-up ends a held command.
  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override;
  void OnRightKeyDown() override;
  void OnKey9Down() override { m_zoom.Start(m_viewer, kViewerCmdZoomIn); }
  void OnKey7Down() override { m_zoom.Start(m_viewer, kViewerCmdZoomOut); }
  void OnEnterKeyDown() override { ToggleZoom(); }
  LRESULT OnKeyUp(WPARAM, LPARAM) override {
    KeyReleased();
    return 0;
  }
  // The pen takes the focus; on the edges it moves like Left and Right
  // (while the flag is clear), anywhere else it toggles the zoomed mode.
  void OnLButtonDown(int32_t x, int32_t y) override;
  void OnLButtonUp(int32_t x, int32_t y) override;

  // The four direction operations, in this order: up, down, left, right.
  void MoveUp() { Move(kViewerCmdPanUp); }
  void MoveDown() { Move(kViewerCmdPanDown); }
  void MoveLeft() { Move(kViewerCmdPanLeft); }
  void MoveRight() { Move(kViewerCmdPanRight); }
  // Ends the held zoom and the pending direction command.
  void KeyReleased();

  // Zoomed: the viewer's mode property reads other than 0xA00010.
  int32_t IsZoomed();
  void ToggleZoom();
  // Toggles only when the wanted state differs from the current one.
  void SetZoom(int32_t on);

  void SetSingleFile(int32_t on) { m_singleFile = on ? 1 : 0; }
  int32_t SingleFile() const { return m_singleFile; }
  int32_t Pending() const { return m_pending; }
  int32_t Idle() const { return m_idle; }
  int32_t Zooming() const { return m_zoom.running; }
  const std::u16string& Path() const { return m_path; }
  HFONT Font() const { return m_font; }
  COLORREF TextColour() const { return m_textColour; }
  UINT TextFormat() const { return m_format; }

 protected:
  // After the viewer drew: 0xA72000 sets idle to the inverse of its flag,
  // 0xA72001 and 0xA72002 set it.
  virtual void OnViewerEvent(uint32_t code, int32_t flag);
  PhotoViewerEngine* Viewer() const { return m_viewer; }

 private:
  void Move(uint32_t command);
  void Present();
  static int32_t Event(uint32_t code, int32_t flag, void* self);
  static int32_t SourceCount(int32_t* out, void* self);
  static int32_t SourcePath(int32_t index, WCHAR* buffer, void* self);
  static int32_t SourceCurrent(int32_t* out, void* self);
  static int32_t Clear(ImageFrame* frame, const RECT* rect);
  static void Ready(void* self);
  static int32_t GetFrame(int32_t width, int32_t height, ImageFrame** out, void* self);
  static int32_t Confirm(int32_t flag);

  PhotoViewerEngine* m_viewer;
  std::u16string m_path;
  ImageFrame* m_frameRecord = nullptr;
  PhotoViewerHeld m_zoom;
  uint32_t m_pendingCode = 0;
  int32_t m_pending = 0;
  int32_t m_idle = 1;
  int32_t m_singleFile = 1;
  int32_t m_edgeTap = 0;
  int32_t m_setUp = 0;
  int32_t m_hooked = 0;
};
