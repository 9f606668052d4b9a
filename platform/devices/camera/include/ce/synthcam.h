// The synthetic camera: what the camera driver library drives on this
// machine. Frames are YUV 4:2:0 (width x height x 3 / 2 bytes) whose
// content follows from their number, so tests can rebuild any frame; the
// number advances with the platform clock at the format's frame rate. The
// preview is painted as RGB 5-6-5 into a buffer of the preview
// rectangle's size on a driver thread while it is enabled and shown, and
// copied onto the screen at the shown rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ce::synthcam {

// Capture sizes the camera takes.
constexpr int32_t kSizes[6][2] = {{160, 120},  {320, 240},   {800, 600},
                                  {1024, 768}, {1280, 1024}, {1600, 1200}};
constexpr int32_t kYuv420 = 15;

struct Switches {
  bool openFails = false;     // open gives no handle
  bool refuseOnce = false;    // the first format set is refused, the retry taken
  bool refuseAlways = false;  // every format set is refused
  bool otherSize = false;     // a format is taken but frames come at another size
  bool empty = false;         // CamGetFrame answers 0x6006 with no frame
  // Compressed delivery: a four-character code the format set takes as
  // well as 15; its frames come as a little-endian length word and that
  // many bytes of compressed(frame number), in a buffer of width x height x
  // 3 / 2 bytes (a longer frame is cut). lengthSkew is added to the word
  // that goes out, so a test can make the driver lie about it.
  uint32_t compressed = 0;
  std::function<std::vector<uint8_t>(int32_t number)> frames = nullptr;
  int32_t lengthSkew = 0;
};
constexpr int32_t kNoFrame = 0x6006;

// Fresh state: switches off, log empty, parameters cleared.
void reset();
void set_switches(const Switches& s);

// One line per driver call, "CamShowPreview 1" style (name, then the words
// that matter).
std::vector<std::string> call_log();
void log_call(const std::string& line);

// Y, U and V of frame `number` at width x height into `out`
// (width x height x 3 / 2 bytes).
void make_frame(int32_t number, int32_t width, int32_t height, uint8_t* out);

// The device as the driver library sees it. All return 0 on success.
bool open();
void close();
int32_t set_format(int32_t* width, int32_t* height, int32_t* fps, int32_t* format);
void query_format(int32_t* width, int32_t* height, int32_t* fps, int32_t* format);
// rotation: 0, 90, 180 or 270 degrees clockwise, else 2.
int32_t set_preview(const int32_t rect[4], int32_t rotation);
int32_t enable_preview(bool on);
int32_t show_preview(bool on, const int32_t rect[4]);
int32_t start_capture();
int32_t stop_capture();
int32_t get_frame(uint8_t** out);
int32_t release_frame();
int32_t get_preview_frame(uint16_t** out);
int32_t release_preview_frame();
int32_t set_param(int32_t id, int32_t value);
int32_t get_param(int32_t id, int32_t* value);

// The frame number the clock gives now, and the number of the frame last
// handed out (-1 before the first).
int32_t current_frame_number();
int32_t last_frame_number();
// Preview frames the driver thread has painted since it was shown.
int32_t preview_paints();

}  // namespace ce::synthcam
