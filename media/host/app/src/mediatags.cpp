// The tag store of the host and its two readers.
#include "sonapix/mediatags.h"

#include <cstring>

#include "ce/module.h"
#include "ce/utf.h"
#include "media/component.h"
#include "sonapix/mediaapp.h"

namespace {

// Includes the terminator, so a text keeps at most 99 characters.
constexpr int32_t kTextChars = 100;
constexpr int32_t kUtf8Field = 200;

struct TagStore {
  int32_t info[10];
  WCHAR texts[5][kTextChars];  // title, artist, album, a fourth, genre
  int32_t rating;
};
TagStore g_tags{};
// The first word holds the record size and doubles as the mark that a book is loaded. The
// alignment lets GetMediaTag hand out the number at offset 4408 in place.
alignas(4) uint8_t g_book[kAudiobookRecordBytes + 4] = {};
const char g_empty[2] = {};

typedef int32_t (*GetInfoFn)(void* player, const WCHAR* path, int32_t* info, void* tags);
typedef int32_t (*BookMetadataFn)(const WCHAR* path, void* record, int32_t flags);

// Copying the bytes avoids alignment and aliasing trouble with a direct cast.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The limit keeps the count inside a field that has no terminator.
size_t Length8(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return n;
}

}  // namespace

// Points into the live store, so the next ReadMediaTags of an audio or video file changes the
// words under the caller.
int32_t* MediaInfoWords() { return g_tags.info; }

void ClearAudiobookTags() { std::memset(g_book, 0, sizeof g_book); }

// For 320 by 240 with word9 at 15, a bit rate of 524288 gives q = 15 * 512 / 15 = 512 and rates 5;
// 400000 gives 390 and rates 3; 300000 gives 292 and rates 1. Other sizes, or a q of 0, rate 3.
int32_t VideoRating(int32_t width, int32_t height, uint32_t bitRate, uint32_t word9) {
  const uint32_t q = word9 * (bitRate >> 10) / 15;
  uint32_t high = 0, mid = 0;
  if (width == 320 && height == 240) {
    high = 512, mid = 384;
  } else if (width == 144 && height == 120) {
    high = 256, mid = 128;
  } else {
    return 3;
  }
  if (q == 0) return 3;
  return q >= high ? 5 : q >= mid ? 3 : 1;
}

int32_t ReadMediaTags(const WCHAR* path) {
  const int32_t kind =
      ClassifyMediaFile(path, u"*.jpg;*.jpeg;*.bmp;*.gif;*.png", u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                        u"*.mp4;*.avi;*.wmv;*.3gp", u"*.aa");
  if (kind == 2 || kind == 4) {
    std::memset(&g_tags, 0, sizeof g_tags);
    uint8_t utf8[1024] = {};
    const int32_t asStored = -1;
    // The five text fields fill bytes 0 to 999 (5 * 200), and this word follows directly after
    // them.
    std::memcpy(utf8 + 1000, &asStored, 4);
    // Without a player the store stays zeroed and the call still returns 0.
    if (void* player = Host().player)
      SysCompEntry<GetInfoFn>(player, 25)(player, path, g_tags.info, utf8);
    for (int32_t f = 0; f < 5; ++f) {
      const uint8_t* field = utf8 + f * kUtf8Field;
      const std::u16string wide = ce::from_utf8(
          std::string_view(reinterpret_cast<const char*>(field), Length8(field, kUtf8Field)));
      // One place is kept for the terminator: a text of 120 units is cut to 99.
      const size_t n = wide.size() < size_t(kTextChars - 1) ? wide.size() : size_t(kTextChars - 1);
      std::memcpy(g_tags.texts[f], wide.data(), n * sizeof(WCHAR));
      g_tags.texts[f][n] = 0;
    }
    return 0;
  }
  if (kind == 8) {
    ClearAudiobookTags();
    const uint32_t size = kAudiobookRecordBytes;
    // The size must be in place before the reader is called.
    std::memcpy(g_book, &size, 4);
    HMODULE lib = LoadLibraryW(u"AReadyLB.dll");
    auto read =
        lib ? reinterpret_cast<BookMetadataFn>(GetProcAddress(lib, "AudibleAA_GetMetadata_WndCE"))
            : nullptr;
    // The library stays loaded: the record's texts are read later.
    if (!read) {
      // Takes the size word out again; otherwise GetMediaTag would treat the empty record as a
      // loaded book.
      ClearAudiobookTags();
      return 1;
    }
    return read(path, g_book, 3);
  }
  return 0;
}

// Hands out pointers into the stores, not copies, so they hold only until the next read or clear.
// An unknown code leaves both outputs untouched and still returns 0.
int32_t GetMediaTag(uint32_t code, const void** value, int32_t* size) {
  if (!value || !size) return 0;
  const bool book = Word(g_book) != 0;
  // A loaded book takes precedence over the player's tags. Without a player the book record
  // answers too, and a cleared one gives texts of length 0.
  if (Host().player && !book) {
    // The size counts 16-bit characters here, while the book texts below count bytes.
    auto text = [&](int32_t f) {
      *value = g_tags.texts[f];
      *size = int32_t(std::char_traits<char16_t>::length(g_tags.texts[f]));
    };
    auto number = [&](const int32_t* v) {
      *value = v;
      *size = 4;
    };
    switch (code) {
      case 0xDC44: text(0); break;
      case 0xDC46: text(1); break;
      case 0xDC9A: text(2); break;
      case 0xDC8C: text(4); break;
      case 0xDC87: number(&g_tags.info[kInfoWidth]); break;
      case 0xDC88: number(&g_tags.info[kInfoHeight]); break;
      case 0xDC89: number(&g_tags.info[kInfoDuration]); break;
      case 0xDC8A:
        // The rating takes the bit rate's place in the store.
        g_tags.info[kInfoBitRate] =
            VideoRating(g_tags.info[kInfoWidth], g_tags.info[kInfoHeight],
                        uint32_t(g_tags.info[kInfoBitRate]), uint32_t(g_tags.info[kInfoWord9]));
        number(&g_tags.info[kInfoBitRate]);
        break;
      case 0xDC4B:
      case 0xDC8B:
        *value = g_empty;
        *size = 0;
        break;
      default: break;
    }
    return 0;
  }
  // The room is each field's full width, which stops the count at the next field: 132 + 192 = 324,
  // where the text for 0xDC9A begins.
  auto text8 = [&](size_t at, size_t room) {
    *value = g_book + at;
    *size = int32_t(Length8(g_book + at, room));
  };
  switch (code) {
    case 0xDC44: text8(132, 192); break;
    case 0xDC46: text8(3204, 64); break;
    case 0xDC4B: text8(3268, 256); break;
    case 0xDC9A: text8(324, 192); break;
    case 0xDC8C: text8(4292, 80); break;
    case 0xDC89:
      *value = g_book + 4408;
      *size = 4;
      break;
    case 0xDC8B:
      *value = g_empty;
      *size = 0;
      break;
    default: break;
  }
  return 0;
}
