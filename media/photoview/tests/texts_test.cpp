// Date texts, image kinds and stream URLs, item types by extension, the
// fit rectangle and the scaled copy, and the list model base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/utf.h"
#include "photoview/photolistmodel.h"
#include "photoview/pvdate.h"
#include "photoview/pvkit.h"

namespace {

// Feeds fixed inputs to the kit's date, path and picture functions and to the list model, and
// compares the answers with values worked out by hand. Most tests walk a table of rows, turn each
// path or date into UTF-16 through U, and name the row by SCOPED_TRACE when a check fails. The
// scaling test makes its own picture, reads pixels of the copy back, and expects sizes that follow
// the same fit arithmetic as the rectangle table. The model test joins recording listeners to a
// model with a fixed count, then compares their logs as whole lists, so order and repeats count
// too.
std::u16string U(const char* s) { return ce::from_utf8(s); }

TEST(DateTexts, ParsesStoredDatesAndTimes) {
  struct Row {
    const char* text;
    int y, mo, d, h, mi, s;
  } rows[] = {
      {"2008/06/07 10:11:12", 2008, 6, 7, 10, 11, 12},
      {"2008/6/07 10:11:12", 2008, 6, 7, 10, 11, 12},  // one-digit month
      {"2008/06/07", 2008, 6, 7, 0, 0, 0},             // no blank: no time
      {"2008/06/07 ", 2008, 6, 7, 0, 0, 0},            // nothing after the blank
      {"ab", 0, 0, 0, 0, 0, 0},
      {"", 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const std::u16string t = U(r.text);
    // The date outputs start at -1 because unreadable text must give 0: for "ab" a parser that
    // wrote nothing would leave -1 and fail. The times start at 0, the value expected for text
    // without a time.
    int32_t y = -1, mo = -1, d = -1, h = 0, mi = 0, s = 0;
    MediaDateParseDate(t.c_str(), PV_DATE_LAYOUT, &y, &mo, &d);
    MediaDateParseTime(t.c_str(), PV_DATE_LAYOUT, &h, &mi, &s);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(mo, r.mo);
    EXPECT_EQ(d, r.d);
    EXPECT_EQ(h, r.h);
    EXPECT_EQ(mi, r.mi);
    EXPECT_EQ(s, r.s);
  }
  // Null outputs are skipped; a null layout leaves the time alone.
  int32_t h = 7;
  MediaDateParseDate(u"2008/06/07", nullptr, nullptr, nullptr, nullptr);
  MediaDateParseTime(u"2008/06/07 10:11:12", nullptr, &h, nullptr, nullptr);
  EXPECT_EQ(h, 7);
}

TEST(DateTexts, FormatsDatesAndShortTimes) {
  WCHAR b[64];
  // The answer counts the characters without the terminator, so "10:11" gives 5.
  EXPECT_EQ(MediaDateToTimeText(u"2008/06/07 10:11:12", PV_DATE_LAYOUT, b, 64, nullptr), 5);
  EXPECT_EQ(std::u16string(b), u"10:11");
  MediaDateToTimeText(u"2008/06/07", PV_DATE_LAYOUT, b, 64, nullptr);
  EXPECT_EQ(std::u16string(b), u"00:00");
  // Year 0 is no date the platform formats: the numeric form stands in.
  FormatDateText(0, 0, 0, b, 64, nullptr);
  EXPECT_EQ(std::u16string(b), u"00/00/0000");
  MediaDateToDateText(u"2008/06/07 10:11:12", PV_DATE_LAYOUT, b, 64, u"yyyy-MM-dd");
  EXPECT_EQ(std::u16string(b), u"2008-06-07");
  MediaDateToDateText(u"2008/06/07 10:11:12", PV_DATE_LAYOUT, b, 64, nullptr);
  EXPECT_EQ(std::u16string(b), u"6/7/2008");  // the user locale's short date
  // Null buffers answer the first number; a short buffer stays terminated.
  EXPECT_EQ(FormatDateText(2008, 6, 7, nullptr, 64, nullptr), 2008);
  EXPECT_EQ(FormatTimeText(10, 11, 12, nullptr, 64, nullptr), 10);
  // Three places hold two characters and the terminator, so "10:11" is cut to "10".
  FormatTimeText(10, 11, 12, b, 3, nullptr);
  EXPECT_EQ(std::u16string(b), u"10");
}

TEST(KitFunctions, ImageKindsAndStreamUrls) {
  struct Row {
    const char* path;
    int kind, url;
  } rows[] = {
      {"\\SDMMC\\DCIM\\P1.JPG", 2, 0}, {"\\SDMMC\\a.gif", 1, 0},
      {"\\SDMMC\\a.mp4", 0, 0},        {"\\HDD\\a.jpeg", 2, 0},
      {"\\HDD\\a.Png", 2, 0},          {"\\HDD\\a.wbmp", 2, 0},
      {"\\HDD\\a.bmp", 2, 0},          {"\\HDD\\noext", 0, 0},
      {"a.jpgjpgjpgx", 0, 0},          {"a.jpegjpeg", 0, 0},
      {"rtsp://h/a.jpg", 0, 1},        {"HTTP://h/a.gif", 0, 1},
      {"file://a.png", 0, 1},          {"http://", 0, 0},
      {"ftp://h/a.jpg", 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const std::u16string p = U(r.path);
    EXPECT_EQ(MediaImageKind(p.c_str()), r.kind);
    EXPECT_EQ(IsStreamUrl(p.c_str()), r.url);
  }
  EXPECT_EQ(MediaImageKind(nullptr), 0);
  EXPECT_EQ(IsStreamUrl(nullptr), 0);
}

TEST(KitFunctions, ItemTypesByExtension) {
  struct Row {
    const char* path;
    // 1 is a picture, 2 a video, 3 sound and 0 none of these. The whole extension must match in
    // either case, and a dot in a folder name does not count, as "d.jpg\x" shows.
    int type;
  } rows[] = {
      {"a.jpg", 1},    {"a.JPEG", 1}, {"a.tif", 1},  {"a.tiff", 1}, {"a.bmp", 1}, {"a.gif", 1},
      {"a.png", 1},    {"a.3gp", 2},  {"a.3g2", 2},  {"a.avi", 2},  {"a.mpg", 2}, {"a.asf", 2},
      {"a.wmv", 2},    {"A.MP4", 2},  {"a.wav", 3},  {"a.mp3", 3},  {"a.wma", 3}, {"a.ogg", 3},
      {"a.aac", 3},    {"a.AIF", 0},  {"a.aiff", 0}, {"a.aa", 0},   {"noext", 0}, {"a.jpgx", 0},
      {"d.jpg\\x", 0}, {"", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    // The temporary string lives until the end of this full expression, so its pointer stays valid
    // during the call.
    EXPECT_EQ(PvItemTypeOfPath(U(r.path).c_str()), r.type);
  }
}

TEST(KitFunctions, FitsTheLimitingSideExactly) {
  struct Row {
    int sw, sh;
    // Sides are cut to whole pixels and the spare room is halved. For 640 x 480 the height limits:
    // 62 * 640 / 480 gives 82, and (95 - 82) / 2 puts left at 6. For 1000 x 100 the width limits:
    // the height is 9, and top is 20 + (62 - 9) / 2 = 46.
    RECT target, want;
  } rows[] = {
      {640, 480, {0, 0, 95, 62}, {6, 0, 88, 62}},         // 82 x 62, centred
      {480, 640, {0, 0, 95, 62}, {24, 0, 70, 62}},        // 46 x 62
      {1000, 100, {10, 20, 105, 82}, {10, 46, 105, 55}},  // the width limits
      {40, 30, {0, 0, 95, 62}, {27, 16, 67, 46}},         // smaller: centred only
      {95, 62, {0, 0, 95, 62}, {0, 0, 95, 62}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.sw) + "x" + std::to_string(r.sh));
    // The rectangle goes in as the picture's size and comes back as its place inside the target.
    RECT c{0, 0, r.sw, r.sh};
    ASSERT_EQ(PvFitRect(&r.target, &c), 0);
    EXPECT_EQ(c.left, r.want.left);
    EXPECT_EQ(c.top, r.want.top);
    EXPECT_EQ(c.right, r.want.right);
    EXPECT_EQ(c.bottom, r.want.bottom);
  }
  RECT empty{0, 0, 0, 10}, c{0, 0, 5, 5};
  // A target without width is refused with 2, where 0 means success.
  EXPECT_EQ(PvFitRect(&empty, &c), 2);
}

// A 640 x 480 RGB565 picture: left half red, right half blue.
ImageBuffer* HalfAndHalf() {
  // The caller owns the buffer and has to release it with PvFreeImage.
  ImageBuffer* s = PvNewImage(kPvThumbFormat, 640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      reinterpret_cast<uint16_t*>(s->planes[0] + y * s->strides[0])[x] = x < 320 ? 0xF800 : 0x001F;
  return s;
}

uint16_t PixelAt(const ImageBuffer* b, int x, int y) {
  // Strides count bytes, so the row offset is added before the cast to 16-bit pixels; adding it
  // afterwards would move twice as far.
  return reinterpret_cast<const uint16_t*>(b->planes[0] + y * b->strides[0])[x];
}

TEST(KitFunctions, ScalesAPictureToFitAThumbnailCell) {
  ImageBuffer* source = HalfAndHalf();
  const RECT cell{0, 0, 95, 62};
  RECT result{1, 1, 1, 1};
  ImageBuffer* out = nullptr;
  ASSERT_EQ(UiScaleBitmapToFit(source, &out, &cell, &result, kPvThumbFormat, nullptr, 0), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->width, 82);
  EXPECT_EQ(out->height, 62);
  // The copy holds the picture alone, without the cell's margins: its 82 columns are placed from 6
  // to 88 in the cell.
  EXPECT_EQ(result.left, 6);
  EXPECT_EQ(result.right, 88);
  // The colours meet at column 41 of the copy, so columns 2 and 79 lie well clear of any blending
  // there.
  EXPECT_EQ(PixelAt(out, 2, 30), 0xF800);
  EXPECT_EQ(PixelAt(out, 79, 30), 0x001F);
  PvFreeImage(out);

  // Turned for a portrait cell when asked to follow the cell: 62 x 82 fits
  // 62 x 95 (odd sizes are rounded down to even).
  const RECT tall{0, 0, 62, 95};
  // Unturned, the picture would be only 62 x 46 in this cell; as 480 x 640 it reaches 62 * 640 /
  // 480 = 82 rows.
  ASSERT_EQ(UiScaleBitmapToFit(source, &out, &tall, &result, kPvThumbFormat, nullptr, kFitAutoTurn),
            0);
  EXPECT_EQ(out->width, 62);
  EXPECT_EQ(out->height, 82);
  PvFreeImage(out);

  // No picture, and a format the buffers cannot hold, give no copy.
  out = reinterpret_cast<ImageBuffer*>(1);
  // The pointer starts out as a non-null dummy, so it can only be null afterwards if the failed
  // call cleared it.
  EXPECT_NE(UiScaleBitmapToFit(nullptr, &out, &cell, &result, kPvThumbFormat, nullptr, 0), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_NE(UiScaleBitmapToFit(source, &out, &cell, &result, 0x12345678, nullptr, 0), 0);
  EXPECT_EQ(out, nullptr);
  PvFreeImage(source);
}

struct Recorder : IThumbListListener {
  // All three callbacks write to one list, so the order between different kinds of notice is
  // checked as well.
  std::vector<std::string> seen;
  void OnListReset(CMPtrArray*, int32_t n) override {
    seen.push_back("reset " + std::to_string(n));
  }
  void OnItemChanged(CMPtrArray*, int32_t i) override {
    seen.push_back("item " + std::to_string(i));
  }
  void OnThumbnailReady(CMPtrArray*, int32_t i) override {
    seen.push_back("thumb " + std::to_string(i));
  }
};

struct Three : CThumbListModel {
  int32_t GetCount() override { return 3; }
};

TEST(ThumbListModel, ListenersJoinOnceAndHearEachChangeOnce) {
  Three model;
  Recorder a, b;
  // Joining sends the newcomer a reset with the model's current count, which is where "reset 3"
  // comes from. The second join of the same listener adds nothing, and a hears no further reset
  // when b joins.
  model.AddListener(&a);
  model.AddListener(&a);
  model.AddListener(&b);
  model.AddListener(nullptr);
  EXPECT_EQ(model.ListenerCount(), 2);
  // The index is handed on as given, even -1, which is no valid item.
  model.NotifyItemChanged(-1);
  model.NotifyThumbnailReady(2);
  model.RemoveListener(&b);
  Recorder never;
  model.RemoveListener(&never);
  // Listeners get the number passed here, not GetCount(), so the log reads "reset 0" although the
  // model still counts 3. Only a hears it, since b has left.
  model.NotifyReset(0);
  EXPECT_EQ(a.seen, (std::vector<std::string>{"reset 3", "item -1", "thumb 2", "reset 0"}));
  EXPECT_EQ(b.seen, (std::vector<std::string>{"reset 3", "item -1", "thumb 2"}));
  EXPECT_EQ(model.IsValidIndex(2), 1);
  EXPECT_EQ(model.IsValidIndex(3), 0);
  CThumbListModel empty;
  EXPECT_EQ(empty.IsValidIndex(0), 0);
  WCHAR text[4] = {u'x', u'y', 0, 0};
  // The base model has no text of its own but still has to end the buffer, so the 'x' placed there
  // must be overwritten.
  empty.GetItemText(0, text, 4);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
