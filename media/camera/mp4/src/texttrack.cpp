// The 3GPP timed-text track (TS 26.245): per sample a UTF-8 string and its
// modifier boxes, a new 'tx3g' entry whenever the sample's display set-up
// differs from the last entry, and an edit list whose empty edits stand for
// the gaps between samples.
#include <new>

#include "muxer.h"

using namespace mp4;

namespace mp4 {

// Turns each text call into one sample in the media data and keeps the tables and the edit list in
// step with it. Mp4MuxWriteText checks the order in time, has WriteTextSample put out the string
// and its modifier boxes, then records size, offset and duration. A gap before the sample goes to
// AddTextEdit, which closes the open edit and opens the next. The track's sample count doubles as
// the chunk number, since each text sample is its own chunk. AddSampleDuration joins equal
// durations into runs and holds the last run back until the final call.
CTrackBox::~CTrackBox() = default;

// capacity must be at least 1, for the closing zero. Text that does not fit is dropped whole, not
// cut. The unit 0x20AC becomes E2 82 AC.
uint32_t Utf16ToUtf8(const WCHAR* text, int32_t length, uint8_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint32_t c = text[i];  // surrogate halves are taken one by one
    const uint32_t need = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (n + need > capacity - 1) {
      out[0] = 0;
      return 0;
    }
    if (need == 1) {
      out[n++] = uint8_t(c);
    } else if (need == 2) {
      out[n++] = uint8_t(0xC0 | (c >> 6));
      out[n++] = uint8_t(0x80 | (c & 0x3F));
    } else {
      out[n++] = uint8_t(0xE0 | (c >> 12));
      out[n++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
      out[n++] = uint8_t(0x80 | (c & 0x3F));
    }
  }
  out[n] = 0;
  return n;
}

int32_t ApplyTextInfo(CTrackBox* t, const Mp4TextInfo& info) {
  if (!t->tkhd || !t->mdia || !t->mdia->mdhd) return kMp4MissingBox;
  t->textInfo = info;
  t->tkhd->trackId = 3;
  // 0xFFFF is -1 in the signed 16-bit layer field, which places the text in front of tracks on
  // layer 0.
  t->tkhd->layer = 0xFFFF;
  t->tkhd->x = info.left;
  t->tkhd->y = info.top;
  t->tkhd->width = uint32_t(info.right - info.left);
  t->tkhd->height = uint32_t(info.bottom - info.top);
  // 1000 units a second, so sample durations and media times in the edit list are milliseconds.
  t->mdia->mdhd->timeScale = 1000;
  t->mdia->mdhd->language = uint16_t(info.language);
  return 0;
}

// The last edit in the list is open, with duration 0, until the next gap or the final call gives
// it its end. Text at 1000 for 500 and again at 2000 gives: empty 0 to 1000, media 0 for 500,
// empty 1500 to 2000, then an open edit at 2000 with media time 500. In the final call gapStart is
// the end of the text and gapEnd is not used.
int32_t AddTextEdit(CTrackBox* t, uint32_t gapStart, uint32_t gapEnd, bool final) {
  if (!t->edts) {
    // No edit box means there was no gap, and a track without gaps needs no edit list.
    if (final) return 0;
    auto* edts = new (std::nothrow) CEditBox(t->stream);
    if (!edts) return kMp4ChildFailed;
    // Not linked to the track yet, so it has to be deleted here.
    if (edts->Prepare(0, 0, t->file) != 0) {
      delete edts;
      return kMp4ChildFailed;
    }
    t->AddChild(edts);
    t->edts = edts;
  }
  CEditListBox* l = t->edts->list;
  constexpr uint32_t kEmpty = 0xFFFFFFFF;
  if (final) {
    if (l->count)
      l->entries[l->count - 1].duration = gapStart - l->entries[l->count - 1].movieStart;
    return 0;
  }
  if (l->count == 0) {
    // The first gap starts at 0 when no text came before it. Otherwise the text began at 0 and ran
    // without a break up to gapStart, so movie time and media time are still the same.
    if (gapStart == 0) {
      MP4_TRY(l->Append(0, gapEnd, kEmpty));
      return l->Append(gapEnd, 0, 0);
    }
    MP4_TRY(l->Append(0, gapStart, 0));
    MP4_TRY(l->Append(gapStart, gapEnd - gapStart, kEmpty));
    return l->Append(gapEnd, 0, gapStart);
  }
  EditEntry& open = l->entries[l->count - 1];
  open.duration = gapStart - open.movieStart;
  // Media time does not advance during gaps, so the next edit resumes where the closed one
  // stopped.
  const uint32_t media = open.mediaTime + open.duration;
  MP4_TRY(l->Append(gapStart, gapEnd - gapStart, kEmpty));
  return l->Append(gapEnd, 0, media);
}

// Durations 40, 40, 50 store the run 2 x 40 when the 50 arrives and keep 1 x 50 pending. final
// also stores the pending run, this sample included; without that call the last run is missing
// from the table.
int32_t CTrackBox::AddSampleDuration(uint32_t duration, bool final) {
  if (duration == 0) return kMp4BadArg;
  int32_t rc = 0;
  if (runCount && runDelta == duration) {
    ++runCount;
  } else {
    if (runCount) rc = mdia->stts->AddRun(runCount, runDelta);
    runCount = 1;
    runDelta = duration;
  }
  if (final && rc == 0) {
    rc = mdia->stts->AddRun(runCount, runDelta);
    runCount = 0;
  }
  return rc;
}

}  // namespace mp4

namespace {

// Entries hold the mapped value, so comparisons must use the same mapping; codes that map to 0 all
// count as equal.
int8_t Justify(int32_t code) { return code == 3 ? 1 : code == 2 ? -1 : 0; }

// Leaves out the box and the text style on purpose: a difference there is written with the sample
// as 'tbox' or 'styl' and needs no new entry.
bool SameSetUp(const TextSampleEntry& e, const Mp4TextAttributes& a) {
  return e.fillRegion == (a.fillRegion ? 1 : 0) && e.scrollIn == (a.scrollIn ? 1 : 0) &&
         e.scrollOut == (a.scrollOut ? 1 : 0) && e.vertical == (a.vertical ? 1 : 0) &&
         e.scrollDirection == uint8_t(a.scrollDirection) &&
         e.hJustifyValue == Justify(a.horizontalJustify) &&
         e.vJustifyValue == Justify(a.verticalJustify) &&
         SysMemCompare(e.background, a.background, 4) == 0;
}

// Counts the bytes as they go to the stream; the total becomes the sample size in the tables.
// Everything that belongs to the sample must go through it.
struct Writer {
  CBoxStream* s;
  uint32_t bytes = 0;
  int32_t U32(uint32_t v) {
    bytes += 4;
    return s->WriteU32(v);
  }
  int32_t U16(uint16_t v) {
    bytes += 2;
    return s->WriteU16(v);
  }
  int32_t U8(uint8_t v) {
    bytes += 1;
    return s->WriteU8(v);
  }
  int32_t Raw(const void* p, uint32_t n) {
    bytes += n;
    return s->Put(p, int32_t(n));
  }
};

int32_t WriteTextSample(CTrackBox* t, const WCHAR* text, int32_t length, const Mp4TextAttributes& a,
                        uint32_t* size, int64_t* offset) {
  if (!t->mdia || !t->mdia->stsc || !t->mdia->stsd) return kMp4MissingBox;
  CSampleDescriptionBox* d = t->mdia->stsd;
  // Raised first because the number is used below as the chunk number of a new entry; fail takes
  // it back so that a failed call does not count as a sample.
  ++t->samples;
  auto fail = [&](int32_t rc) {
    --t->samples;
    return rc;
  };
  if (d->entryCount == 0 || !SameSetUp(d->text[d->entryCount - 1], a)) {
    // May move the entry array, so the reference to the new entry is taken afterwards.
    if (int32_t rc = d->GrowTextEntries()) return fail(rc);
    TextSampleEntry& e = d->text[d->entryCount++];
    e = TextSampleEntry{};
    e.fillRegion = a.fillRegion ? 1 : 0;
    e.scrollIn = a.scrollIn ? 1 : 0;
    e.scrollOut = a.scrollOut ? 1 : 0;
    e.vertical = a.vertical ? 1 : 0;
    e.scrollDirection = uint8_t(a.scrollDirection);
    e.hJustifyValue = Justify(a.horizontalJustify);
    e.vJustifyValue = Justify(a.verticalJustify);
    SysMemCopy(e.background, a.background, 4);
    e.left = int16_t(a.left);
    e.top = int16_t(a.top);
    e.right = int16_t(a.right);
    e.bottom = int16_t(a.bottom);
    uint32_t tag = FourCC("seri");
    if (a.styleCount && a.styles) {
      const Mp4TextStyleRun& r = a.styles[0];
      e.startChar = uint16_t(r.startChar);
      e.endChar = uint16_t(r.endChar);
      tag = r.font;
      e.face = uint8_t(r.face);
      e.fontSize = uint8_t(r.size);
      SysMemCopy(e.color, r.color, 4);
    } else {
      e.fontSize = 14;
      e.color[3] = 255;
    }
    const uint32_t index = d->entryCount - 1;
    // Registered first so that index 0 is Serif, the font GetFontIndex falls back to for unknown
    // codes. A first style in 'mono' then gets index 1.
    d->GetFontIndex(index, FourCC("seri"));
    e.fontId = d->GetFontIndex(index, tag);
    // From this chunk on, samples use the new description, one sample per chunk. Chunks and
    // descriptions are both numbered from 1.
    if (int32_t rc = t->mdia->stsc->AddEntry(t->samples, 1, d->entryCount)) return fail(rc);
  }
  const uint32_t entryIndex = d->entryCount - 1;
  const TextSampleEntry& e = d->text[entryIndex];

  struct Run {
    uint16_t start, end, font;
    uint8_t face, size, color[4];
  };
  Run* runs = nullptr;
  // Runs from the first empty one on are neither counted nor written: a
  // written run outside the count would break the 'styl' box.
  uint32_t counted = 0, examined = 0;
  if (a.styleCount && a.styles) {
    runs = static_cast<Run*>(SysMemAlloc(nullptr, sizeof(Run) * a.styleCount));
    if (!runs) return fail(kMp4NoMemory);
    for (uint32_t i = 0; i < a.styleCount; ++i) {
      const Mp4TextStyleRun& r = a.styles[i];
      Run& o = runs[i];
      o.start = uint16_t(r.startChar);
      o.end = uint16_t(r.endChar);
      // May add a font to an entry that earlier samples already use. That works because the font
      // table is written with the sample description, not with the sample.
      o.font = d->GetFontIndex(entryIndex, r.font);
      o.face = uint8_t(r.face);
      o.size = uint8_t(r.size);
      SysMemCopy(o.color, r.color, 4);
    }
    for (; examined < a.styleCount; ++examined) {
      Run& o = runs[examined];
      if (o.start == o.end) break;
      if (SysMemCompare(o.color, e.color, 4) == 0 && o.font == e.fontId && o.face == e.face &&
          o.size == e.fontSize) {
        // A run equal to the entry's default style needs no record; making it empty lets the
        // writing loop skip it. With runs 0-5 in the default style and 5-9 in bold, examined is 2,
        // counted is 1 and the 'styl' box takes 22 bytes.
        o.end = o.start;
        continue;
      }
      ++counted;
    }
  }
  const bool boxGiven =
      !(a.left == e.left && a.top == e.top && a.right == e.right && a.bottom == e.bottom);

  uint8_t* utf8 = static_cast<uint8_t*>(SysMemAlloc(nullptr, 2048));
  if (!utf8) {
    SysMemFree(nullptr, runs);
    return fail(kMp4NoMemory);
  }
  const uint32_t textBytes = Utf16ToUtf8(text, length, utf8, 2048);
  *offset = t->stream->Position(t->file);
  Writer w{t->stream};
  int32_t rc = [&]() -> int32_t {
    // The text length comes first and counts bytes, not characters. It is 0 when the text did not
    // fit, and the modifier boxes still follow.
    MP4_TRY(w.U16(uint16_t(textBytes)));
    MP4_TRY(w.Raw(utf8, textBytes));
    if (counted) {
      MP4_TRY(w.U32(12 * counted + 10));
      MP4_TRY(w.U32(FourCC("styl")));
      MP4_TRY(w.U16(uint16_t(counted)));
      for (uint32_t i = 0; i < examined; ++i) {
        const Run& o = runs[i];
        if (o.start == o.end) continue;
        MP4_TRY(w.U16(o.start));
        MP4_TRY(w.U16(o.end));
        MP4_TRY(w.U16(o.font));
        MP4_TRY(w.U8(o.face));
        MP4_TRY(w.U8(o.size));
        MP4_TRY(w.Raw(o.color, 4));
      }
    }
    for (uint32_t i = 0; a.highlights && i < a.highlightCount; ++i) {
      const Mp4TextHighlight& h = a.highlights[i];
      MP4_TRY(w.U32(12));
      MP4_TRY(w.U32(FourCC("hlit")));
      MP4_TRY(w.U16(uint16_t(h.startChar)));
      MP4_TRY(w.U16(uint16_t(h.endChar)));
      // The fourth colour byte decides: at 0 no highlight colour box is written.
      if (h.color[3] != 0) {
        MP4_TRY(w.U32(12));
        MP4_TRY(w.U32(FourCC("hclr")));
        MP4_TRY(w.Raw(h.color, 4));
      }
    }
    if (a.karaoke && a.karaokeCount) {
      // 14 is the header, the start time and the entry count; each entry adds 8, so two entries
      // give 30.
      MP4_TRY(w.U32(8 * a.karaokeCount + 14));
      MP4_TRY(w.U32(FourCC("krok")));
      MP4_TRY(w.U32(a.karaokeStart));
      MP4_TRY(w.U16(uint16_t(a.karaokeCount)));
      for (uint32_t i = 0; i < a.karaokeCount; ++i) {
        MP4_TRY(w.U32(a.karaoke[i].endTime));
        MP4_TRY(w.U16(uint16_t(a.karaoke[i].startChar)));
        MP4_TRY(w.U16(uint16_t(a.karaoke[i].endChar)));
      }
      if (a.karaokeColor[3] != 0) {
        MP4_TRY(w.U32(12));
        MP4_TRY(w.U32(FourCC("hclr")));
        MP4_TRY(w.Raw(a.karaokeColor, 4));
      }
    }
    if ((a.scrollIn || a.scrollOut) && a.scrollDelay) {
      MP4_TRY(w.U32(12));
      MP4_TRY(w.U32(FourCC("dlay")));
      MP4_TRY(w.U32(a.scrollDelay));
    }
    for (uint32_t i = 0; a.hypertexts && i < a.hypertextCount; ++i) {
      const Mp4TextHypertext& h = a.hypertexts[i];
      // Both lengths are stored in one byte, so longer strings are cut to 255. A link of 20 and an
      // alternative text of 5 give a box of 39 bytes.
      const uint32_t url = h.urlLength > 255 ? 255 : h.urlLength;
      const uint32_t alt = h.altLength > 255 ? 255 : h.altLength;
      MP4_TRY(w.U32(url + alt + 14));
      MP4_TRY(w.U32(FourCC("href")));
      MP4_TRY(w.U16(uint16_t(h.startChar)));
      MP4_TRY(w.U16(uint16_t(h.endChar)));
      MP4_TRY(w.U8(uint8_t(url)));
      MP4_TRY(w.Raw(h.url, url));
      MP4_TRY(w.U8(uint8_t(alt)));
      MP4_TRY(w.Raw(h.alt, alt));
    }
    for (uint32_t i = 0; a.blinks && i < a.blinkCount; ++i) {
      MP4_TRY(w.U32(12));
      MP4_TRY(w.U32(FourCC("blnk")));
      MP4_TRY(w.U16(uint16_t(a.blinks[i].startChar)));
      MP4_TRY(w.U16(uint16_t(a.blinks[i].endChar)));
    }
    // A sample box is written only when it differs from the entry's and has a positive area.
    if (boxGiven && a.left < a.right && a.top < a.bottom) {
      MP4_TRY(w.U32(16));
      MP4_TRY(w.U32(FourCC("tbox")));
      MP4_TRY(w.U16(uint16_t(a.top)));
      MP4_TRY(w.U16(uint16_t(a.left)));
      MP4_TRY(w.U16(uint16_t(a.bottom)));
      MP4_TRY(w.U16(uint16_t(a.right)));
    }
    if (a.wrap) {
      MP4_TRY(w.U32(9));
      MP4_TRY(w.U32(FourCC("twrp")));
      MP4_TRY(w.U8(1));
    }
    return 0;
  }();
  SysMemFree(nullptr, utf8);
  SysMemFree(nullptr, runs);
  if (rc != 0) return fail(rc);
  *size = w.bytes;
  return 0;
}

}  // namespace

int32_t Mp4MuxWriteText(Mp4Mux* m, const WCHAR* text, int32_t length, uint32_t start,
                        uint32_t duration, const Mp4TextAttributes* attributes) {
  if (!m || !text || !attributes || length <= 0 || duration == 0) return kMp4BadArg;
  // Samples must come in time order without overlap; starting exactly at the end of the previous
  // one is allowed and leaves no gap.
  if (start < m->textEnd) return kMp4BadArg;
  // The tracks are set up by the start, so m->text can be tested only after it.
  MP4_TRY(EnsureStarted(m));
  if (!m->text) return kMp4NoFile;
  const Mp4TextAttributes a = *attributes;
  uint32_t size = 0;
  int64_t offset = 0;
  MP4_TRY(WriteTextSample(m->text, text, length, a, &size, &offset));
  m->bytesWritten += size;
  MP4_TRY(m->text->RecordSample(size, offset));
  MP4_TRY(m->text->AddSampleDuration(duration, false));
  int32_t rc = 0;
  // Needs the old textEnd as the start of the gap, so textEnd is moved on afterwards.
  if (m->textEnd < start) rc = AddTextEdit(m->text, m->textEnd, start, false);
  m->textEnd = start + duration;
  return rc;
}
