// Random access into baseline JPEG scans: the buffered input stream with
// bit-exact seeking, restart markers, and the MCU cursor whose checkpoints
// (bit position and DC predictors every `interval` MCUs) let any MCU be
// decoded by number without restarting the scan.
//
//   cursor at MCU n, bitPos --JpegDecodeMcuAt(target)--> target == n: decode
//                              (after an MCU read in order: from its reader)
//                              target > n: skip n..target-1 (DC only)
//                              otherwise: jump to checkpoint target/interval
//
// Departures, on purpose: 16 bytes are kept before the reader's position
// (the step back can need 10), skipped MCUs store nothing, a cut MCU keeps
// the cursor where it was, checkpoints are recorded only in sequence, and
// the expected restart number follows the MCU number so jumps keep it.
#include <cstdlib>
#include <cstring>

#include "media/jpeg_decoder.h"

namespace {

inline bool SyntheticEnd(const JpegInputStream* s) { return s->bufferOffset == s->endOffset; }

inline bool StreamByte(JpegInputStream* s, uint8_t* b) {
  if (s->left == 0 && !JpegInputStreamRefill(s)) return false;
  *b = *s->next++;
  --s->left;
  return true;
}

// Bytes up to the next marker (0xFF then neither 0x00 nor 0xFF). At end of
// file the stream yields 0xFF 0xD9, so this ends.
bool ReadMarker(JpegInputStream* s, int32_t* marker) {
  for (;;) {
    uint8_t b;
    if (!StreamByte(s, &b)) return false;
    if (b != 0xFF) continue;
    do {
      if (!StreamByte(s, &b)) return false;
    } while (b == 0xFF);
    if (b != 0) {
      *marker = b;
      return true;
    }
  }
}

inline bool IsRestart(int32_t m) { return m >= 0xD0 && m <= 0xD7; }

}  // namespace

// ---- input stream -------------------------------------------------------------

int32_t JpegInputStreamCapacity(int32_t requested) {
  int32_t c = (requested + 3) & ~3;
  return c < kJpegInputMinCapacity ? kJpegInputMinCapacity : c;
}

int32_t JpegInputStreamInit(JpegInputStream* stream, int32_t requested, SysFile* file) {
  if (!stream) return 0;
  const int64_t size = SysFileGetSize(file);
  if (size <= 0 || size > 0x0FFFFFFF) return 0;  // bit positions are 32-bit
  stream->file = file;
  stream->fileSize = static_cast<int32_t>(size);
  stream->capacity = JpegInputStreamCapacity(requested);
  stream->bufferOffset = 0;
  stream->endOffset = 0;
  stream->next = stream->buffer;
  stream->left = 0;
  return SysFileSeek(file, 0, 0) == 0 ? 1 : 0;
}

int32_t JpegInputStreamRefill(JpegInputStream* stream) {
  if (!stream) return 0;
  const int32_t n = SysFileRead(stream->file, stream->buffer, stream->capacity);
  stream->next = stream->buffer;
  if (n > 0) {
    stream->bufferOffset = stream->endOffset;
    stream->endOffset += n;
    stream->left = n;
  } else {
    stream->buffer[0] = 0xFF;
    stream->buffer[1] = 0xD9;
    stream->left = 2;
    stream->bufferOffset = stream->endOffset;
  }
  return 1;
}

void JpegInputStreamSkip(JpegInputStream* stream, int32_t count) {
  while (count > 0) {
    if (stream->left == 0) JpegInputStreamRefill(stream);
    const int32_t k = count < stream->left ? count : stream->left;
    stream->next += k;
    stream->left -= k;
    count -= k;
  }
}

int32_t JpegInputStreamTell(const JpegInputStream* stream) {
  if (SyntheticEnd(stream)) return stream->endOffset;
  return stream->endOffset - stream->left;
}

namespace {

int32_t ReadAt(JpegInputStream* s, int32_t start, int32_t byte) {
  if (SysFileSeek(s->file, 0, start) != 0) return 0;
  s->endOffset = start;
  JpegInputStreamRefill(s);
  if (SyntheticEnd(s)) {
    s->bufferOffset = s->endOffset = byte;
    return 1;
  }
  if (byte >= s->endOffset) {
    // The byte lies past the end of the file.
    s->left = 0;
    s->next = s->buffer + (s->endOffset - s->bufferOffset);
    return 1;
  }
  s->next = s->buffer + (byte - s->bufferOffset);
  s->left = s->endOffset - byte;
  return 1;
}

}  // namespace

int32_t JpegInputStreamSeekBit(JpegInputStream* stream, int32_t bitPos) {
  const int32_t byte = bitPos >> 3;
  if (!SyntheticEnd(stream) && byte >= stream->bufferOffset && byte < stream->endOffset) {
    stream->next = stream->buffer + (byte - stream->bufferOffset);
    stream->left = stream->endOffset - byte;
    return 1;
  }
  return ReadAt(stream, byte, byte);
}

int32_t JpegInputStreamSeekBitBack(JpegInputStream* stream, int32_t bitPos) {
  const int32_t byte = bitPos >> 3;
  if (!SyntheticEnd(stream) && byte >= stream->bufferOffset && byte < stream->endOffset)
    return JpegInputStreamSeekBit(stream, bitPos);
  if (byte < stream->bufferOffset || SyntheticEnd(stream)) {
    int32_t start = byte - stream->capacity + 256;
    if (start < 0) start = 0;
    return ReadAt(stream, start, byte);
  }
  return ReadAt(stream, byte, byte);
}

// ---- restarts -------------------------------------------------------------------

int32_t JpegDivMod(int32_t a, int32_t b, int32_t* quotient) {
  if (b == 0) {
    if (quotient) *quotient = 0;
    return 0;
  }
  if (quotient) *quotient = a / b;
  return a % b;
}

int32_t JpegDecReadRestartMarker(JpegDecContext* context) {
  JpegInputStream* s = &context->input;
  int32_t& n = context->entropy.restartNumber;
  if (context->unreadMarker == 0 && !ReadMarker(s, &context->unreadMarker)) return 0;
  if (IsRestart(context->unreadMarker)) {
    context->unreadMarker = 0;
  } else {
    for (;;) {
      const int32_t m = context->unreadMarker;
      if (m < 0xC0) {
        if (!ReadMarker(s, &context->unreadMarker)) return 0;
        continue;
      }
      if (!IsRestart(m)) break;
      const int32_t d = (m - 0xD0 - n) & 7;
      if (d == 1 || d == 2) break;
      if (d == 7 || d == 6) {
        if (!ReadMarker(s, &context->unreadMarker)) return 0;
        continue;
      }
      context->unreadMarker = 0;
      break;
    }
  }
  n = (n + 1) & 7;
  return 1;
}

int32_t JpegProcessRestart(JpegDecContext* context) {
  JpegDecEntropyState& e = context->entropy;
  e.savedCount = 0;
  if (!JpegDecReadRestartMarker(context)) return 0;
  for (int32_t i = 0; i < 3; ++i) e.lastDc[i] = 0;
  e.restartsToGo = context->restartInterval;
  if (context->unreadMarker == 0) e.insufficient = 0;
  return 1;
}

// ---- tracked decoding -----------------------------------------------------------

namespace {

// The bit position after what the reader consumed, its read-ahead stepped
// back over (stuffing, fill bytes, a marker it met), into nextBitPos; the
// stream's `next` at that byte. When the bytes behind the reader were
// refilled away the buffer is read again from before them, and the reader
// is pointed at its same file offset in it. 0 when a seek fails.
bool StepBack(JpegDecContext* context, JpegBitReader* r, bool lastOfInterval) {
  JpegDecEntropyState& e = context->entropy;
  JpegInputStream* s = &context->input;
  const int32_t R = context->restartInterval;
  // The file offset the reader reached; the stand-in EOI is not in the file.
  const bool atEnd = SyntheticEnd(s);
  const int32_t pos = atEnd ? s->endOffset : s->endOffset - r->left;
  const int32_t marker = context->unreadMarker;
  const bool restartMarker = R != 0 && IsRestart(marker);
  const bool markerInFile = !atEnd && (restartMarker || marker == 0xD9);
  if (atEnd || (pos - s->bufferOffset < kJpegStepBackMargin && s->bufferOffset > 0)) {
    int32_t start = (atEnd ? pos : s->bufferOffset) - s->capacity / 2;
    if (start < 0) start = 0;
    if (!JpegInputStreamSeekBit(s, start * 8)) return false;
    if (SyntheticEnd(s)) return false;
  }
  const uint8_t* lo = s->buffer;
  const uint8_t* p = s->buffer + (pos - s->bufferOffset);
  r->next = p;
  r->left = s->endOffset - pos;
  if (markerInFile) {
    p -= (p - lo >= 2) ? 2 : p - lo;
    while (p > lo && p[-1] == 0xFF) --p;  // fill bytes before the marker
  }
  int32_t real = r->count - r->phantom;
  if (real < 0) real = 0;
  if (restartMarker && lastOfInterval) real = 0;  // fill bits before the marker
  for (int32_t i = (real + 7) / 8; i > 0 && p > lo; --i) {
    --p;
    if (*p == 0 && p > lo && p[-1] == 0xFF) {
      --p;
      while (p > lo && p[-1] == 0xFF) --p;
    }
  }
  const int32_t offset = s->bufferOffset + static_cast<int32_t>(p - lo);
  const int32_t e8 = real & 7;
  e.nextBitPos = e8 ? offset * 8 + 8 - e8 : offset * 8;
  s->next = p;
  s->left = s->endOffset - offset;
  return true;
}

// The MCU at the cursor's bit position; the reader as the MCU left it
// into `out` (unless null) for the next MCU in order.
int32_t DecodeTracked(JpegDecContext* context, int16_t* blocks, JpegBitReader* out) {
  JpegDecEntropyState& e = context->entropy;
  JpegInputStream* s = &context->input;
  if (e.insufficient) return 1;
  const int32_t R = context->restartInterval;
  bool lastOfInterval = false;
  if (R != 0) {
    int32_t perRow = 0;
    const int32_t w = 8 * (context->maxHSampling ? context->maxHSampling : 1);
    if (JpegDivMod(context->width + w - 1, w, &perRow) < 0) perRow = 0;
    const int32_t n = context->mcuRow * perRow + context->mcuColumn;
    int32_t intervals = 0;
    const int32_t within = JpegDivMod(n, R, &intervals);
    e.restartsToGo = n == 0 ? 1 : within;
    lastOfInterval = within == R - 1;
    if (e.restartsToGo == 0) {
      e.restartNumber = (intervals - 1) & 7;
      if (!JpegProcessRestart(context)) return 0;
    }
  }
  JpegBitReader r{s->next, s->left, e.savedBits, e.savedCount, context, 0};
  e.savedCount = 0;
  if (r.count != 0 && (r.buffer & 0xFF) == 0xFF) {
    // The cursor sits inside a 0xFF data byte: its stuffing follows.
    for (;;) {
      if (r.left == 0) {
        s->next = r.next;
        s->left = 0;
        if (!JpegInputStreamRefill(s)) return 0;
        r.next = s->next;
        r.left = s->left;
      }
      const uint8_t b = *r.next++;
      --r.left;
      if (b == 0xFF) continue;
      if (b == 0) break;
      if (s->endOffset != s->fileSize) return 0;
      context->unreadMarker = b;
      break;
    }
  }
  if (!JpegDecodeMcu(&r, blocks)) return 0;
  if (e.insufficient) return 1;
  if (!StepBack(context, &r, lastOfInterval)) return 0;
  if (out) *out = r;
  return 1;
}

// Back to the scan's start: what a failed read leaves the cursor at.
void RewindCursor(JpegDecContext* context) {
  JpegMcuCursor* cur = context->cursor;
  cur->running = 0;
  cur->nextMcu = 0;
  cur->bitPos = cur->scanOffset * 8;
  for (int32_t i = 0; i < 3; ++i) cur->dc[i] = 0;
}

// Ends a run: bitPos where MCU nextMcu starts.
bool SyncRun(JpegDecContext* context) {
  JpegMcuCursor* cur = context->cursor;
  cur->running = 0;
  const int32_t R = context->restartInterval;
  const int32_t last = cur->nextMcu - 1;
  if (!StepBack(context, &cur->run, R != 0 && last % R == R - 1)) {
    RewindCursor(context);
    return false;
  }
  cur->bitPos = context->entropy.nextBitPos;
  return true;
}

bool WantsCheckpoint(const JpegMcuCursor* cur, int32_t mcu) {
  return cur->capacity >= 2 && cur->checkpointCount + 1 < cur->capacity &&
         mcu + 1 == (cur->checkpointCount + 1) * cur->interval;
}

void RecordCheckpoint(JpegDecContext* context) {
  JpegMcuCursor* cur = context->cursor;
  const int32_t k = ++cur->checkpointCount;
  cur->checkpointPos[k] = cur->bitPos;
  for (int32_t c = 0; c < cur->componentCount; ++c)
    cur->checkpointDc[c][k] = static_cast<int16_t>(context->entropy.lastDc[c]);
}

// The MCU after the run's last one, from the reader it left: no seek and
// no step back, except for a checkpoint or before a restart marker.
int32_t RunMcu(JpegDecContext* context, int16_t* blocks, int32_t mcu, int32_t record) {
  JpegMcuCursor* cur = context->cursor;
  JpegDecEntropyState& e = context->entropy;
  // Mostly the MCU after the last one placed: no division a MCU.
  int32_t column = context->mcuColumn + 1, row = context->mcuRow;
  if (column >= cur->mcusPerRow) column = 0, ++row;
  if (row * cur->mcusPerRow + column != mcu) column = JpegDivMod(mcu, cur->mcusPerRow, &row);
  context->mcuColumn = column;
  context->mcuRow = row;
  e.insufficient = 0;
  if (!JpegDecodeMcu(&cur->run, blocks)) {
    RewindCursor(context);
    return 0;
  }
  for (int32_t i = 0; i < 3; ++i) cur->dc[i] = e.lastDc[i];
  cur->nextMcu = mcu + 1;
  if (e.insufficient) {
    // Every MCU from here on is past the data.
    cur->running = 0;
    if (context->endMcu == -1) context->endMcu = mcu;
    return 1;
  }
  const int32_t R = context->restartInterval;
  const bool lastOfInterval = R != 0 && mcu % R == R - 1;
  const bool checkpoint = record && WantsCheckpoint(cur, mcu);
  if (checkpoint || lastOfInterval) {
    if (!StepBack(context, &cur->run, lastOfInterval)) {
      RewindCursor(context);
      return 0;
    }
    cur->bitPos = e.nextBitPos;
    // The restart marker is read on the seeking path.
    if (lastOfInterval) cur->running = 0;
  }
  if (checkpoint) RecordCheckpoint(context);
  return 1;
}

// MCU `mcu` by the run when it is the next one in order and starts no
// restart interval, else from the cursor's bit position.
int32_t DecodeInOrder(JpegDecContext* context, int16_t* blocks, int32_t mcu, int32_t record) {
  JpegMcuCursor* cur = context->cursor;
  const int32_t R = context->restartInterval;
  if (cur->running && mcu == cur->nextMcu && (R == 0 || mcu % R != 0))
    return RunMcu(context, blocks, mcu, record);
  return JpegCursorDecodeMcu(context, blocks, mcu, record);
}

}  // namespace

int32_t JpegDecodeMcuTracked(JpegDecContext* context, void*, int16_t* blocks) {
  return DecodeTracked(context, blocks, nullptr);
}

int32_t JpegCursorDecodeMcu(JpegDecContext* context, int16_t* blocks, int32_t mcu, int32_t record) {
  JpegMcuCursor* cur = context->cursor;
  JpegDecEntropyState& e = context->entropy;
  JpegInputStream* s = &context->input;
  if (cur->running && !SyncRun(context)) return 0;
  if (!JpegInputStreamSeekBitBack(s, cur->bitPos)) return 0;
  if (cur->bitPos & 7) {
    e.savedBits = s->left > 0 ? *s->next : 0;
    if (s->left > 0) {
      ++s->next;
      --s->left;
    }
    e.savedCount = 8 - (cur->bitPos & 7);
  } else {
    e.savedBits = 0;
    e.savedCount = 0;
  }
  for (int32_t i = 0; i < 3; ++i) e.lastDc[i] = cur->dc[i];
  context->unreadMarker = 0;
  context->mcuColumn = JpegDivMod(mcu, cur->mcusPerRow, &context->mcuRow);
  e.insufficient = context->endMcu >= 0 && mcu >= context->endMcu;
  if (!DecodeTracked(context, blocks, &cur->run)) return 0;
  if (!e.insufficient) cur->bitPos = e.nextBitPos;
  for (int32_t i = 0; i < 3; ++i) cur->dc[i] = e.lastDc[i];
  cur->nextMcu = mcu + 1;
  cur->running = !e.insufficient;
  if (e.insufficient && context->endMcu == -1) context->endMcu = mcu;
  if (record && WantsCheckpoint(cur, mcu)) RecordCheckpoint(context);
  return 1;
}

int32_t JpegDecodeMcuAt(JpegDecContext* context, int16_t* blocks, int32_t mcuColumn,
                        int32_t mcuRow) {
  if (!context || !blocks || !context->cursor) return 0;
  JpegMcuCursor* cur = context->cursor;
  JpegDecEntropyState& e = context->entropy;
  if (mcuColumn < 0 || mcuRow < 0 || mcuColumn >= cur->mcusPerRow || mcuRow >= cur->mcuRows)
    return 0;
  const int32_t target = cur->mcusPerRow * mcuRow + mcuColumn;
  // Past the MCU that met the end there is nothing to read: the caller's
  // cleared blocks are the MCU, and the cursor stays where it is (stepping
  // there from the last checkpoint would cost a seek a MCU for nothing).
  if (context->endMcu >= 0 && target > context->endMcu) {
    context->mcuColumn = mcuColumn;
    context->mcuRow = mcuRow;
    return 1;
  }
  const bool table = cur->capacity >= 2;
  if (target != cur->nextMcu) {
    // The jump below reads bitPos.
    if (cur->running && !SyncRun(context)) return 0;
    int32_t start;
    bool recording = false;
    if (!table) {
      if (cur->nextMcu < target) {
        start = cur->nextMcu;
      } else {
        cur->bitPos = cur->scanOffset * 8;
        for (int32_t i = 0; i < 3; ++i) cur->dc[i] = e.lastDc[i] = 0;
        start = 0;
      }
    } else {
      int32_t k;
      if (target > cur->checkpointCount * cur->interval) {
        k = cur->checkpointCount;
        recording = true;
      } else {
        k = target / cur->interval;
      }
      if (k * cur->interval >= cur->nextMcu || cur->nextMcu >= target) {
        cur->bitPos = cur->checkpointPos[k];
        for (int32_t c = 0; c < 3; ++c)
          cur->dc[c] = e.lastDc[c] = c < cur->componentCount ? cur->checkpointDc[c][k] : 0;
        start = k * cur->interval;
      } else {
        start = cur->nextMcu;
      }
    }
    for (int32_t b = 0; b < 6; ++b) {
      e.dcNeeded[b] = 1;
      e.acNeeded[b] = 0;
    }
    for (int32_t m = start; m < target; ++m)
      if (!DecodeInOrder(context, nullptr, m, recording && (m + 1) % cur->interval == 0)) return 0;
  }
  for (int32_t b = 0; b < 6; ++b) {
    e.dcNeeded[b] = 1;
    e.acNeeded[b] = (context->scaleH == 8 && context->scaleV == 8) ? 0 : 1;
  }
  // Whether it ends an interval is WantsCheckpoint's test, without a
  // division a MCU.
  const bool record = table && target + 1 > cur->checkpointCount * cur->interval;
  return DecodeInOrder(context, blocks, target, record);
}

// ---- cursor -------------------------------------------------------------------

JpegMcuCursor* JpegMcuCursorCreate(int32_t width, int32_t height, int32_t h, int32_t v,
                                   int32_t components, int32_t budget) {
  if (width <= 0 || height <= 0 || h <= 0 || v <= 0 || components < 1 || components > 3)
    return nullptr;
  auto* cur = static_cast<JpegMcuCursor*>(std::calloc(1, sizeof(JpegMcuCursor)));
  if (!cur) return nullptr;
  cur->mcusPerRow = (width + 8 * h - 1) / (8 * h);
  cur->mcuRows = (height + 8 * v - 1) / (8 * v);
  const int32_t total = cur->mcusPerRow * cur->mcuRows;
  cur->componentCount = components;
  int32_t capacity = total + 1;
  if (budget >= 0) {
    const int32_t room = (budget - 64 > 0 ? budget - 64 : 0) / (4 + ((2 * components + 3) & ~3));
    if (room < capacity) capacity = room;
  }
  if (capacity < 2) {
    cur->capacity = capacity;
    cur->interval = total + 2;
    return cur;
  }
  cur->interval = capacity < total + 1 ? (total + capacity - 2) / (capacity - 1) : 1;
  cur->capacity = total / cur->interval + 1;
  cur->checkpointPos = static_cast<int32_t*>(std::calloc(cur->capacity, sizeof(int32_t)));
  bool ok = cur->checkpointPos != nullptr;
  for (int32_t c = 0; c < components && ok; ++c) {
    cur->checkpointDc[c] = static_cast<int16_t*>(std::calloc(cur->capacity, sizeof(int16_t)));
    ok = cur->checkpointDc[c] != nullptr;
  }
  if (!ok) {
    JpegMcuCursorDestroy(cur);
    return nullptr;
  }
  return cur;
}

void JpegMcuCursorDestroy(JpegMcuCursor* cursor) {
  if (!cursor) return;
  std::free(cursor->checkpointPos);
  for (int32_t c = 0; c < 3; ++c) std::free(cursor->checkpointDc[c]);
  std::free(cursor);
}

void JpegDecSetRoutines(JpegDecContext* context) {
  context->decodeAcFast = JpegDecodeAcFast;
  context->decodeMcuTracked = JpegDecodeMcuTracked;
  context->decodeAcBounded = JpegDecodeAcBounded;
  context->decodeMcu = JpegDecodeMcu;
  context->cursorDecodeMcu = JpegCursorDecodeMcu;
  context->divMod = JpegDivMod;
  context->seekBitBack = JpegInputStreamSeekBitBack;
  context->refill = JpegInputStreamRefill;
  context->seekBit = JpegInputStreamSeekBit;
  context->processRestart = JpegProcessRestart;
  context->fillBits = JpegFillBitBuffer;
  context->decodeSlow = JpegHuffDecodeSlow;
}
