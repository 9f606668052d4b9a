// Attachments: MIME types, writing an item's list in one transaction,
// counting, removal by path, the media application's item answer.
#include <algorithm>
#include <string>
#include <vector>

#include "ovnudsapi.h"
#include "userdata/udsmedia.h"
#include "userstorefixture.h"

namespace {

using Media = UserStoreTest;

WaypointRecord NewWaypoint(UdsContextPtr& ctx, const char16_t* name, UdsMapPosition at) {
  WaypointRecord wp;
  ctx.BeginTransOrThrow();
  StoreNewWaypoint(WaypointDetails(), ctx, name, at, u"Flag", wp);
  ctx.CommitOrThrow();
  return wp;
}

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

std::vector<std::u16string> Paths(MediaRecordSet set) {
  std::vector<std::u16string> out;
  while (set.Next()) out.push_back(std::u16string(set.GetCurrent().GetField3().Get().c_str()));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MimeTypes, ByExactExtension) {
  struct Case {
    const char16_t* path;
    const char16_t* type;
  } cases[] = {
      {u"\\SD\\a.jpg", u"image/jpeg"},
      {u"b.mpg", u"video/mpeg"},
      {u"c.3gp", u"video/3gp"},
      {u"d.wav", u"audio/wav"},
      {u"e.JPG", nullptr},
      {u"noext", nullptr},
      {u"f.jpeg", nullptr},
      {u"x.tar.png", u"image/png"},
  };
  for (const Case& k : cases) {
    const char16_t* got = MimeTypeFromExtension(k.path);
    if (k.type == nullptr) {
      EXPECT_EQ(nullptr, got);
    } else {
      ASSERT_NE(nullptr, got);
      EXPECT_EQ(std::u16string(k.type), std::u16string(got));
    }
  }
}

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
  EXPECT_EQ(u"image/jpeg", std::u16string(mine.GetCurrent().GetField2().Get().c_str()));

  MediaItemAnswer answer;
  ASSERT_TRUE(FindMediaItem(ctx_, u"\\SD\\wp.wav", answer));
  EXPECT_EQ(39u, std::char_traits<char16_t>::length(answer.name));
  EXPECT_EQ(u"A waypoint whose name runs past thirty-", std::u16string(answer.name));
  EXPECT_DOUBLE_EQ(45.0, answer.latitude);
  EXPECT_DOUBLE_EQ(2.0, answer.longitude);
  EXPECT_FALSE(FindMediaItem(ctx_, u"\\SD\\none.jpg", answer));

  RemoveMediaByPath(ctx_, u"\\SD\\shared.jpg");
  EXPECT_EQ(0, CountMediaUses(ctx_, u"\\SD\\shared.jpg"));
  EXPECT_EQ((std::vector<std::u16string>{u"\\SD\\wp.wav"}), Paths(wp.GetMedia()));
  RemoveMediaByPath(ctx_, u"\\SD\\none.jpg");
  MediaRecordSet all;
  EXPECT_EQ(1, Count(OpenMediaSet(ctx_, all)));

  WriteWaypointMedia(wp, {});
  EXPECT_TRUE(Paths(wp.GetMedia()).empty());
}

// Refuses to write media records of one path.
struct RefuseBadPath : ovnCUDSNotificationSink {
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    ovnCUDSRecord* record = args != nullptr ? args->GetRecord() : nullptr;
    if (record == nullptr || record->GetObjectType() != 1025) return 0;
    if (args->GetCode() != ovnNotifyBeforeWrite) return 0;
    const ovnCStdVariant* path = record->GetField(3);
    return path && path->GetText() && std::u16string(path->GetText()) == u"bad.jpg"
               ? UDS_E_CANCELLED
               : 0;
  }
};

TEST_F(Media, AFailedRewriteKeepsTheOldAttachments) {
  WaypointRecord wp = NewWaypoint(ctx_, u"Keep", {1, 1});
  WriteWaypointMedia(wp, {u"old1.jpg", u"old2.png"});
  ovnCUDSObjectPtr<RefuseBadPath> sink(new RefuseBadPath());
  ctx_.RegisterNotificationSink(sink);
  EXPECT_THROW(WriteWaypointMedia(wp, {u"new.jpg", u"bad.jpg"}), ovnCUDSException);
  ctx_.RevokeNotificationSink(sink);
  EXPECT_FALSE(ctx_.IsInTransaction());
  EXPECT_EQ((std::vector<std::u16string>{u"old1.jpg", u"old2.png"}), Paths(wp.GetMedia()));
}

}  // namespace
