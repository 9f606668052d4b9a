// Ogg Vorbis identification and comment headers with the duration from
// the last page's granule position, and the playing time of a standard
// MIDI file from its ticks and tempo changes.
//
// Ogg page: "OggS", version, type, granule (64-bit LE at 6), serial,
// sequence, checksum, segment count (at 26), lacing values; the body is
// their sum. Vorbis identification: 1 "vorbis", sample rate at 12,
// nominal bit rate at 20. Comments: 3 "vorbis", vendor length at 7,
// vendor, field count, then length-prefixed "NAME=value" fields.
#include <cstring>
#include <vector>

#include "tagio.h"

namespace tags {

namespace {

// The segment count is a single byte, so 255 lacing entries hold the largest table. Only the first
// `segments` entries belong to the current page when a Page is reused.
struct Page {
  int64_t bodyAt = 0;
  int64_t bodySize = 0;
  int64_t granule = 0;
  int32_t segments = 0;
  uint8_t lacing[255] = {};
};

int32_t ReadPage(Reader& r, int64_t at, Page* page) {
  uint8_t h[27];
  if (!r.ReadAt(at, h, 27) || std::memcmp(h, "OggS", 4) != 0) return kTagReadFail;
  page->segments = h[26];
  if (page->segments && !r.ReadAt(at + 27, page->lacing, page->segments)) return kTagReadFail;
  int64_t body = 0;
  for (int32_t i = 0; i < page->segments; ++i) body += page->lacing[i];
  // The body starts behind the 27 fixed bytes and the lacing table. Lacing values 255, 255 and 40
  // place it at at + 30 with 550 bytes.
  page->bodyAt = at + 27 + page->segments;
  page->bodySize = body;
  page->granule = static_cast<int64_t>(Le64(h + 6));
  return kTagOk;
}

// One packet as the runs of file bytes it lies in: a packet goes on over
// the following pages until a lacing value below 255 ends it.
class Packet {
 public:
  // The packet that begins the page at `at`; `complete` false when the
  // file ends first.
  void Gather(Reader& r, int64_t at) {
    Page page;
    while (at < r.size() && ReadPage(r, at, &page) == kTagOk) {
      int64_t from = page.bodyAt;
      for (int32_t i = 0; i < page.segments; ++i) {
        from += page.lacing[i];
        // A packet whose length is a multiple of 255 ends with a lacing value of 0, which this
        // test also catches. Segments behind the end belong to the next packet and are left out.
        if (page.lacing[i] < 255) {
          Add(page.bodyAt, from - page.bodyAt, r.size());
          complete = true;
          return;
        }
      }
      // No segment ended the packet, so the whole body belongs to it and the walk goes on at the
      // next page.
      Add(page.bodyAt, page.bodySize, r.size());
      at = page.bodyAt + page.bodySize;
    }
  }
  int64_t size() const { return size_; }
  // Exactly `count` bytes at packet offset `pos`.
  bool Read(Reader& r, int64_t pos, void* buffer, int64_t count) const {
    // Comparing with size_ - pos avoids the sum pos + count, which could overflow for a huge
    // count.
    if (pos < 0 || count < 0 || pos > size_ || count > size_ - pos) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t start = 0;
    for (const Run& run : runs_) {
      if (count == 0) break;
      // `start` is the packet offset of the current run. With runs of 4000 and 3000 bytes, a read
      // of 20 at 3990 takes 10 from the end of the first and 10 from the beginning of the second.
      if (pos < start + run.size) {
        const int64_t skip = pos - start;
        const int64_t n = run.size - skip < count ? run.size - skip : count;
        if (!r.ReadAt(run.at + skip, out, n)) return false;
        out += n;
        pos += n;
        count -= n;
      }
      start += run.size;
    }
    return count == 0;
  }
  bool complete = false;

 private:
  struct Run {
    int64_t at, size;
  };
  void Add(int64_t at, int64_t n, int64_t fileSize) {
    if (at >= fileSize) return;
    // Runs are clipped to the file, so size_ counts only bytes that lie within it, and length
    // checks against size() also hold for a truncated file.
    if (n > fileSize - at) n = fileSize - at;
    if (n > 0) runs_.push_back({at, n}), size_ += n;
  }
  std::vector<Run> runs_;
  int64_t size_ = 0;
};

int32_t ReadIdentification(Reader& r, MediaTagInfo* info, int64_t* second) {
  Page page;
  // The last field used is the nominal rate in bytes 20 to 23, hence the minimum of 24.
  if (ReadPage(r, 0, &page) != kTagOk || page.bodySize < 24) return kTagReadFail;
  std::vector<uint8_t> packet(static_cast<size_t>(page.bodySize));
  if (!r.ReadAt(page.bodyAt, packet.data(), page.bodySize)) return kTagReadFail;
  if (packet[0] != 1 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0) return kTagReadFail;
  // Clearing the top bit keeps the rate from turning negative; ReadDuration divides by it only
  // when it is above 0.
  info->sampleRate = static_cast<int32_t>(Le32(packet.data() + 12) & 0x7FFFFFFF);
  const int32_t nominal = static_cast<int32_t>(Le32(packet.data() + 20));
  // Cut to whole thousands, so 192500 becomes 192000; an unset or negative nominal rate is stored
  // as 0.
  info->bitRate = nominal > 0 ? nominal / 1000 * 1000 : 0;
  *second = page.bodyAt + page.bodySize;
  return kTagOk;
}

// The order of kNames is tied to the code below: indexes 0 to 5 select the text field in the same
// position, 6 is the year and 7 the track number.
void ParseComment(MediaTagInfo* info, const uint8_t* f, int64_t n) {
  static const char* const kNames[] = {
      "TITLE=", "ALBUM=", "GENRE=", "ARTIST=", "COPYRIGHT=", "COMMENT=", "DATE=", "TRACKNUMBER="};
  for (int32_t k = 0; k < 8; ++k) {
    const int64_t len = static_cast<int64_t>(std::strlen(kNames[k]));
    // Field names are case-insensitive ASCII (oggenc writes "title=").
    if (n < len) continue;
    bool same = true;
    for (int64_t i = 0; i < len && same; ++i) {
      const uint8_t c = f[i] >= 'a' && f[i] <= 'z' ? static_cast<uint8_t>(f[i] - 'a' + 'A') : f[i];
      same = c == static_cast<uint8_t>(kNames[k][i]);
    }
    if (!same) continue;
    const uint8_t* value = f + len;
    const int32_t count = static_cast<int32_t>(n - len);
    // An empty value leaves the field as it was.
    if (count < 1) return;
    TagText* fields[6] = {&info->title,  &info->album,     &info->genre,
                          &info->artist, &info->copyright, &info->comment.text};
    if (k < 6) {
      // The stored length is one more than the number of text bytes.
      SetText(fields[k], kTagUtf8, value, count, count + 1);
      return;
    }
    // A later field replaces the earlier number.
    (k == 6 ? info->year : info->track) = LeadingNumber(value, count);
    return;
  }
}

// Field bytes kept for matching; longer values (pictures) are cut.
constexpr int64_t kFieldCap = 64 * 1024;

// Walks the packet by its length prefixes. Fields are stored as they are met, so those read before
// a failure stay in info although an error is returned.
int32_t ReadComments(Reader& r, MediaTagInfo* info, int64_t second) {
  Packet packet;
  try {
    packet.Gather(r, second);
  } catch (...) {
    return kTagNoMemory;
  }
  uint8_t h[11];
  if (!packet.Read(r, 0, h, 11) || h[0] != 3 || std::memcmp(h + 1, "vorbis", 6) != 0)
    return kTagReadFail;
  // 64-bit arithmetic keeps a vendor length near 4 GiB from wrapping round; Read then refuses the
  // position.
  int64_t pos = 11 + static_cast<int64_t>(Le32(h + 7));
  uint8_t b[4];
  if (!packet.Read(r, pos, b, 4)) return kTagReadFail;
  pos += 4;
  const uint32_t count = Le32(b);
  std::vector<uint8_t> field;
  // The count comes from the file and may be far too large; the loop ends at the first prefix that
  // no longer fits in the packet.
  for (uint32_t i = 0; i < count; ++i) {
    if (!packet.Read(r, pos, b, 4)) return kTagReadFail;
    const int64_t n = Le32(b);
    pos += 4;
    if (n > packet.size() - pos) return kTagReadFail;
    const int64_t kept = n < kFieldCap ? n : kFieldCap;
    try {
      field.resize(static_cast<size_t>(kept));
    } catch (...) {
      return kTagNoMemory;
    }
    if (kept && !packet.Read(r, pos, field.data(), kept)) return kTagReadFail;
    // Moves by the full length, not the kept part, or the next prefix would be read from the
    // middle of a cut value.
    pos += n;
    ParseComment(info, field.data(), kept);
  }
  return kTagOk;
}

// Needs the sampling rate that ReadIdentification stored. It looks for a page start from the end
// of the file backwards, then follows the pages forward from there.
void ReadDuration(Reader& r, MediaTagInfo* info) {
  constexpr int64_t kBack = 16000;
  std::vector<uint8_t> block(kBack);
  int64_t found = -1;
  // An Ogg page can have 65307 bytes, so the last 16000 may hold no page start and earlier windows
  // are tried in turn.
  for (int64_t end = r.size(); end > 0 && found < 0; end -= kBack) {
    const int64_t start = end > kBack ? end - kBack : 0;
    const int64_t n = end - start;
    if (!r.ReadAt(start, block.data(), n)) return;
    for (int64_t i = 0; i + 4 <= n; ++i)
      if (std::memcmp(block.data() + i, "OggS", 4) == 0) {
        found = start + i;
        break;
      }
  }
  if (found < 0) return;
  int64_t largest = 0;
  Page page;
  for (int64_t at = found; at < r.size() && ReadPage(r, at, &page) == kTagOk;) {
    // Starting from 0 passes over the granule -1 of a page on which no packet ends.
    if (page.granule > largest) largest = page.granule;
    at = page.bodyAt + page.bodySize;
  }
  if (info->sampleRate > 0) {
    // For Vorbis the granule position counts samples: 9261000 at 44100 Hz are 210 seconds.
    const int64_t seconds = largest / info->sampleRate;
    info->duration = seconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(seconds);
  }
}

// ---- MIDI ----------------------------------------------------------------------

constexpr int32_t kMidiTracks = 40;

// State shared by all tracks: ms is the time up to lastTempoTick, and tempo holds from that tick
// on. 500000 is the MIDI default of 120 beats a minute.
struct Midi {
  int64_t tempo = 500000;  // microseconds per quarter note
  int64_t ms = 0;
  int64_t lastTempoTick = 0;
  int64_t largestEnd = 0;
  int32_t format = 0;
  int32_t division = 0;
  int32_t tracks = 0;
  int64_t start[kMidiTracks] = {};
  int64_t end[kMidiTracks] = {};
};

int64_t TicksToMs(int64_t tempo, int32_t division, int64_t ticks) {
  if (division <= 0 || ticks <= 0) return 0;
  // Multiplies before dividing to keep fractions of a beat: 500000 * 960 / 480 / 1000 = 1000 ms.
  return tempo * ticks / division / 1000;
}

// Compares at *pos and then at every fourth byte, and leaves *pos just behind the word. A "MThd"
// at offset 20, as in a RIFF wrapper, is found this way.
bool FindWord(Reader& r, int64_t* pos, const char* word) {
  uint8_t w[4];
  while (r.ReadAt(*pos, w, 4)) {
    *pos += 4;
    if (std::memcmp(w, word, 4) == 0) return true;
  }
  return false;
}

bool ReadHeader(Reader& r, Midi* m) {
  int64_t pos = 0;
  if (!FindWord(r, &pos, "MThd")) return false;
  uint8_t h[10];
  if (!r.ReadAt(pos, h, 10)) return false;
  const int64_t length = Be32(h);
  if (length < 6) return false;
  m->format = Be16(h + 4);
  int32_t tracks = Be16(h + 6);
  if (tracks > kMidiTracks) tracks = kMidiTracks;
  m->division = Be16(h + 8);
  // With the top bit set the division counts SMPTE frames, not ticks per quarter note, and the
  // tempo formula does not apply.
  if (m->division & 0x8000) return false;
  // Uses the stated length, so a header chunk longer than 6 bytes is passed over whole.
  pos += 4 + length;
  for (int32_t t = 0; t < tracks; ++t) {
    if (!FindWord(r, &pos, "MTrk")) break;
    uint8_t b[4];
    if (!r.ReadAt(pos, b, 4)) break;
    pos += 4;
    const int64_t n = Be32(b);
    // A track that claims more bytes than the file has rejects the file, whereas a missing track
    // just ends the list.
    if (n > r.size() - pos) return false;
    m->start[m->tracks] = pos;
    m->end[m->tracks] = pos + n;
    ++m->tracks;
    pos += n;
  }
  return true;
}

void ParseTrack(Midi* m, const uint8_t* e, int64_t n) {
  int64_t tick = 0;
  int64_t i = 0;
  int32_t running = -1;
  // Reads a variable-length number of seven bits per byte, at most four bytes: 81 48 gives 1 * 128
  // + 72 = 200. It fails only when the data runs out.
  auto vlq = [&](int64_t* out) {
    *out = 0;
    for (int k = 0; k < 4; ++k) {
      if (i >= n) return false;
      const uint8_t b = e[i++];
      *out = *out << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return true;
  };
  while (i < n) {
    int64_t delta;
    if (!vlq(&delta)) return;
    tick += delta;
    if (i >= n) return;
    const uint8_t b = e[i++];
    if (b == 0xF0 || b == 0xF7) {
      int64_t len;
      if (!vlq(&len) || len > n - i) return;
      i += len;
      continue;
    }
    if (b == 0xFF) {
      if (i >= n) return;
      const uint8_t type = e[i++];
      int64_t len;
      if (!vlq(&len) || len > n - i) return;
      if (type == 0x2F) {
        // Only an end-of-track event reports a track's length, and the longest track decides.
        if (tick > m->largestEnd) m->largestEnd = tick;
        return;
      }
      if (type == 0x51 && len >= 3) {
        // The ticks so far must be charged at the old tempo before it is replaced. The bytes 07 A1
        // 20 stand for 500000.
        m->ms += TicksToMs(m->tempo, m->division, tick - m->lastTempoTick);
        m->lastTempoTick = tick;
        m->tempo = e[i] << 16 | e[i + 1] << 8 | e[i + 2];  // byteorder-ok: a 24-bit field
      }
      i += len;
      continue;
    }
    int32_t data;
    if (b & 0x80) {
      // Status 8x to Fx becomes 0 to 7; program change (4) and channel pressure (5) have one data
      // byte, the other channel events two.
      running = (b >> 4) & 7;
      data = running == 4 || running == 5 ? 1 : running == 7 ? 0 : 2;
    } else {
      // A data byte: the first of the running event; before any status
      // byte it stands alone.
      data = running < 0 || running == 7 ? 0 : running == 4 || running == 5 ? 0 : 1;
    }
    if (data > n - i) return;
    i += data;
  }
}

}  // namespace

}  // namespace tags

using namespace tags;

int32_t OggReadTags(SysFile* stream, MediaTagInfo* info) {
  if (!stream || !info) return kTagNullOutput;
  Reader r(stream);
  if (!r.ok()) return kTagReadFail;
  int64_t second = 0;
  int32_t status = ReadIdentification(r, info, &second);
  if (status != kTagOk) return status;
  // The order matters: the identification page tells where the comment packet starts and gives the
  // rate for the duration. A failure in the comments returns before the duration is set.
  status = ReadComments(r, info, second);
  if (status != kTagOk) return status;
  ReadDuration(r, info);
  return kTagOk;
}

int32_t MidiReadTags(SysFile* stream, MediaTagInfo* info) {
  if (!info) return kTagOk;
  Reader r(stream);
  if (!r.ok()) return kTagOk;
  Midi m;
  if (!ReadHeader(r, &m)) return kTagOk;
  // Format 0 has a single track, so further ones are ignored; a format above 2 gives no tracks and
  // leaves the duration untouched.
  int32_t tracks = m.format == 0 ? (m.tracks > 0 ? 1 : 0) : (m.format <= 2 ? m.tracks : 0);
  std::vector<uint8_t> events;
  for (int32_t t = 0; t < tracks; ++t) {
    const int64_t n = m.end[t] - m.start[t];
    try {
      events.resize(static_cast<size_t>(n));
    } catch (...) {
      break;
    }
    if (n && !r.ReadAt(m.start[t], events.data(), n)) break;
    ParseTrack(&m, events.data(), n);
  }
  if (tracks == 0) return kTagOk;
  // Adds the stretch behind the last tempo change. At division 480, 960 ticks at 500000 and then
  // 1920 at 250000 give 1000 + 1000 ms, so 2 seconds.
  m.ms += TicksToMs(m.tempo, m.division, m.largestEnd - m.lastTempoTick);
  const int64_t seconds = m.ms / 1000;
  info->duration = seconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(seconds);
  return kTagOk;
}
