// The stream writer, its file writers and the muxer manager with its pool
// of sound buffers.
#include <cmath>
#include <cstring>
#include <new>

#include "camera/mp4mux.h"
#include "camera/recengine.h"
#include "media/sysfile.h"

namespace camrec {

namespace {

WCHAR* CopyPath(const WCHAR* path) {
  const size_t n = SysWcsLen(path) + 1;
  auto* p = new (std::nothrow) WCHAR[n];
  if (p) SysMemCopy(p, path, n * sizeof(WCHAR));
  return p;
}

void SetStats(EngineStats& s, const void* value) {
  const auto* w = static_cast<const uint32_t*>(value);
  s.Settle(w);
}

// Times a stage when statistics are on.
struct Timed {
  Timed(EngineStats& s, int slot, uint32_t count) : s_(s), slot_(slot), count_(count) {
    if (s_.settings[0] == 4) s_.Start(slot_);
  }
  ~Timed() {
    if (s_.settings[0] == 4) s_.Stop(slot_, count_);
  }
  EngineStats& s_;
  int slot_;
  uint32_t count_;
};

}  // namespace

int32_t MapMuxResult(int32_t code) {
  switch (code) {
    case 0: return 0;
    case 257: return 2;
    case 258: return 7;
    case 259: return 0x101;
    case 260: return 260;
    case 261: return 0x102;
    case 262: return 0x103;
    case 265: return 5;
    case 267: return 13;
    case 268: return 17;
    case 269: return 18;
    case 771: return kRecCodecUnsupported;
    case 774: return kRecWriterFailed2;
    case 775: return kRecWriterFailed;
    default: return kRecMp4Other;
  }
}

// ---- CAmrFileWriter ---------------------------------------------------------------

CAmrFileWriter::~CAmrFileWriter() {
  if (file_) SysFileClose(file_);
  delete[] path_;
}

int32_t CAmrFileWriter::Create(const WCHAR* path) {
  if (!path) return kRecBadArg;
  if (file_) SysFileClose(file_);
  size_ = 0;
  failed_ = false;
  delete[] path_;
  path_ = CopyPath(path);
  file_ = SysFileOpen(path, 2);
  if (!file_) return kRecFileNotCreated;
  if (SysFileWrite(file_, "#!AMR\n", 6) != 6) failed_ = true;
  return 0;
}

int32_t CAmrFileWriter::Close() {
  if (!file_) return kRecNotReady;
  const bool closed = SysFileClose(file_) == 1;
  file_ = nullptr;
  // A file with no sound is no recording; one that did not reach the card
  // whole is a failure, not a clip.
  if (size_ == 0 && path_) {
    SysFileDelete(path_);
    return kRecNothingRecorded;
  }
  return closed && !failed_ ? 0 : kRecWriterFailed;
}

int32_t CAmrFileWriter::SetFileParam(const FileParams* p) { return p ? 0 : kRecBadArg; }

int32_t CAmrFileWriter::SetAudioParam(const AudioParams* p) {
  if (!p) return kRecBadArg;
  return p->codec == FourCC("amrn") || p->codec == FourCC("amrw") ? 0 : kRecNotSupported;
}

int32_t CAmrFileWriter::WriteAudio(const uint8_t* data, int32_t length, uint32_t duration) {
  if (!data || length <= 0) return kRecBadArg;
  if (!file_) return kRecNotReady;
  Timed t(stats_, 0, duration);
  if (SysFileWrite(file_, data, length) != length) {
    failed_ = true;
    return kRecWriterFailed;
  }
  size_ += uint32_t(length);
  return 0;
}

int32_t CAmrFileWriter::GetSize(uint32_t* size) {
  if (!size) return kRecBadArg;
  *size = size_;
  return 0;
}

int32_t CAmrFileWriter::SetProperty(uint32_t id, const void* value) {
  if (id == kPropStatsSettings && value) return SetStats(stats_, value), 0;
  return kRecWriterProperty;
}

int32_t CAmrFileWriter::GetProperty(uint32_t id, void* value) {
  if (id == kPropStatistics && value) {
    static_cast<EngineStatsRequest*>(value)->slot[0] = stats_.Slot(0);
    return 0;
  }
  return kRecWriterProperty;
}

// ---- CMp4FileWriter ---------------------------------------------------------------

CMp4FileWriter::~CMp4FileWriter() {
  if (mux_) Mp4MuxClose(mux_);
  delete text_;
  delete[] path_;
}

int32_t CTextTrack::SetTextInfo(const Mp4TextInfo* info) {
  if (!info) return kRecBadArg;
  if (!*mux_) return kRecMissingObject;
  return MapMuxResult(Mp4MuxSetTextInfo(*mux_, info));
}

int32_t CTextTrack::WriteText(const WCHAR* text, int32_t length, uint32_t start, uint32_t duration,
                              const Mp4TextAttributes* attributes) {
  if (!text || !attributes) return kRecBadArg;
  if (!*mux_) return kRecMissingObject;
  const int32_t rc = Mp4MuxWriteText(*mux_, text, length, start, duration, attributes);
  if (rc == 0) ++*samples_;
  return MapMuxResult(rc);
}

int32_t CMp4FileWriter::Create(const WCHAR* path) {
  if (mux_) Mp4MuxClose(mux_);
  mux_ = nullptr;
  samples_ = 0;
  delete[] path_;
  path_ = path ? CopyPath(path) : nullptr;
  return MapMuxResult(Mp4MuxCreate(path, &mux_));
}

int32_t CMp4FileWriter::Close() {
  if (!mux_) return kRecNotReady;
  const int32_t rc = Mp4MuxClose(mux_);
  mux_ = nullptr;
  // Nothing was written: the empty file goes.
  if (samples_ == 0) {
    if (path_) SysFileDelete(path_);
    return kRecNothingRecorded;
  }
  return MapMuxResult(rc);
}

int32_t CMp4FileWriter::SetFileParam(const FileParams* p) {
  if (!mux_) return kRecNotReady;
  if (!p) return kRecBadArg;
  if (p->container != FourCC("3g2 ") && p->container != FourCC("3gp ") &&
      p->container != FourCC("mp4 "))
    return kRecContainerUnsupported;
  Mp4ContainerInfo c{};
  c.container = p->container;
  c.unused[0] = p->maxDuration, c.unused[1] = p->width, c.unused[2] = p->height;
  c.unused[3] = p->bitRate, c.unused[4] = p->frameMs;
  c.hasSound = p->hasAudio, c.hasVideo = p->hasVideo, c.hasText = 0;
  return MapMuxResult(Mp4MuxSetContainerInfo(mux_, &c));
}

int32_t CMp4FileWriter::SetVideoParam(const VideoParams* p) {
  if (!mux_) return kRecNotReady;
  if (!p) return kRecBadArg;
  if (p->codec != FourCC("263 ") && p->codec != FourCC("264 ") && p->codec != FourCC("m4vs"))
    return kRecCodecUnsupported;
  Mp4VideoInfo v{};
  v.codec = p->codec, v.unused1 = p->maxDuration, v.width = p->width, v.height = p->height;
  v.frameRate = p->frameRate, v.unused2[0] = p->bitRate, v.unused2[1] = 0;
  return MapMuxResult(Mp4MuxSetVideoInfo(mux_, &v));
}

int32_t CMp4FileWriter::SetAudioParam(const AudioParams* p) {
  if (!mux_) return kRecNotReady;
  if (!p) return kRecBadArg;
  static const uint32_t kCodecs[] = {FourCC("aac "), FourCC("amrn"), FourCC("amrw"), FourCC("evrc"),
                                     FourCC("qcp ")};
  bool known = false;
  for (uint32_t c : kCodecs) known = known || c == p->codec;
  if (!known) return kRecCodecUnsupported;
  Mp4AudioInfo a{};
  a.codec = p->codec, a.unused1 = p->maxDuration, a.channels = p->channels;
  a.bitsPerSample = p->bits, a.unused2 = p->word4, a.sampleRate = p->sampleRate;
  a.unused3[0] = p->bitRate, a.unused3[1] = 0;
  return MapMuxResult(Mp4MuxSetAudioInfo(mux_, &a));
}

int32_t CMp4FileWriter::WriteAudio(const uint8_t* data, int32_t length, uint32_t duration) {
  if (!mux_) return kRecNotReady;
  if (!data || length <= 0 || duration == 0) return kRecBadArg;
  Timed t(stats_, 0, duration);
  const int32_t rc = MapMuxResult(Mp4MuxWriteAudio(mux_, data, length, duration));
  if (rc == 0) ++samples_;
  return rc;
}

int32_t CMp4FileWriter::WriteVideo(const uint8_t* data, int32_t length, int32_t nonKey,
                                   uint32_t stamp) {
  if (!mux_) return kRecNotReady;
  if (!data || length <= 0) return kRecBadArg;
  Timed t(stats_, 1, 1);
  const int32_t rc = MapMuxResult(Mp4MuxWriteVideo(mux_, data, length, nonKey, stamp));
  if (rc == 0) ++samples_;
  return rc;
}

int32_t CMp4FileWriter::GetSize(uint32_t* size) {
  if (!mux_) return kRecNotReady;
  return MapMuxResult(Mp4MuxGetFileSize(mux_, size));
}

int32_t CMp4FileWriter::SetProperty(uint32_t id, const void* value) {
  if (id == kPropStatsSettings) return value ? (SetStats(stats_, value), 0) : kRecBadArg;
  if (!mux_) return kRecNotReady;
  int32_t param = 0;
  switch (id) {
    case 16: param = 204; break;
    case 0x5000008: param = 51; break;
    case 0x5000014: param = 52; break;
    case 0x500001B: param = 53; break;
    case 0x5000020: param = 150; break;
    case 0x5000021: param = 151; break;
    case 0x5000022: param = 152; break;
    case 0x5000031: param = 55; break;
    default: return kRecWriterProperty;
  }
  return MapMuxResult(Mp4MuxSetParam(mux_, param, value));
}

int32_t CMp4FileWriter::GetProperty(uint32_t id, void* value) {
  if (id == kPropTextTrack) {
    if (!value) return kRecBadArg;
    if (!text_) text_ = new (std::nothrow) CTextTrack(&mux_, &samples_);
    *static_cast<CTextTrack**>(value) = text_;
    return text_ ? 0 : kRecNoMemory;
  }
  if (id == kPropStatistics && value) {
    auto* r = static_cast<EngineStatsRequest*>(value);
    r->slot[0] = stats_.Slot(0);
    r->slot[1] = stats_.Slot(1);
    return 0;
  }
  return kRecWriterProperty;
}

// ---- CMisWriter ------------------------------------------------------------------

CMisWriter::~CMisWriter() { ReleaseFile(); }

void CMisWriter::ReleaseFile() {
  if (writer_) DestroyEngineObject(FourCC("muxr"), container_, writer_);
  if (video_) DestroyEngineObject(FourCC("encd"), videoCodec_, video_);
  if (audio_) DestroyEngineObject(FourCC("encd"), audioCodec_, audio_);
  writer_ = nullptr, video_ = nullptr, audio_ = nullptr;
  videoOut_.clear(), audioOut_.clear(), staging_.clear();
  videoOut_.shrink_to_fit(), audioOut_.shrink_to_fit(), staging_.shrink_to_fit();
  stagingFill_ = 0, carried_ = 0, prepared_ = false;
}

uint32_t CMisWriter::ContainerFromPath(const WCHAR* path) {
  if (!path) return 0;
  size_t n = SysWcsLen(path);
  if (n < 4) return 0;
  if (SysWcsICmp(path, u"artp://") == 0) return FourCC("artp");
  if (n > 11 && SysWcsNICmp(path, u"file://", 7) == 0) path += 7, n -= 7;
  const WCHAR* dot = nullptr;
  for (size_t i = 1; i < n; ++i)
    if (path[i] == u'.') dot = path + i;
  const WCHAR* ext = dot ? dot + 1 : path + 1;
  if (SysWcsLen(ext) > 9) return 0;
  static const struct {
    const WCHAR* ext;
    uint32_t code;
  } kExt[] = {
    {u"3gp", FourCC("3gp ")},
    {u"mp4", FourCC("mp4 ")},
    {u"avi", FourCC("avi ")},
    {u"asf", FourCC("asf ")},
    {u"3g2", FourCC("3g2 ")},
    {u"amr", FourCC("amr ")},
    {u"aac", FourCC("aac ")},
    {u"wav", FourCC("wav ")},
#if !TREK_VOXCAP_BUILD
    {u"qcp", FourCC("qcp ")}
#endif
  };
  for (const auto& e : kExt)
    if (SysWcsICmp(ext, e.ext) == 0) return e.code;
  return 0;
}

int32_t CMisWriter::Open(const WCHAR* path) {
  if (!path) return kRecBadArg;
  ReleaseFile();
  uint32_t c = ContainerFromPath(path);
  if (!c) c = file_.container;
  if (!c) return kRecContainerUnsupported;
  container_ = c;
  CEngineObject* o = nullptr;
  if (CreateEngineObject(FourCC("muxr"), c, &o) != 0 || !o) return kRecNotSupported;
  writer_ = static_cast<CFileWriter*>(o);
  if (int32_t rc = writer_->Create(path)) {
    EngineTrace(u"m_pMuxer->Create() error %d!\r\n", int(rc));
    return rc;
  }
  if (file_.container) {
    if (file_.hasVideo && videoRec_.frameRate) file_.frameMs = 1000 / videoRec_.frameRate;
#if TREK_VOXCAP_BUILD
    // The muxer is told the container it writes, which the path chose; the
    // recording keeps its file type for the encoders.
    FileParams chosen = file_;
    chosen.container = c;
    return writer_->SetFileParam(&chosen);
#else
    return writer_->SetFileParam(&file_);
#endif
  }
  return 0;
}

int32_t CMisWriter::GetStatusSink(RecorderStatusSink** out) {
  if (!out) return kRecBadArg;
  *out = nullptr;
  return writer_ ? writer_->GetStatusSink(out) : kRecMissingObject;
}

int32_t CMisWriter::Close() { return writer_ ? writer_->Close() : kRecMissingObject; }

int32_t CMisWriter::SetFileParam(const FileParams* p) {
  if (!p) return kRecBadArg;
  file_ = *p;
#if TREK_VOXCAP_BUILD
  if (!writer_) return 0;
  FileParams chosen = file_;
  chosen.container = container_;
  return writer_->SetFileParam(&chosen);
#else
  return writer_ ? writer_->SetFileParam(&file_) : 0;
#endif
}

int32_t CMisWriter::SetVideoParam(VideoParams* p) {
  if (!p) return kRecBadArg;
  videoRec_ = *p;
  if (p->frameRate)
    file_.frameMs = 1000 / p->frameRate;
  else if (file_.frameMs)
    videoRec_.frameRate = 1000 / file_.frameMs;
  if (!writer_) return kRecMissingObject;
  videoCodec_ = p->codec;
  if (p->frameRate == 0) p->frameRate = videoRec_.frameRate = 1;
  return writer_->SetVideoParam(p);
}

int32_t CMisWriter::SetAudioParam(AudioParams* p) {
  if (!p || p->channels == 0) return kRecBadArg;
  if (p->codec == FourCC("imaa")) p->word4 = 256;
  audioRec_ = *p;
  audioCodec_ = p->codec;
#if TREK_VOXCAP_BUILD
  // A file that cannot take this sound goes again at once: the writer's
  // close removes a file without sound.
  if (!writer_) return 0;
  const int32_t rc = writer_->SetAudioParam(p);
  if (rc) writer_->Close();
  return rc;
#else
  return writer_ ? writer_->SetAudioParam(p) : 0;
#endif
}

int32_t CMisWriter::PrepareEncoders() {
  if (prepared_) return 0;
  if (file_.hasAudio && audioInput_ == FourCC("pcm ")) {
    if (!audio_) {
      CEngineObject* o = nullptr;
      if (int32_t rc = CreateEngineObject(FourCC("encd"), audioCodec_, &o)) return rc;
      audio_ = static_cast<CEncoder*>(o);
      if (stats_[0]) audio_->SetProperty(kPropStatsSettings, stats_);
    }
    if (int32_t rc = audio_->SetProperty(kPropAudioParams, &audioRec_)) return rc;
    AudioParams settled{};
    if (int32_t rc = audio_->GetProperty(kPropAudioParams, &settled)) return rc;
    audioRec_.channels = settled.channels, audioRec_.bits = settled.bits;
    audioRec_.sampleRate = settled.sampleRate;
    if (writer_)
      if (int32_t rc = writer_->SetAudioParam(&audioRec_)) return rc;
    uint32_t out = 0, in = 0;
    audio_->GetProperty(kPropOutputFrameSize, &out);
    audio_->GetProperty(kPropInputFrameSize, &in);
    const uint32_t frames = audioCodec_ == FourCC("qcp ") || audioCodec_ == FourCC("amrn") ? 10 : 1;
    if (out * frames != outFrameBytes_ || in * frames != chunkBytes_) {
      audioOut_.clear(), staging_.clear(), stagingFill_ = 0;
    }
    outFrameBytes_ = out * frames, chunkBytes_ = in * frames, inFrameBytes_ = in;
#if TREK_VOXCAP_BUILD
    // The recording's file type decides, not the path: an MP4 or 3GP track
    // of an AAC recording holds the same framed frames as the AAC file.
    const uint32_t formatContainer = file_.container;
#else
    const uint32_t formatContainer = container_;
#endif
    if (formatContainer == FourCC("aac ") && audioCodec_ == FourCC("aac ")) {
      const uint32_t one = 1;
      audio_->SetProperty(0x11000015, &one);
    }
  }
  if (file_.hasVideo && videoInput_ == FourCC("y420")) {
    if (!video_) {
      CEngineObject* o = nullptr;
      if (int32_t rc = CreateEngineObject(FourCC("encd"), videoCodec_, &o)) return rc;
      video_ = static_cast<CEncoder*>(o);
      if (stats_[0]) video_->SetProperty(kPropStatsSettings, stats_);
    }
    if (int32_t rc = video_->SetProperty(kPropVideoParams, &videoRec_)) return rc;
    const size_t bytes = size_t(videoRec_.width) * videoRec_.height * 3;
    if (bytes != videoOut_.size()) videoOut_.assign(bytes, 0);
  }
  prepared_ = true;
  return 0;
}

int32_t CMisWriter::WriteAudioData(const uint8_t* data, int32_t length, int32_t* consumed,
                                   uint32_t duration) {
  if (audioInput_ != FourCC("pcm ")) {
    if (!writer_) return kRecMissingObject;
    if (!data) return kRecBadArg;
    if (WouldPassLimit(length)) return kRecLimitReached;
    const int32_t rc = writer_->WriteAudio(data, length, duration);
    if (rc == 0 && consumed) *consumed = length;
    return rc;
  }
  if (!data || length < 0) return kRecBadArg;
  if (!writer_ || !audio_ || !chunkBytes_) return kRecMissingObject;
  if (staging_.empty()) {
    audioOut_.assign(outFrameBytes_, 0);
    staging_.assign(chunkBytes_, 0);
    const double perSecond = double(audioRec_.sampleRate) * audioRec_.bits * audioRec_.channels;
    chunkMs_ = perSecond > 0 ? chunkBytes_ * 8000.0 / perSecond : 0;
  }
  const uint32_t len = uint32_t(length);
  if (consumed) *consumed = length;
  if (stagingFill_ + len < chunkBytes_) {
    SysMemCopy(staging_.data() + stagingFill_, data, len);
    stagingFill_ += len;
    return 0;
  }
  uint32_t at = 0;
  while (stagingFill_ + (len - at) >= chunkBytes_) {
    const uint8_t* chunk = data + at;
    if (stagingFill_) {
      const uint32_t need = chunkBytes_ - stagingFill_;
      SysMemCopy(staging_.data() + stagingFill_, data + at, need);
      at += need;
      stagingFill_ = 0;
      chunk = staging_.data();
    } else {
      at += chunkBytes_;
    }
    int32_t produced = 0;
    EngineTrace(u"EncodeFrame: %x, %d, %x, %d, %d\r\n", unsigned(uintptr_t(chunk)),
                int(chunkBytes_), unsigned(uintptr_t(audioOut_.data())), int(audioOut_.size()), 0);
    const int32_t rc = audio_->Encode(chunk, int32_t(chunkBytes_), audioOut_.data(),
                                      int32_t(audioOut_.size()), &produced, nullptr);
    if (rc) {
      EngineTrace(u"encode error, code = %d\r\n", int(rc));
      return rc;
    }
    if (produced < 0 || size_t(produced) > audioOut_.size()) return kRecAudioOutputTooLarge;
    EngineTrace(u"After EncodeFrame: %x, %d, %x, %d, %d\r\n", unsigned(uintptr_t(chunk)),
                int(chunkBytes_), unsigned(uintptr_t(audioOut_.data())), int(audioOut_.size()),
                int(produced));
    double whole = 0;
    const double frac = std::modf(chunkMs_, &whole);
    uint32_t d = uint32_t(whole);
    if (carried_ >= 1) {
      d += 1;
      carried_ -= 1;
    } else {
      carried_ += frac;
    }
    if (produced > 0 && WouldPassLimit(produced)) return kRecLimitReached;
    if (produced > 0)
      if (int32_t w = writer_->WriteAudio(audioOut_.data(), produced, d)) return w;
    if (sizeLimit_ != 0xFFFFFFFFu) {
      uint32_t size = 0;
      writer_->GetSize(&size);
      if (uint64_t(size) + 1024 > sizeLimit_) {
        const uint32_t rest = len - at;
        SysMemCopy(staging_.data(), data + at, std::min(rest, chunkBytes_ - 1));
        stagingFill_ = std::min(rest, chunkBytes_ - 1);
        return kRecLimitReached;
      }
    }
  }
  if (len > at) {
    SysMemCopy(staging_.data(), data + at, len - at);
    stagingFill_ = len - at;
  }
  return 0;
}

// A write that would take the file past the size limit's 1024-byte reserve
// is not made: checked after the write only, one large frame could carry a
// clip past the room the card has left.
bool CMisWriter::WouldPassLimit(int32_t length) {
  if (sizeLimit_ == 0xFFFFFFFFu || length <= 0) return false;
  uint32_t size = 0;
  writer_->GetSize(&size);
  return uint64_t(size) + uint64_t(length) + 1024 > sizeLimit_;
}

int32_t CMisWriter::FinishSound() {
  if (audioInput_ != FourCC("pcm ") || !stagingFill_ || staging_.empty()) return 0;
  if (!writer_ || !audio_) return kRecMissingObject;
  SysMemSet(staging_.data() + stagingFill_, 0, chunkBytes_ - stagingFill_);
  stagingFill_ = 0;
  int32_t produced = 0;
  if (int32_t rc = audio_->Encode(staging_.data(), int32_t(chunkBytes_), audioOut_.data(),
                                  int32_t(audioOut_.size()), &produced, nullptr))
    return rc;
  if (produced <= 0 || size_t(produced) > audioOut_.size()) return kRecAudioOutputTooLarge;
  if (WouldPassLimit(produced)) return kRecLimitReached;
  return writer_->WriteAudio(audioOut_.data(), produced, uint32_t(chunkMs_ + 0.5));
}

int32_t CMisWriter::IsKeyFrame(uint32_t codec, const uint8_t* d, int32_t length) {
  if (codec != FourCC("263 ") && codec != FourCC("m4vs")) return 1;
  // The test reads bytes 4, 5 and 7: a shorter frame is no picture.
  if (!d || length < 8) return -1;
  if (codec == FourCC("m4vs")) return (d[4] & 0xC0) == 0;
  if ((d[4] & 0x1C) == 0x1C) {
    if ((d[4] & 3) == 0 && (d[5] & 0x80)) return (d[7] & 0x1C) == 0;
    return (d[5] & 0x30) == 0;
  }
  return (d[4] & 2) == 0;
}

int32_t CMisWriter::WriteVideoFrame(const uint8_t* data, int32_t length, uint32_t stamp) {
  if (!data) return kRecBadArg;
  if (!writer_) return kRecMissingObject;
  const uint8_t* bytes = data;
  int32_t n = length, key = 0;
  if (videoInput_ == FourCC("y420")) {
    if (!video_) return kRecMissingObject;
    if (videoOut_.empty()) videoOut_.assign(size_t(videoRec_.width) * videoRec_.height * 3, 0);
    if (videoOut_.empty()) return kRecNoMemory;
    int32_t produced = 0;
    const int32_t rc =
        video_->Encode(data, length, videoOut_.data(), int32_t(videoOut_.size()), &produced, &key);
    if (rc) {
      EngineTrace(u"??\r\n");
      return rc;
    }
    if (produced < 0 || size_t(produced) > videoOut_.size()) return kRecVideoOutputTooLarge;
    bytes = videoOut_.data(), n = produced;
  } else {
    key = IsKeyFrame(videoCodec_, data, length);
    if (key < 0) return kRecBadArg;
  }
  if (WouldPassLimit(n)) return kRecLimitReached;
  int32_t rc = writer_->WriteVideo(bytes, n, key ? 0 : 1, stamp);
  EngineTrace(u"dump %d\r\n", int(rc));
  if (rc == 0 && sizeLimit_ != 0xFFFFFFFFu) {
    uint32_t size = 0;
    writer_->GetSize(&size);
    if (uint64_t(size) + 1024 > sizeLimit_) rc = kRecLimitReached;
  }
  return rc;
}

int32_t CMisWriter::GetSize(uint32_t* size) {
  return writer_ ? writer_->GetSize(size) : kRecMissingObject;
}

int32_t CMisWriter::SetProperty(uint32_t id, const void* value) {
  if (!value) return kRecBadArg;
  const uint32_t v = *static_cast<const uint32_t*>(value);
  switch (id) {
    case kPropAudioInputFormat: audioInput_ = v; return 0;
    case kPropVideoInputFormat: videoInput_ = v; return 0;
    case kPropPrepareEncoders: return PrepareEncoders();
    case kPropFinishSound: return FinishSound();
    case kPropStatsSettings:
      SysMemCopy(stats_, value, sizeof stats_);
      if (video_) video_->SetProperty(id, value);
      if (audio_) audio_->SetProperty(id, value);
      if (writer_) writer_->SetProperty(id, value);
      return 0;
    case kPropMaxSize: sizeLimit_ = v; return 0;
    case kPropPacketSize:
    case kPropEncoderSpare: return video_ ? video_->SetProperty(id, value) : kRecMissingObject;
    case kPropFrameRate:
    case kPropBitRate: {
      (id == kPropFrameRate ? videoRec_.frameRate : videoRec_.bitRate) = v;
      if (!writer_) return kRecMissingObject;
      writer_->SetVideoParam(&videoRec_);
      return video_ ? video_->SetProperty(id, value) : 0;
    }
    default:
      if (id >= 0x05000000 && id <= 0x06FFFFFF)
        return writer_ ? writer_->SetProperty(id, value) : kRecMissingObject;
      return kRecNotSupported;
  }
}

int32_t CMisWriter::GetProperty(uint32_t id, void* value) {
  if (!value) return kRecBadArg;
  auto* w = static_cast<uint32_t*>(value);
  switch (id) {
    case kPropAudioFrameSize: {
      uint32_t in = 0;
      if (audio_) audio_->GetProperty(kPropInputFrameSize, &in);
      *w = in * (audioCodec_ == FourCC("amrn") ? 4 : audioCodec_ == FourCC("imaa") ? 2 : 1);
      return 0;
    }
    case kPropMaxSize: *w = sizeLimit_; return 0;
    case kPropStatistics: {
      auto* r = static_cast<EngineStatsRequest*>(value);
      EngineStatsSlot s{};
      if (video_ && video_->GetProperty(kPropStatistics, &s) == 0) r->slot[5] = s;
      if (audio_ && audio_->GetProperty(kPropStatistics, &s) == 0) r->slot[4] = s;
      if (writer_) writer_->GetProperty(kPropStatistics, r);
      return 0;
    }
    case 0x3000004: return 0;
    case kPropFileParams: SysMemCopy(value, &file_, sizeof file_); return 0;
    case kPropAudioRecord: SysMemCopy(value, &audioRec_, sizeof audioRec_); return 0;
    case kPropPacketSize:
    case kPropEncoderSpare:
    case kPropFrameRate:
    case kPropBitRate: return video_ ? video_->GetProperty(id, value) : kRecMissingObject;
    default:
      if (id >= 0x05000000 && id <= 0x06FFFFFF)
        return writer_ ? writer_->GetProperty(id, value) : kRecMissingObject;
      return kRecNotSupported;
  }
}

// ---- MISMgr -------------------------------------------------------------------------

MISMgr::~MISMgr() {
  for (Buffer& b : pool_) delete[] b.raw;
  delete[] descs_;
  if (lock_) SysMutexDestroy(lock_);
}

int32_t MISMgr::Start() {
  FileParams fp{};
  if (int32_t rc = writer_->GetProperty(kPropFileParams, &fp)) return rc;
  carriesVideo_ = fp.hasVideo != 0;
  carriesAudio_ = fp.hasAudio != 0;
  if (carriesAudio_)
    if (int32_t rc = SetUpPool()) return rc;
  if (!carriesAudio_ && !carriesVideo_) return kRecNotSupported;
  running_ = true;
  return 0;
}

int32_t MISMgr::Stop() {
  running_ = false;
  lastVideo_ = 0;
  lastAudio_ = 0;
  return 0;
}

int32_t MISMgr::SetUpPool() {
  if (!pool_.empty()) {
    SysMutexLock(lock_);
    free_.clear(), filled_.clear();
    for (int i = 0; i < kBuffers; ++i) pool_[size_t(i)].uses = 0, free_.push_back(i);
    SysMutexUnlock(lock_);
    return 0;
  }
  AudioParams ar{};
  if (int32_t rc = writer_->GetProperty(kPropAudioRecord, &ar)) return rc;
  if (!bufferSize_) return kRecSubObjectFailed;
  lock_ = SysMutexCreate();
  descs_ = new (std::nothrow) AudioBufferDesc[kBuffers]();
  if (!lock_ || !descs_) return kRecSubObjectFailed;
  pool_.resize(kBuffers);
  free_.reserve(kBuffers), filled_.reserve(kBuffers);
  for (int i = 0; i < kBuffers; ++i) {
    Buffer& b = pool_[size_t(i)];
    b.raw = new (std::nothrow) uint8_t[bufferSize_ + 16];
    if (!b.raw) return kRecSubObjectFailed;
    b.data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(b.raw) + 15) & ~uintptr_t(15));
    b.size = bufferSize_;
    free_.push_back(i);
  }
  return 0;
}

int32_t MISMgr::FilledCount() {
  if (!lock_) return 0;
  SysMutexLock(lock_);
  const int32_t n = int32_t(filled_.size());
  SysMutexUnlock(lock_);
  return n;
}

int32_t MISMgr::WriteVideo(uint32_t stamp, const uint8_t* data, const FrameInfo* info) {
  if (!running_) return kRecNotReady;
  if (!carriesVideo_) return kRecNotSupported;
  if (!data || !info) {
    EngineTrace(u"MISMgr::WriteVideo: pointer is null, 0x%08x, 0x%08x\r\n",
                unsigned(uintptr_t(data)), unsigned(uintptr_t(info)));
    return kRecBadArg;
  }
  lastVideo_ = writer_->WriteVideoFrame(data, int32_t(info->length), stamp);
  if (lastVideo_) EngineTrace(u"MISMgr::WriteVideo: error ,code is %d\r\n", int(lastVideo_));
  return lastVideo_;
}

int32_t MISMgr::WriteAudio(bool drain, bool write) {
  if (!running_) return kRecNotReady;
  if (!carriesAudio_) return kRecNotSupported;
  if (pool_.empty()) return kRecMissingObject;
  SysMutexLock(lock_);
  const size_t filledAtStart = filled_.size();
  SysMutexUnlock(lock_);
  if (filledAtStart == 0) return kRecAudioUnderflow;
  const bool overflow = filledAtStart == size_t(kBuffers);
  for (int n = 0; n < (drain ? 3 : 1); ++n) {
    SysMutexLock(lock_);
    if (filled_.empty()) {
      SysMutexUnlock(lock_);
      break;
    }
    Buffer& b = pool_[size_t(filled_.front())];
    ++b.uses;
    const AudioBufferDesc d = *b.desc;
    SysMutexUnlock(lock_);
    int32_t limit = 0;
    if (write) {
      int32_t consumed = 0;
      const int32_t rc = writer_->WriteAudioData(d.data, int32_t(d.length), &consumed, d.duration);
      // At the limit the buffer was written all the same: it goes back to
      // the free list, never to be written twice.
      if (rc && rc != kRecLimitReached) {
        lastAudio_ = rc;
        SysMutexLock(lock_);
        --b.uses;
        const bool full = filled_.size() == size_t(kBuffers);
        SysMutexUnlock(lock_);
        EngineTrace(u"MISMgr::WriteAudio: error, code is %d\r\n", int(rc));
        if (full) carriesAudio_ = false;
        return rc;
      }
      limit = rc;
    }
    SysMutexLock(lock_);
    if (--b.uses <= 0) {
      b.uses = 0;
      free_.push_back(filled_.front());
      filled_.erase(filled_.begin());
    }
    SysMutexUnlock(lock_);
    EngineTrace(u"MISMgr::WriteAudio: length is: %d, time stamp is: %d\r\n", int(d.length),
                int(d.stamp));
    if (limit) return limit;
  }
  return overflow ? kRecAudioOverflow : 0;
}

int32_t MISMgr::GetBufferState(int32_t* state) {
  if (!running_ || !carriesAudio_) {
    if (state) *state = 0;
    return 0;
  }
  const int32_t n = FilledCount();
  int32_t s = 1;
  if (n == 0)
    s = 2;
  else if (n > 14) {
    EngineTrace(u"Audio buffer full, code %d\r\n", int(lastAudio_.load()));
    s = 3;
  }
  if (state) *state = s;
  return s == 3 ? 0 : lastAudio_.load();
}

int32_t MISMgr::SetProperty(uint32_t id, const void* value) {
  if (!value) return kRecBadArg;
  if (id == kPropAudioBufferSize) return bufferSize_ = *static_cast<const uint32_t*>(value), 0;
  if (id == kPropStatsSettings) return 0;
  return kRecNotSupported;
}

int32_t MISMgr::GetFreeBuffer(uint8_t** data, uint32_t* size) {
  if (!running_) return kRecNotReady;
  if (!carriesAudio_) return kRecNotSupported;
  if (pool_.empty() || !data || !size) return 1;
  SysMutexLock(lock_);
  EngineTrace(u"Audio buffer size = %d/%d\r\n", int(filled_.size()), int(kBuffers));
  int32_t rc = 0;
  if (filled_.size() == size_t(kBuffers)) {
    rc = kRecAudioOverflow;
  } else if (free_.empty()) {
    rc = 1;
  } else {
    const int i = free_.front();
    Buffer& b = pool_[size_t(i)];
    if (!b.desc) b.desc = &descs_[i], b.desc->data = b.data, b.desc->buffer = &b;
    *data = b.data, *size = b.size;
  }
  SysMutexUnlock(lock_);
  return rc;
}

int32_t MISMgr::QueueFilled(uint8_t* data, uint32_t length, uint32_t stamp) {
  if (!running_) return kRecNotReady;
  if (!carriesAudio_) return kRecNotSupported;
  if (pool_.empty()) return 1;
  SysMutexLock(lock_);
  int found = -1;
  for (int i = 0; i < kBuffers; ++i)
    if (descs_[i].data == data) found = i;
  int32_t rc = kRecBadArg;
  if (found >= 0) {
    AudioBufferDesc& d = descs_[found];
    d.length = length;
    d.duration = stamp > lastStamp_ ? stamp - lastStamp_ : 0;
    d.stamp = stamp;
    lastStamp_ = stamp;
    for (size_t k = 0; k < free_.size(); ++k)
      if (free_[k] == found) free_.erase(free_.begin() + std::ptrdiff_t(k));
    filled_.push_back(found);
    rc = 0;
  }
  SysMutexUnlock(lock_);
  return rc;
}

}  // namespace camrec
