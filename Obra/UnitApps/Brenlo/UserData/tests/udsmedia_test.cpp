// Attachments: MIME types, writing an item's list in one transaction,
// counting, removal by path, the media application's item answer.
#include <algorithm>
#include <string>
#include <vector>

#include "ovnudsapi.h"
#include <ce/bytes.h>

#include "userdata/udsmedia.h"
#include "userdata/udsscreenhook.h"
#include "userstorefixture.h"

namespace {

using Media = UserStoreTest;

// Stores the waypoint in a transaction of its own, so the returned record is already committed.
// Positions are given as longitude, then latitude, in 1e-5 degree: {200000, 4500000} is longitude
// 2.0, latitude 45.0.
WaypointRecord NewWaypoint(UdsContextPtr& ctx, const char16_t* name, UdsMapPosition at) {
  WaypointRecord wp;
  ctx.BeginTransOrThrow();
  StoreNewWaypoint(WaypointDetails(), ctx, name, at, u"Flag", wp);
  ctx.CommitOrThrow();
  return wp;
}

// One string serves as both the cache's id and its name.
GeocacheRecord NewGeocache(UdsContextPtr& ctx, const char16_t* id, UdsMapPosition at) {
  GeocacheDetails d;
  d.cacheId = id;
  d.name = id;
  d.position = at;
  GeocacheRecord out;
  ctx.BeginTransOrThrow();
  StoreNewGeocache(d, ctx, out);
  ctx.CommitOrThrow();
  return out;
}

// The paths are sorted so that comparisons don't depend on row order; expected lists must be
// written in sorted order too.
std::vector<std::u16string> Paths(MediaRecordSet set) {
  std::vector<std::u16string> out;
  while (set.Next()) out.push_back(std::u16string(set.GetCurrent().GetField3().Get().c_str()));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MimeTypes, ByExtensionInAnyLetterCase) {
  // A null type marks a path that must yield no type: one without an extension, or with an
  // unlisted one such as "jpeg". For "x.tar.png" the last dot decides.
  struct Case {
    const char16_t* path;
    const char16_t* type;
  } cases[] = {
      {u"\\SD\\a.jpg", u"image/jpeg"},
      {u"b.mpg", u"video/mpeg"},
      {u"c.3gp", u"video/3gp"},
      {u"d.wav", u"audio/wav"},
      {u"\\SD\\DCIM\\IMG_0001.JPG", u"image/jpeg"},
      {u"e.Mp4", u"video/mpeg"},
      {u"REC.WAV", u"audio/wav"},
      {u"noext", nullptr},
      {u"f.jpeg", nullptr},
      {u"x.tar.png", u"image/png"},
  };
  for (const Case& k : cases) {
    const char16_t* got = MimeTypeFromExtension(k.path);
    // Nulls are handled apart because building a std::u16string from a null pointer is undefined;
    // the ASSERT in the other branch stops the test for the same reason.
    if (k.type == nullptr) {
      EXPECT_EQ(nullptr, got);
    } else {
      ASSERT_NE(nullptr, got);
      EXPECT_EQ(std::u16string(k.type), std::u16string(got));
    }
  }
}

// One file hangs on two items, so the two ways of counting differ: shared.jpg has two uses by
// path, while the waypoint by itself holds two files.
TEST_F(Media, CountedRemovedByPathAndAnsweredForTheMediaApplication) {
  WaypointRecord wp = NewWaypoint(ctx_, u"A waypoint whose name runs past thirty-nine characters",
                                  {200000, 4500000});
  GeocacheRecord cache = NewGeocache(ctx_, u"GC77", {300000, 4600000});
  WriteWaypointMedia(wp, {u"\\SD\\shared.jpg", u"\\SD\\wp.wav"});
  WriteGeocacheMedia(cache, {u"\\SD\\shared.jpg"});

  EXPECT_EQ(2, CountMediaUses(ctx_, u"\\SD\\shared.jpg"));
  EXPECT_EQ(1, CountMediaUses(ctx_, u"\\SD\\wp.wav"));
  EXPECT_EQ(0, CountMediaUses(ctx_, u"\\SD\\none.jpg"));
  EXPECT_EQ(2, CountItemMedia(ctx_, wp.GetOID()));
  EXPECT_EQ((std::vector<std::u16string>{u"\\SD\\shared.jpg", u"\\SD\\wp.wav"}),
            Paths(wp.GetMedia()));
  MediaRecordSet mine = cache.GetMedia();
  ASSERT_TRUE(mine.Next());
  // The geocache has a single attachment, so the first row is shared.jpg; the test passes in no
  // type, it follows from the extension.
  EXPECT_EQ(u"image/jpeg", std::u16string(mine.GetCurrent().GetField2().Get().c_str()));

  MediaItemAnswer answer;
  ASSERT_TRUE(FindMediaItem(ctx_, u"\\SD\\wp.wav", answer));
  // The answer carries at most 39 characters of this longer name, which cuts it right after the
  // hyphen of "thirty-nine".
  EXPECT_EQ(39u, std::char_traits<char16_t>::length(answer.name));
  EXPECT_EQ(u"A waypoint whose name runs past thirty-", std::u16string(answer.name));
  EXPECT_DOUBLE_EQ(45.0, answer.latitude);
  EXPECT_DOUBLE_EQ(2.0, answer.longitude);
  EXPECT_FALSE(FindMediaItem(ctx_, u"\\SD\\none.jpg", answer));

  // Removal goes by path across items: the rows of the waypoint and of the geocache both go, while
  // wp.wav stays.
  RemoveMediaByPath(ctx_, u"\\SD\\shared.jpg");
  EXPECT_EQ(0, CountMediaUses(ctx_, u"\\SD\\shared.jpg"));
  EXPECT_EQ((std::vector<std::u16string>{u"\\SD\\wp.wav"}), Paths(wp.GetMedia()));
  // A path without rows is no error and removes nothing, which leaves wp.wav as the one media row
  // in the store.
  RemoveMediaByPath(ctx_, u"\\SD\\none.jpg");
  MediaRecordSet all;
  EXPECT_EQ(1, Count(OpenMediaSet(ctx_, all)));

  // Writing replaces the item's whole list, so an empty list clears it.
  WriteWaypointMedia(wp, {});
  EXPECT_TRUE(Paths(wp.GetMedia()).empty());
}

// Refuses to write media records of one path.
struct RefuseBadPath : ovnCUDSNotificationSink {
  // Returning 0 lets the write go on; UDS_E_CANCELLED makes it fail. Records of other types and
  // other events pass, so just the media row under test is stopped.
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    ovnCUDSRecord* record = args != nullptr ? args->GetRecord() : nullptr;
    if (record == nullptr || record->GetObjectType() != 1025) return 0;
    if (args->GetCode() != ovnNotifyBeforeWrite) return 0;
    const ovnCStdVariant* path = record->GetField(3);
    // The pointers are tested first, since a record may reach the sink without a path text to
    // compare.
    return path && path->GetText() && std::u16string(path->GetText()) == u"bad.jpg"
               ? UDS_E_CANCELLED
               : 0;
  }
};

// new.jpg comes before bad.jpg, so the refusal strikes after the rewrite has begun. The old list
// can survive only if the whole rewrite is undone.
TEST_F(Media, AFailedRewriteKeepsTheOldAttachments) {
  WaypointRecord wp = NewWaypoint(ctx_, u"Keep", {1, 1});
  WriteWaypointMedia(wp, {u"old1.jpg", u"old2.png"});
  ovnCUDSObjectPtr<RefuseBadPath> sink(new RefuseBadPath());
  ctx_.RegisterNotificationSink(sink);
  EXPECT_THROW(WriteWaypointMedia(wp, {u"new.jpg", u"bad.jpg"}), ovnCUDSException);
  // Reached even though the write failed, because EXPECT_THROW swallows the exception; from here
  // on the sink no longer sees events.
  ctx_.RevokeNotificationSink(sink);
  EXPECT_FALSE(ctx_.IsInTransaction());
  EXPECT_EQ((std::vector<std::u16string>{u"old1.jpg", u"old2.png"}), Paths(wp.GetMedia()));
}

// The time of an attached file is read from field 12 of the waypoint, not from the media row, so
// both files of one waypoint show the same time.
TEST_F(Media, ListsCarryTheWaypointsTime) {
  WaypointRecord wp = NewWaypoint(ctx_, u"Dated", {1, 1});
  ASSERT_TRUE(wp.GetField12().Set(FILETIME{1234, 5678}));
  wp.WriteOrThrow();
  WriteWaypointMedia(wp, {u"a.jpg", u"b.wav"});
  GeocacheRecord cache = NewGeocache(ctx_, u"GC5", {2, 2});
  WriteGeocacheMedia(cache, {u"c.jpg"});

  const std::vector<AttachedFile> files = ReadWaypointMedia(wp);
  ASSERT_EQ(2u, files.size());
  // The low half is checked on one file and the high half on the other, which covers both halves
  // and both entries.
  EXPECT_EQ(1234u, files[0].time.dwLowDateTime);
  EXPECT_EQ(5678u, files[1].time.dwHighDateTime);
  // The geocache's waypoint has no time: zero.
  const std::vector<AttachedFile> cached = ReadGeocacheMedia(cache);
  ASSERT_EQ(1u, cached.size());
  EXPECT_EQ(u"c.jpg", cached[0].path);
  EXPECT_EQ(0u, cached[0].time.dwLowDateTime);
  // Its time is that of the geocache's own waypoint, not of any other one.
  WaypointRecord own = cache.GetRef101402().GetTarget();
  ASSERT_FALSE(own.IsNull());
  ASSERT_TRUE(own.GetField12().Set(FILETIME{4321, 8765}));
  own.WriteOrThrow();
  const std::vector<AttachedFile> dated = ReadGeocacheMedia(cache);
  ASSERT_EQ(1u, dated.size());
  EXPECT_EQ(4321u, dated[0].time.dwLowDateTime);
  EXPECT_EQ(8765u, dated[0].time.dwHighDateTime);
  // Caught by hand rather than with EXPECT_THROW because the message text is compared as well.
  try {
    ReadWaypointMedia(WaypointRecord());
    ADD_FAILURE() << "no throw";
  } catch (const UdsScreenError& e) {
    EXPECT_EQ(u"Invalid waypoint object", e.GetText());
  }
  EXPECT_THROW(ReadGeocacheMedia(GeocacheRecord()), UdsScreenError);
}

// Lends out the fixture's context and counts each take and release, so a test can prove that they
// pair up. It holds a reference, so the context must outlive it.
struct HolderSource : UdsContextSource {
  explicit HolderSource(UdsContextPtr& c) : context(c) {}
  UdsContextPtr* GetUDSContext() override {
    ++taken;
    return &context;
  }
  int32_t ReleaseUDSContext(UdsContextPtr*) override {
    ++released;
    return 0;
  }
  UdsContextPtr& context;
  int taken = 0;
  int released = 0;
};

using Attach = ScreenHookTest;

// The first attach of a file answers 0 with the waypoint's position; a repeat answers UDS_S_FALSE
// and shows the message belonging to the file's kind.
TEST_F(Attach, AFileIsAttachedOnceAndAgainGivesItsKindsMessage) {
  WaypointRecord wp = NewWaypoint(ctx_, u"Lake", {712345, 4512345});
  WriteWaypointMedia(wp, {u"\\SD\\first.wav"});
  const struct {
    MediaFileKind kind;
    const char16_t* path;
    int32_t message;
  } cases[] = {
      {MediaFileKind::Photo, u"\\SD\\DCIM\\p1.jpg", kMsgPhotoAttached},
      {MediaFileKind::Audio, u"\\SD\\rec.wav", kMsgAudioAttached},
      {MediaFileKind::Video, u"\\SD\\clip.3gp", kMsgVideoAttached},
      {MediaFileKind::Photo, u"\\SD\\DCIM\\IMG_0043.JPG", kMsgPhotoAttached},
  };
  for (const auto& k : cases) {
    MediaAttachRequest request{false, u"Lake", k.path, k.kind};
    MediaAttachAnswer answer;
    ASSERT_EQ(0, AttachMediaFileToWaypoint(request, ctx_, answer));
    EXPECT_NEAR(45.12345, answer.latitude, 1e-9);
    EXPECT_NEAR(7.12345, answer.longitude, 1e-9);
    // Cleared so that the one message counted below comes from the repeated attach.
    hook_.shown.clear();
    EXPECT_EQ(UDS_S_FALSE, AttachMediaFileToWaypoint(request, ctx_, answer));
    ASSERT_EQ(1u, hook_.shown.size());
    EXPECT_EQ(k.message, hook_.shown[0].id);
    const std::u16string path(k.path);
    // The message takes the bare file name and then the item's name: "\\SD\\rec.wav" gives
    // "rec.wav" and "Lake".
    EXPECT_EQ((std::vector<std::u16string>{path.substr(path.rfind(u'\\') + 1), u"Lake"}),
              hook_.shown[0].args);
  }
  // The card ignores case: the same file under other capitals is not added.
  MediaAttachAnswer again;
  hook_.shown.clear();
  EXPECT_EQ(UDS_S_FALSE,
            AttachMediaFileToWaypoint({false, u"Lake", u"\\sd\\dcim\\img_0043.jpg"}, ctx_, again));
  EXPECT_EQ(1u, hook_.shown.size());
  // The earlier attachment stays; each file once.
  EXPECT_EQ(5, CountItemMedia(ctx_, wp.GetOID()));
  EXPECT_EQ(UDS_E_NOTANOBJECT, [&] {
    MediaAttachAnswer a;
    return AttachMediaFileToWaypoint({false, u"Nowhere", u"x.jpg"}, ctx_, a);
  }());
}

// The leading true in the request selects a geocache, found by its id. Negative coordinates keep
// their sign: -3350000 becomes latitude -33.5.
TEST_F(Attach, AGeocacheAnswersWithItsWaypointsPosition) {
  GeocacheRecord cache = NewGeocache(ctx_, u"GC77", {1850000, -3350000});
  MediaAttachAnswer answer;
  ASSERT_EQ(0, AttachMediaFileToGeocache({true, u"GC77", u"log.jpg"}, ctx_, answer));
  EXPECT_NEAR(-33.5, answer.latitude, 1e-9);
  EXPECT_NEAR(18.5, answer.longitude, 1e-9);
  EXPECT_EQ((std::vector<std::u16string>{u"log.jpg"}), Paths(cache.GetMedia()));
}

TEST_F(Attach, CurrentFileAsksFirstAndAnswersTheMediaApplication) {
  NewWaypoint(ctx_, u"Hut", {200000, 100000});
  HolderSource source(ctx_);
  const MediaAttachRequest request{false, u"Hut", u"hut.png", MediaFileKind::Photo};

  // A "no" must end the call before the context is taken, so nothing is attached and nothing is
  // sent.
  hook_.yes = false;
  EXPECT_EQ(UDS_S_FALSE, AttachCurrentMediaFile(request, source));
  EXPECT_EQ(0, source.taken);
  EXPECT_TRUE(hook_.sent.empty());
  EXPECT_EQ(0, CountMediaUses(ctx_, u"hut.png"));

  hook_.yes = true;
  EXPECT_EQ(0, AttachCurrentMediaFile(request, source));
  // The list was not cleared in between, so it holds one question from each of the two calls.
  EXPECT_EQ((std::vector<std::u16string>{u"Are you sure?", u"Are you sure?"}), hook_.questions);
  EXPECT_EQ(1, source.taken);
  EXPECT_EQ(1, source.released);
  EXPECT_EQ(kMediaAttachCopyData, hook_.sentCode);
  // An ASSERT, because the reads below use fixed offsets: latitude at 0, longitude at 8, both
  // little-endian doubles, then zeros up to the end.
  ASSERT_EQ(kMediaAttachAnswerSize, hook_.sent.size());
  EXPECT_DOUBLE_EQ(1.0, ce::get_le_f64(hook_.sent.data()));
  EXPECT_DOUBLE_EQ(2.0, ce::get_le_f64(hook_.sent.data() + 8));
  for (size_t i = 16; i < hook_.sent.size(); ++i) EXPECT_EQ(0, hook_.sent[i]);
  EXPECT_EQ(1, CountMediaUses(ctx_, u"hut.png"));
}

}  // namespace
