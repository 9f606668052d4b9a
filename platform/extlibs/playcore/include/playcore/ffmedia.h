// FFmpeg's side of the media players "Playcore.dll" and "Plughost.dll",
// one shared library both load: a file or a caller's stream opened, the
// facts of its streams, its first audio stream played to wave out on a
// thread of its own, and video frames decoded and converted through
// sws_scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#define PLAYFF_API __attribute__((visibility("default")))

typedef struct HWND__* HWND;

namespace playff {

// Where the bytes come from: a host path, or positional reads of a
// caller's stream (each opened input keeps its own position, so readers
// on several threads may share one stream when readAt locks it).
struct Input {
  std::string host;
  // Bytes read at `offset`, 0 at the end, below 0 on an error.
  int32_t (*readAt)(void* user, int64_t offset, uint8_t* buffer, int32_t count) = nullptr;
  int64_t size = -1;  // of the stream; -1 unknown
  void* user = nullptr;
};

constexpr int32_t kCannotOpen = 2;
constexpr int32_t kNoAudio = 3;
constexpr int32_t kNoDevice = 4;
constexpr int32_t kNoVideo = 5;

struct Facts {
  int32_t durationMs = 0;  // the container's, 0 unknown
  int32_t bitRate = 0;     // bits a second
  bool audio = false, video = false;
  int32_t sampleRate = 0, channels = 0, audioBitRate = 0;
  int32_t width = 0, height = 0, frameRateMilli = 0, videoBitRate = 0;
  bool attachedPicture = false;
  int64_t bytes = -1;
  // UTF-8 texts of the container's (or first audio stream's) tags.
  std::string title, artist, album, comment, genre;
};

// An input Probe opened, kept for the session that plays it next so a
// player's start reads the file's head once; empty once taken.
class PLAYFF_API Probed {
 public:
  Probed();
  ~Probed();
  Probed(const Probed&) = delete;
  Probed& operator=(const Probed&) = delete;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// 0, or kCannotOpen when FFmpeg reads no container with an audio or a
// video stream there. With `keep`, the opened input stays in it.
PLAYFF_API int32_t Probe(const Input& input, Facts* facts);
PLAYFF_API int32_t Probe(const Input& input, Facts* facts, Probed* keep);

struct WaveEvents {
  // Every buffer the device gave back, on the device's callback thread.
  std::function<void(int32_t playedMs)> progress;
  // On the decode thread once the last buffer came back; `whole` is false
  // when the input broke off before the stream's length.
  std::function<void(int32_t playedMs, bool whole)> end;
};

// The first audio stream from a position to wave out, as 16-bit PCM of at
// most two channels in four buffers of `bufferMs`.
class PLAYFF_API WaveSession {
 public:
  WaveSession();
  ~WaveSession();  // stops
  WaveSession(const WaveSession&) = delete;
  WaveSession& operator=(const WaveSession&) = delete;

  // 0, kCannotOpen, kNoAudio or kNoDevice. `volume` is wave out's word.
  // An input Probe kept for this one (`probed`) is taken instead of opened.
  int32_t Start(const Input& input, int32_t fromMs, int32_t bufferMs, uint32_t volume,
                WaveEvents events, Probed* probed = nullptr);
  // Silence from `fromMs` to `lengthMs`, with the same events: a medium
  // without sound keeps its time by it. 0 or kNoDevice.
  int32_t StartSilence(int32_t fromMs, int32_t lengthMs, int32_t bufferMs, uint32_t volume,
                       WaveEvents events);
  // Ends the session (the device returns what it holds unplayed); no event
  // follows. Safe when nothing plays; never from the session's own events.
  void Stop();
  bool Active() const;
  // Where the sound heard so far reached, in ms of the medium.
  int32_t Played() const;
  void SetVolume(uint32_t volume);

  struct Impl;  // the session's state

 private:
  std::unique_ptr<Impl> impl_;
};

// Pixel layouts of converted frames.
enum class Pixels {
  kYuv420,         // Y plane, then U and V of a quarter each
  kBgr24BottomUp,  // rows padded to 4 bytes, the last row first
  kRgb565Le,       // top row first
  kRgb565Be,
  kBgrx32,  // B, G, R, 0 a pixel, top row first
};
// Bytes of a w x h frame; 0 for sides below 1.
PLAYFF_API int32_t FrameBytes(Pixels pixels, int32_t width, int32_t height);

// The first video stream's pictures.
class PLAYFF_API VideoFrames {
 public:
  VideoFrames();
  ~VideoFrames();
  VideoFrames(const VideoFrames&) = delete;
  VideoFrames& operator=(const VideoFrames&) = delete;

  // 0, kCannotOpen or kNoVideo.
  int32_t Open(const Input& input);
  // Decodes the first picture at or after `ms` (the last one when the
  // stream ends before it); 0, or 1 when no picture decodes.
  int32_t DecodeAt(int32_t ms);
  // The picture after the current one; 0, or 1 at the end of the stream.
  int32_t Next();
  // The current picture's time from the stream's start, in ms.
  int32_t PtsMs() const;
  int32_t Width() const;  // of the stream (0 before Open)
  int32_t Height() const;
  bool HasFrame() const;
  // The decoded picture scaled to width x height into `buffer` of `bytes`
  // (at least FrameBytes); 0, 1 without a picture, 2 bad sizes.
  int32_t Convert(Pixels pixels, int32_t width, int32_t height, uint8_t* buffer,
                  int32_t bytes) const;

  struct Impl;  // the decoder's state

 private:
  std::unique_ptr<Impl> impl_;
};

// Pictures of a video drawn into a window while its sound plays: the
// first at once, each later one when the platform clock since the start
// reaches its time, fitted into the rectangle (centred, the aspect kept)
// and turned clockwise. The last picture stays for redraws. Calls on one
// thread; the drawing runs on a thread of its own.
class PLAYFF_API Presenter {
 public:
  Presenter();
  ~Presenter();  // stops
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The window (null: nothing is drawn) and its client rectangle (left,
  // top, right, bottom).
  void SetArea(HWND window, const int32_t rect[4]);
  // 0, 90, 180 or 270; other values are ignored.
  void SetTurn(int32_t degrees);
  // Starts drawing the first video stream from `from` ms; nothing for an
  // input without one or before a window is set.
  void Start(const Input& input, int32_t from);
  void Stop();
  // The last picture drawn again (after a new area or turn).
  void Redraw();
  // Drops the last picture (another medium opens).
  void Forget();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace playff
