// The MP4/3GP muxer: lays the file out as ftyp (24 bytes), the mdat header
// (size patched at close), the samples in arrival order with spilled table
// blocks between them, and the moov written at close.
//
//   created --(info, params)--> configured --first write: Start--> started
//     --Mp4MuxClose: FinishTracks, moov, flush, mdat size--> released
#include <new>

#include "ce/bytes.h"
#include "muxer.h"

using namespace mp4;

namespace {

// 32 ASCII characters and the NUL.
const char kNotice[] = "Recorded by the camera recorder.";
static_assert(sizeof(kNotice) == 33);

constexpr uint32_t kVideoScratch = 0;
constexpr uint32_t kSoundScratchAfterVideo = 0x14000;
constexpr uint32_t kTrackScratch = 0x10000;

const uint16_t kAmrNbBits[16] = {95, 103, 118, 134, 148, 159, 204, 244, 35, 0, 0, 0, 0, 0, 0, 0};
const uint16_t kAmrWbBits[16] = {132, 177, 253, 285, 317, 365, 397, 461, 477, 35, 0, 0, 0, 0, 0, 0};

bool IsAmr(uint32_t codec) { return codec == FourCC("amrn") || codec == FourCC("amrw"); }

void Release(Mp4Mux* m) {
  if (m->stream) {
    m->stream->Detach();
    delete m->stream;
  }
  if (m->file) SysFileClose(m->file);
  m->started = false;
  delete m->movie;  // the tracks, udta and mvhd are its children
  delete m->fileType;
  delete m->mediaData;
  SysMemFree(nullptr, m->videoConfig);
  SysMemFree(nullptr, m->soundConfig);
  SysMemFree(nullptr, m->scratch);
  SysMemFree(nullptr, m->amrStage);
  SysMemFree(nullptr, m->notices);
  delete m;
}

int32_t CopyBytes(const void* value, uint8_t** out, uint32_t* outLength) {
  const auto* v = static_cast<const Mp4MuxBytes*>(value);
  if (v->length < 0 || (v->length > 0 && !v->data)) return kMp4BadArg;
  uint8_t* copy = nullptr;
  if (v->length > 0) {
    copy = static_cast<uint8_t*>(SysMemAlloc(nullptr, size_t(v->length)));
    if (!copy) return kMp4NoMemory;
    SysMemCopy(copy, v->data, size_t(v->length));
  }
  SysMemFree(nullptr, *out);
  *out = copy;
  *outLength = uint32_t(v->length);
  return 0;
}

int32_t SetTrackTimes(Mp4Mux* m, CTrackBox* t) {
  if (!m->timesGiven) return 0;
  if (!t->tkhd || !t->mdia || !t->mdia->mdhd) return kMp4MissingBox;
  t->tkhd->creation = t->mdia->mdhd->creation = m->creation;
  t->tkhd->modification = t->mdia->mdhd->modification = m->modification;
  return 0;
}

int32_t PrepareVideo(Mp4Mux* m) {
  CTrackBox* t = m->video;
  uint32_t entry;
  switch (m->videoInfo.codec) {
    case FourCC("263 "): entry = FourCC("s263"); break;
#if !TREK_VOXCAP_BUILD
    case FourCC("264 "): entry = FourCC("avc1"); break;
#endif
    case FourCC("m4vs"): entry = FourCC("mp4v"); break;
    default: return kMp4Unsupported;
  }
  MP4_TRY(t->Prepare(FourCC("vide"), entry, m->file));
  t->video = m->videoInfo;
  t->tkhd->trackId = 1;
  t->tkhd->width = m->videoInfo.width;
  t->tkhd->height = m->videoInfo.height;
  t->mdia->mdhd->timeScale = 1000;
  t->mdia->stsd->width = uint16_t(m->videoInfo.width);
  t->mdia->stsd->height = uint16_t(m->videoInfo.height);
  t->mdia->stsd->frameCount = 1;
  MP4_TRY(t->mdia->stsc->AddEntry(1, 1, 1));
  t->AttachScratch(m->scratch, kVideoScratch);
  return SetTrackTimes(m, t);
}

int32_t PrepareSound(Mp4Mux* m) {
  CTrackBox* t = m->sound;
  uint32_t entry;
  switch (m->audioInfo.codec) {
    case FourCC("aac "): entry = FourCC("mp4a"); break;
    case FourCC("amrn"): entry = FourCC("samr"); break;
    case FourCC("amrw"): entry = FourCC("sawb"); break;
    case FourCC("evrc"): entry = FourCC("sevc"); break;
    case FourCC("mp3 "): entry = FourCC("mp3a"); break;
    case FourCC("qcp "): entry = FourCC("sqcp"); break;
    default: return kMp4Unsupported;
  }
  MP4_TRY(t->Prepare(FourCC("soun"), entry, m->file));
  t->audio = m->audioInfo;
  t->tkhd->trackId = 2;
  t->tkhd->volume = 0x01000000;
  t->mdia->mdhd->timeScale = m->audioInfo.sampleRate;
  CSampleDescriptionBox* d = t->mdia->stsd;
  d->sampleRate = m->audioInfo.sampleRate << 16;
  d->channels = uint16_t(m->audioInfo.channels);
  d->sampleBits = uint16_t(m->audioInfo.bitsPerSample);
  if (auto* damr = static_cast<CAMRSpecificBox*>(d->FindChild(nullptr, FourCC("damr"))))
    damr->periodFrames = uint16_t(m->amrMsPerSample ? m->amrMsPerSample / 20 : 1);
  MP4_TRY(t->mdia->stsc->AddEntry(1, 1, 1));
  t->AttachScratch(m->scratch, m->video ? kSoundScratchAfterVideo : 0);
  return SetTrackTimes(m, t);
}

int32_t PrepareText(Mp4Mux* m) {
  CTrackBox* t = m->text;
  MP4_TRY(t->Prepare(FourCC("text"), FourCC("tx3g"), m->file));
  MP4_TRY(ApplyTextInfo(t, m->textInfo));
  uint32_t offset = 0;
  if (m->sound)
    offset = (m->video ? kSoundScratchAfterVideo : 0) + kTrackScratch;
  else if (m->video)
    offset = kSoundScratchAfterVideo;
  t->AttachScratch(m->scratch, offset);
  return SetTrackTimes(m, t);
}

// The file type box and the media data header.
int32_t WriteHead(Mp4Mux* m) {
  if (m->bufferSize != 0) MP4_TRY(m->stream->SetBufferSize(m->bufferSize));
  MP4_TRY(m->stream->Attach(m->file));
  uint32_t n = 0;
  MP4_TRY(m->fileType->Write(&n, m->file));
  m->bytesWritten = n;
  return m->mediaData->Prepare(0, 0, m->file);
}

int32_t Start(Mp4Mux* m) {
#if !TREK_VOXCAP_BUILD
  MP4_TRY(WriteHead(m));
#endif
  const struct {
    uint32_t wanted;
    CTrackBox** slot;
    uint32_t kind;
  } kinds[] = {{m->container.hasVideo, &m->video, FourCC("vide")},
               {m->container.hasSound, &m->sound, FourCC("soun")},
               {m->container.hasText, &m->text, FourCC("text")}};
  for (const auto& k : kinds) {
    if (!k.wanted) continue;
    auto* t = new (std::nothrow) CTrackBox(m->stream);
    if (!t) return kMp4NoMemory;
    t->kind = k.kind;
    t->mdat = m->mediaData;
    m->movie->AddChild(t);
    *k.slot = t;
  }
  // The notice; without it the file simply has no udta.
  m->notices = static_cast<NoticeRecord*>(SysMemAlloc(nullptr, sizeof(NoticeRecord)));
  if (m->notices) {
    m->notices[0] = NoticeRecord{FourCC("cprt"), 0x15C7, reinterpret_cast<const uint8_t*>(kNotice),
                                 sizeof kNotice};
    m->noticeCount = 1;
    if (auto* udta = new (std::nothrow) CUserDataBox(m->stream)) {
      udta->records = m->notices;
      udta->count = m->noticeCount;
      m->movie->AddChild(udta);
    }
  }
  auto* mvhd = new (std::nothrow) CMovieHeaderBox(m->stream);
  if (!mvhd) return kMp4NoMemory;
  m->movie->AddChild(mvhd);
  if (m->timesGiven) {
    mvhd->creation = m->creation;
    mvhd->modification = m->modification;
  }
  if (m->video) MP4_TRY(PrepareVideo(m));
  if (m->sound) MP4_TRY(PrepareSound(m));
  if (m->text) MP4_TRY(PrepareText(m));
  if (m->video && m->videoConfig) {
    m->video->config = m->videoConfig;
    m->video->configLength = m->videoConfigLength;
  }
  if (m->sound && m->soundConfig) {
    m->sound->config = m->soundConfig;
    m->sound->configLength = m->soundConfigLength;
  }
  m->started = true;
  return 0;
}

CMovieHeaderBox* MovieHeader(Mp4Mux* m) {
  return static_cast<CMovieHeaderBox*>(m->movie->FindChild(nullptr, FourCC("mvhd")));
}

int32_t FinishTracks(Mp4Mux* m) {
  if (m->video) {
    uint32_t end;
    if (m->lastFrameMs)
      end = m->lastVideoStamp + m->lastFrameMs;
    else if (m->sound && m->soundMs > m->lastVideoStamp)
      end = m->soundMs;
    else
      end = m->lastVideoStamp + m->lastVideoStep;
    // A clip of one frame has no step to repeat; it lasts one frame period
    // (1 ms without a frame rate) so its last run is not empty.
    if (end <= m->lastVideoStamp)
      end = m->lastVideoStamp + (m->videoInfo.frameRate ? 1000 / m->videoInfo.frameRate : 1);
    m->video->totalMs = end;
  }
  if (m->sound) m->sound->totalMs = m->soundMs;
  if (m->text) {
    m->text->totalMs = m->textEnd;
    MP4_TRY(AddTextEdit(m->text, m->textEnd, 0, true));
  }
  CTrackBox* tracks[3] = {m->video, m->sound, m->text};
  for (CTrackBox* t : tracks)
    if (t) MP4_TRY(t->FinishTiming(t->totalMs));
  // The longest track sets the movie's time scale; on equal lengths video
  // goes before sound and sound before text. A track without samples is
  // left out of the file, so it does not choose.
  CTrackBox* longest = nullptr;
  double longestSeconds = -1;
  for (CTrackBox* t : tracks) {
    if (!t || t->samples == 0) continue;
    const uint32_t scale = t->mdia->mdhd->timeScale;
    const double s = scale ? double(t->mdia->mdhd->duration) / scale : 0;
    if (s > longestSeconds) {
      longestSeconds = s;
      longest = t;
    }
  }
  CMovieHeaderBox* mvhd = MovieHeader(m);
  if (!mvhd) return kMp4MissingBox;
  if (longest) {
    mvhd->timeScale = longest->mdia->mdhd->timeScale;
    mvhd->duration = longest->mdia->mdhd->duration;
    for (CTrackBox* t : tracks) {
      if (!t || t == longest) continue;
      const uint32_t scale = t->mdia->mdhd->timeScale;
      const double s = scale ? double(t->mdia->mdhd->duration) / scale : 0;
      t->tkhd->duration = uint32_t(double(mvhd->timeScale) * s);
    }
    if (m->text && m->text->edts && m->text->edts->list)
      m->text->edts->list->movieTimeScale = mvhd->timeScale;
  }
  bool spilled = false;
  for (CTrackBox* t : tracks)
    if (t && t->HasSpilled()) spilled = true;
  if (spilled)
    for (CTrackBox* t : tracks)
      if (t) MP4_TRY(t->SpillAll(m->file));
  m->mediaData->size = uint32_t(m->stream->Position(m->file) - 24);
  return 0;
}

int32_t Finish(Mp4Mux* m) {
  MP4_TRY(FinishTracks(m));
  uint32_t n = 0;
  MP4_TRY(m->movie->Write(&n, m->file));
  MP4_TRY(m->stream->Detach());
  uint8_t size[4];
  ce::put_be32(size, m->mediaData->size);
  if (SysFileSeek(m->file, 0, 24) != 0) return kMp4SeekFailed;
  if (SysFileWrite(m->file, size, 4) != 4) return kMp4ShortWrite;
  return 0;
}

// Size of `frames` storage-format AMR frames at the start of data (format
// 3 or AMR-NB); 769 for a bad header or a run beyond the input.
int32_t MeasureAmr(const uint8_t* data, uint32_t size, uint32_t frames, bool wide, uint32_t* out) {
  const uint16_t* bits = wide ? kAmrWbBits : kAmrNbBits;
  uint32_t at = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    if (at >= size) return kMp4BadData;
    const uint32_t type = data[at] >> 3;
    if (type > 15) return kMp4BadData;
    at += (bits[type] + 7u) / 8u + 1u;
    if (at > size) return kMp4BadData;
  }
  *out = at;
  return 0;
}

}  // namespace

// ---- track operations -------------------------------------------------------------

namespace mp4 {

int32_t EnsureStarted(Mp4Mux* m) { return m->started ? 0 : Start(m); }

void CTrackBox::AttachScratch(uint8_t* area, uint32_t offset) {
  mdia->stts->AttachScratch(area, offset);
  mdia->stco->AttachScratch(area, offset + 0x8000);
  mdia->stsz->AttachScratch(area, offset + 0xC000);
  if (mdia->stss) mdia->stss->AttachScratch(area, offset + 0x10000);
}

bool CTrackBox::HasSpilled() const {
  return mdia->stts->HasSpilled() || mdia->stco->HasSpilled() || mdia->stsz->HasSpilled() ||
         (mdia->stss && mdia->stss->HasSpilled());
}

int32_t CTrackBox::SpillAll(SysFile* f) {
  MP4_TRY(mdia->stts->SpillPartialBlock(f));
  MP4_TRY(mdia->stco->SpillPartialBlock(f));
  MP4_TRY(mdia->stsz->SpillPartialBlock(f));
  if (mdia->stss) MP4_TRY(mdia->stss->SpillPartialBlock(f));
  return 0;
}

int32_t CTrackBox::WriteAvcNal(const uint8_t* data, uint32_t size, uint32_t* written) {
  uint32_t skip;
  if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1)
    skip = 4;
  else if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1)
    skip = 3;
  else
    return kMp4BadData;
  MP4_TRY(stream->WriteU32(size - skip));
  MP4_TRY(stream->Put(data + skip, int32_t(size - skip)));
  *written = size - skip + 4;
  return 0;
}

int32_t CTrackBox::WriteSample(int32_t nonKey, const uint8_t* data, uint32_t* size,
                               int64_t* offset) {
  if (!data || !size || *size < 1 || !mdia) return kMp4BadArg;
  // Every table must take this sample before anything is written, so a full
  // spill-position table leaves the file consistent and closable.
  const bool key = nonKey == 0 && mdia->stss;
  if (!mdia->stsz->CanAdd() || !mdia->stco->CanAdd() || !mdia->stts->CanAdd() ||
      (key && !mdia->stss->CanAdd()))
    return kMp4NoMemory;
  ++samples;
  uint32_t n = *size;
  auto fail = [&](int32_t rc) {
    --samples;
    return rc;
  };
  if (samples == 1) {
    CSampleDescriptionBox* d = mdia->stsd;
    if (entryType == FourCC("mp4v")) {
      auto* esd = static_cast<CESDBox*>(d->FindChild(nullptr, FourCC("esds")));
      if (!esd) return fail(kMp4MissingBox);
      if (config) {
        if (int32_t rc = esd->SetDecoderSpecificInfo(config, configLength, true)) return fail(rc);
        d->SetDecoderConfigLength(configLength);
      } else if (n >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0) {
        if (n >= 28) {
          if (int32_t rc = esd->SetDecoderSpecificInfo(data, 28, false)) return fail(rc);
          data += 18;
          n -= 18;
        } else {
          // Too short to hold the headers it starts with: no configuration,
          // and nothing read beyond the frame.
          if (int32_t rc = esd->SetDecoderSpecificInfo(nullptr, 0, true)) return fail(rc);
          d->SetDecoderConfigLength(0);
        }
      } else {
        int64_t vop = -1;
        for (int64_t i = 0; i + 5 <= int64_t(n); ++i)
          if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) {
            vop = i;
            break;
          }
        if (vop < 4) return fail(kMp4BadData);
        if (int32_t rc = esd->SetDecoderSpecificInfo(data, uint32_t(vop), true)) return fail(rc);
        d->SetDecoderConfigLength(uint32_t(vop));
        data += vop;
        n -= uint32_t(vop);
      }
    } else if (entryType == FourCC("avc1")) {
      auto* avc = static_cast<CAVCSpecificBox*>(d->FindChild(nullptr, FourCC("avcC")));
      if (!avc) return fail(kMp4MissingBox);
      if (int32_t rc = avc->SetParameterSets(config, configLength)) return fail(rc);
    } else if (entryType == FourCC("mp4a") && config) {
      auto* esd = static_cast<CESDBox*>(d->FindChild(nullptr, FourCC("esds")));
      if (!esd) return fail(kMp4MissingBox);
      if (int32_t rc = esd->SetDecoderSpecificInfo(config, configLength, false)) return fail(rc);
      d->SetDecoderConfigLength(configLength);
    }
  }
  if (key)
    if (int32_t rc = mdia->stss->AddValue(samples)) return fail(rc);
  *offset = stream->Position(file);
  if (entryType == FourCC("avc1")) {
    uint32_t written = 0;
    if (int32_t rc = WriteAvcNal(data, n, &written)) return fail(rc);
    n = written;
  } else if (int32_t rc = stream->Put(data, int32_t(n))) {
    return fail(rc);
  }
  *size = n;
  return 0;
}

int32_t CTrackBox::RecordSample(uint32_t size, int64_t offset) {
  if (size < 1 || offset < 1) return kMp4BadArg;
  MP4_TRY(mdia->stsz->AddSampleSize(size));
  return mdia->stco->AddValue(uint32_t(offset));
}

int32_t CTrackBox::AddVideoTime(int64_t timeStamp, bool final) {
  if (previousStamp < 0 && runCount == 0 && !final) {
    previousStamp = timeStamp;
    return 0;
  }
  const int64_t previous = runCount == 0 ? 0 : previousStamp;
  const int64_t d = timeStamp - previous;
  const uint32_t delta = d > 0 ? uint32_t(d) : 0;
  int32_t rc = 0;
  if (runCount && runDelta == delta) {
    ++runCount;
  } else {
    if (runCount) rc = mdia->stts->AddRun(runCount, runDelta);
    runCount = 1;
    runDelta = delta;
  }
  if (final && rc == 0) {
    rc = mdia->stts->AddRun(runCount, runDelta);
    runCount = 0;
  }
  previousStamp = timeStamp;
  return rc;
}

int32_t CTrackBox::FinishTiming(uint32_t total) {
  if (!tkhd || !mdia || !mdia->mdhd || !mdia->stts) return kMp4MissingBox;
  const uint32_t scaled = uint32_t(double(mdia->mdhd->timeScale) * double(total) * 0.001);
  tkhd->duration = mdia->mdhd->duration = scaled;
  if (kind == FourCC("vide")) {
    if (samples == 0) return 0;
    return AddVideoTime(total, true);
  }
  if (kind == FourCC("soun")) {
    if (samples == 0) return 0;
    return mdia->stts->AddRun(samples, uint32_t(double(scaled) / samples + 0.5));
  }
  if (runCount) {
    MP4_TRY(mdia->stts->AddRun(runCount, runDelta));
    runCount = 0;
  }
  return 0;
}

}  // namespace mp4

// ---- entry points ------------------------------------------------------------------

int32_t Mp4MuxCreate(const WCHAR* path, Mp4Mux** out) {
  if (!out) return kMp4BadArg;
  *out = nullptr;
  if (!path) return kMp4NoFile;
  auto* m = new (std::nothrow) Mp4Mux;
  if (!m) return kMp4NoMemory;
  m->file = SysFileOpen(path, 5);
  if (!m->file) {
    delete m;
    return kMp4NoFile;
  }
  m->stream = new (std::nothrow) CBoxStream;
  if (m->stream) m->fileType = new (std::nothrow) CFileTypeBox(m->stream);
  if (m->stream) m->movie = new (std::nothrow) CMovieBox(m->stream);
  if (m->stream) m->mediaData = new (std::nothrow) CMediaDataBox(m->stream);
  m->scratch = static_cast<uint8_t*>(SysMemAlloc(nullptr, kScratchBytes));
  if (!m->stream || !m->fileType || !m->movie || !m->mediaData || !m->scratch) {
    Release(m);
    return kMp4NoMemory;
  }
#if TREK_VOXCAP_BUILD
  // This build lays the head down at once: a file that exists is a file
  // that a reader recognises, samples or not.
  if (WriteHead(m) != 0) {
    Release(m);
    return kMp4NoMemory;
  }
#endif
  *out = m;
  return 0;
}

int32_t Mp4MuxSetContainerInfo(Mp4Mux* m, const Mp4ContainerInfo* info) {
  if (!m || !info) return kMp4BadArg;
  m->container = *info;
  return 0;
}

int32_t Mp4MuxSetVideoInfo(Mp4Mux* m, const Mp4VideoInfo* info) {
  if (!m || !info) return kMp4BadArg;
  m->videoInfo = *info;
  return 0;
}

int32_t Mp4MuxSetAudioInfo(Mp4Mux* m, const Mp4AudioInfo* info) {
  if (!m || !info) return kMp4BadArg;
  m->audioInfo = *info;
  return 0;
}

int32_t Mp4MuxSetTextInfo(Mp4Mux* m, const Mp4TextInfo* info) {
  if (!m || !info) return kMp4BadArg;
  m->textInfo = *info;
  m->container.hasText = 1;
  return 0;
}

int32_t Mp4MuxSetParam(Mp4Mux* m, int32_t id, const void* value) {
  if (!m || !value) return kMp4BadArg;
  const auto* words = static_cast<const uint32_t*>(value);
  switch (id) {
    case kMp4ParamVideoConfig: return CopyBytes(value, &m->videoConfig, &m->videoConfigLength);
#if TREK_VOXCAP_BUILD
    case kMp4ParamAmrMsPerSample: {
      // Only an accepted length is kept.
      const uint32_t ms = words[0] / 20 * 20;
      if (ms < 20 || ms > 320) return kMp4BadArg;
      m->amrMsPerSample = ms;
      return 0;
    }
#else
    case kMp4ParamAudioConfig: return CopyBytes(value, &m->soundConfig, &m->soundConfigLength);
    case kMp4ParamAmrMsPerSample: {
      // Stored even when refused: 0 later means 20 ms.
      const uint32_t ms = words[0] / 20 * 20;
      m->amrMsPerSample = ms;
      return ms == 0 || ms > 320 ? kMp4BadArg : 0;
    }
    case kMp4ParamBufferSize: m->bufferSize = int32_t(words[0]); return 0;
#endif
    case kMp4ParamLastFrameMs: m->lastFrameMs = words[0]; return 0;
    case kMp4ParamTimes:
      m->creation = words[0];
      m->modification = words[1];
      m->timesGiven = true;
      return 0;
    default: return kMp4UnknownParam;
  }
}

int32_t Mp4MuxWriteVideo(Mp4Mux* m, const uint8_t* data, int32_t size, int32_t nonKey,
                         uint32_t timeStamp) {
  if (!m || !data || size <= 0) return kMp4BadArg;
  const bool avc = m->videoInfo.codec == FourCC("264 ");
  if (m->videoWritten && timeStamp <= m->lastVideoStamp && !avc) return kMp4BadArg;
  MP4_TRY(EnsureStarted(m));
  if (!m->video) return kMp4NoFile;
  CTrackBox* t = m->video;
  if (avc && m->videoWritten && timeStamp == m->lastVideoStamp) {
    uint32_t written = 0;
    MP4_TRY(t->WriteAvcNal(data, uint32_t(size), &written));
    t->mdia->stsz->GrowLastSampleSize(written);
    m->bytesWritten += written;
    return 0;
  }
  uint32_t n = uint32_t(size);
  int64_t offset = 0;
  MP4_TRY(t->WriteSample(nonKey, data, &n, &offset));
  m->bytesWritten += n;
  MP4_TRY(t->RecordSample(n, offset));
  const int32_t rc = t->AddVideoTime(timeStamp, false);
  m->lastVideoStep = m->videoWritten ? timeStamp - m->lastVideoStamp : 0;
  m->lastVideoStamp = timeStamp;
  m->videoWritten = true;
  return rc;
}

int32_t Mp4MuxWriteAudio(Mp4Mux* m, const uint8_t* data, int32_t size, uint32_t duration) {
  if (!m || !data || size <= 0 || duration == 0) return kMp4BadArg;
  MP4_TRY(EnsureStarted(m));
  if (!m->sound) return kMp4NoFile;
  CTrackBox* t = m->sound;
  const uint32_t codec = m->audioInfo.codec;
  if (!IsAmr(codec)) {
    uint32_t n = uint32_t(size);
    int64_t offset = 0;
    MP4_TRY(t->WriteSample(1, data, &n, &offset));
    m->bytesWritten += n;
    m->soundMs += duration;
    return t->RecordSample(n, offset);
  }
  const bool wide = codec == FourCC("amrw");
  uint32_t left = uint32_t(size);
  if (wide) {
    if (m->amrWbFormat == 0) {
      if (duration % 20 != 0) return kMp4BadArg;
      const uint8_t* d = data;
      if (left >= 6 && d[0] == 0x21 && d[1] == 0x6B && d[4] <= 8 && d[5] == 0)
        m->amrWbFormat = 1;
      else if (left >= 6 &&
               ((d[0] == 0x21 && d[1] == 0x6B && d[4] == 0x7F && d[5] == 0) || d[4] == 0x81))
        m->amrWbFormat = 2;
      else
        m->amrWbFormat = 3;
    }
    // Bit-per-word formats do not fit the staging area's 100 bytes a frame.
    if (m->amrWbFormat != 3) return kMp4BadArg;
    if (left > 9 && SysMemCompare(data, "#!AMR-WB\n", 9) == 0) {
      data += 9;
      left -= 9;
    }
  }
  const uint32_t perSample = m->amrMsPerSample ? m->amrMsPerSample : 20;
  if (!m->amrStage) {
    m->amrStageCapacity = perSample / 20 * 100;
    m->amrStage = static_cast<uint8_t*>(SysMemAlloc(nullptr, m->amrStageCapacity));
    if (!m->amrStage) return kMp4NoMemory;
  }
  uint32_t remaining = duration;
  while (remaining > 0) {
    if (m->stagedMs + remaining < perSample) {
      if (m->stagedBytes + left > m->amrStageCapacity) return kMp4BadArg;
      SysMemCopy(m->amrStage + m->stagedBytes, data, left);
      m->stagedBytes += left;
      m->stagedMs += remaining;
      return 0;
    }
    const uint32_t takenMs = perSample - m->stagedMs;
    uint32_t n = 0;
    MP4_TRY(MeasureAmr(data, left, takenMs / 20, wide, &n));
    if (m->stagedBytes + n > m->amrStageCapacity) return kMp4BadArg;
    SysMemCopy(m->amrStage + m->stagedBytes, data, n);
    m->stagedBytes += n;
    uint32_t written = m->stagedBytes;
    int64_t offset = 0;
    MP4_TRY(t->WriteSample(1, m->amrStage, &written, &offset));
    MP4_TRY(t->RecordSample(written, offset));
    m->bytesWritten += written;
    m->soundMs += perSample;
    m->stagedBytes = 0;
    m->stagedMs = 0;
    data += n;
    left -= n;
    remaining -= takenMs;
  }
  return 0;
}

int32_t Mp4MuxGetFileSize(Mp4Mux* m, uint32_t* out) {
  if (!m || !out) return kMp4BadArg;
  uint32_t moov = 0;
  MP4_TRY(m->movie->GetSize(&moov, m->file, false));
  *out = m->bytesWritten + moov + 100;
  return 0;
}

int32_t Mp4MuxClose(Mp4Mux* m) {
  if (!m) return kMp4BadArg;
  int32_t rc = 0;
  if (m->file && m->started) rc = Finish(m);
  Release(m);
  return rc;
}
