// Two local stores over the user tables' test layout, paired and copied
// one direction at a time: each waypoint once, then only what changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <uds/test/userlayout.h>

#include "udsmodel/udssync.h"

namespace {

// A string whose c_str() is null comes out as "", so comparisons built on this helper can't tell a
// null text from an empty one. Where the difference matters, the tests ask IsNull() first.
std::string Narrow(const ovnstring_t& s) { return s.c_str() ? ce::to_utf8(s.c_str()) : ""; }

// Both stores live in one temporary folder per test. The store a_ plays the PC and b_ the device,
// and every Attach names them in that order, which gives the run modes their meaning: 2 copies b_
// to a_, 1 copies a_ to b_, 3 does both. Most tests fill b_, run mode 2 and read a_ back. Tests
// that loop over cases call TearDown and SetUp themselves to start each case with empty stores.
class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep the folders of tests running in parallel processes
    // apart.
    root_ = std::filesystem::temp_directory_path() /
            (std::string("udssync_") + info->name() + "_" + std::to_string(::getpid()));
    // A run that was killed may have left a folder of the same name; old rows in it would upset
    // the exact counts the tests make.
    std::filesystem::remove_all(root_);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "A", "uds.bin"));
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "B", "uds.bin"));
    // The device root is shared by the whole process, so the old value is kept for TearDown to put
    // back. With root_ in its place, a store path such as "\A" means the folder A below root_, and
    // media paths such as "\B\Photos" resolve the same way.
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
    a_.OpenLocal(u"\\A", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
    b_.OpenLocal(u"\\B", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
  }
  // The stores are closed before their folder is deleted. A test that calls this by hand has to
  // call SetUp right after it, because the framework runs TearDown once more when the test ends.
  void TearDown() override {
    a_.Close();
    b_.Close();
    ce::set_device_root(saved_);
    std::filesystem::remove_all(root_);
  }

  // A waypoint with its position (and a fix with field 9 when asked) and
  // a tag of the same name.
  static ovnCUdsWayPoint NewWayPoint(ovnCUdsStore& store, const char16_t* name, double lat,
                                     double lon, int32_t fix9 = -1) {
    // The geo point and the tag get no write of their own: binding them and writing the waypoint
    // is enough for WayPoints() to read them back. Each waypoint gets its own geo point and its
    // own tag, even when positions or names repeat, and RouteShape() relies on that when it
    // compares object ids.
    auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
    point.SetPositionOrThrow(lat, lon);
    // Any negative value means no fix at all, while 0 still makes a fix whose field 9 holds 0.
    if (fix9 >= 0) {
      auto fix = store.CreateOrThrow<ovnCUdsGpsFix>();
      EXPECT_TRUE(fix.Long(9).Set(fix9));
      fix.WriteOrThrow();
      point.GpsFix().SetOrThrow(fix);
    }
    auto tag = store.CreateOrThrow<ovnCUdsTag>();
    EXPECT_TRUE(tag.Name().Set(name));
    auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
    EXPECT_TRUE(wp.Name().Set(name));
    EXPECT_TRUE(wp.Comment().Set(u"first"));
    wp.Position().SetOrThrow(point);
    wp.Tag().SetOrThrow(tag);
    // Name, comment and both bindings go in with this one write, so a waypoint without its
    // position or tag is never stored.
    wp.WriteOrThrow();
    return wp;
  }

  // What two copies of a waypoint must agree on to count as equal. The markers for absent parts
  // are values the tests don't store: "-" for no tag and -1 for no fix, which matches the default
  // of NewWayPoint().
  struct Seen {
    std::string comment, tag, position;
    int32_t fix9 = -1;
    bool operator==(const Seen&) const = default;
  };
  // The map is keyed by name, so two waypoints of the same name fall together and its size can't
  // reveal a duplicate; tests that look for duplicates use Count<ovnCUdsWayPoint>() instead.
  // Positions are compared as text with six decimals: 10.000001 differs from 10, but a smaller
  // shift would go unseen.
  static std::map<std::string, Seen> WayPoints(ovnCUdsStore& store) {
    std::map<std::string, Seen> out;
    auto all = store.GetWayPoints();
    while (all.MoveNextOrThrow()) {
      auto wp = all.GetCurrentOrThrow();
      Seen seen;
      seen.comment = wp.Comment().IsNull() ? "" : Narrow(wp.Comment().Get());
      auto tag = wp.Tag().Get();
      seen.tag = tag.IsNull() ? "-" : Narrow(tag.Name().Get());
      auto point = wp.Position().Get();
      seen.position =
          std::to_string(point.Latitude().Get()) + " " + std::to_string(point.Longitude().Get());
      auto fix = point.GpsFix().Get();
      if (!fix.IsNull()) seen.fix9 = fix.Long(9).Get();
      out[Narrow(wp.Name().Get())] = seen;
    }
    return out;
  }
  // Returns the first waypoint of that name, or a null object if there is none, so callers can
  // test for absence with IsNull().
  static ovnCUdsWayPoint Find(ovnCUdsStore& store, const char* name) {
    auto all = store.GetWayPoints();
    while (all.MoveNextOrThrow()) {
      auto wp = all.GetCurrentOrThrow();
      if (Narrow(wp.Name().Get()) == name) return wp;
    }
    return ovnCUdsWayPoint();
  }
  // The change mask of an object's list entry, set as the device would.
  static void SetMask(ovnCUdsWayPoint& wp, int32_t low) {
    // The mask sits on the list entry and not on the waypoint's own record. Writing a changed
    // waypoint records its changes there, so this has to come after that write, or the write's own
    // bits would join or replace the value given here. Field n has bit n-1: field 5, the comment,
    // is 1 << 4.
    auto entry = wp.GetListEntryOrThrow();
    ovnCStdVariant v;
    v.VariantSetInt32(low);
    ASSERT_TRUE(entry->SetFieldByName(u"MskL", v));
    ASSERT_GE(entry->Write(), 0);
  }
  // One attach, run and finish of the device-to-PC direction.
  template <class Ctxt = ovnCUdsSynchCtxt>
  bool Import(Ctxt* ctx = nullptr) {
    // Without a context from the caller a fresh one serves for this run only. A caller passes its
    // own to read the processed count or the direction afterwards, or to bring its own conflict
    // policy; the template parameter is then deduced from the pointer.
    Ctxt local;
    Ctxt& c = ctx ? *ctx : local;
    EXPECT_TRUE(c.Attach(&a_, &b_));
    const bool ok = c.Run(2, ovnCUdsSynchCtxt::kSynchWayPoints);
    // Finish has to know how the run ended: only a successful end stamps @@LastSync in the two
    // stores.
    c.Finish(ok);
    return ok;
  }
  // The marker "<unset>" keeps a variable that was never written apart from one that holds an
  // empty text.
  static std::string Var(ovnCUdsStore& store, const char16_t* name) {
    ovnstring_t v;
    return store.GetSystemVariableOrThrow(name, v) ? Narrow(v) : "<unset>";
  }

  std::filesystem::path root_;
  std::string saved_;
  // The first is the PC's store, the second the device's.
  ovnCUdsStore a_, b_;
};

// Follows one pair of stores through three attaches: the first creates the shared id, the second
// finds equal ids and keeps the logs, the third finds different ids and starts the partnership
// over.
TEST_F(SyncTest, PartnershipIdsLogsAndTheLastSyncStamp) {
  {
    ovnCUdsSynchCtxt ctx;
    ASSERT_TRUE(ctx.Attach(&a_, &b_));
    const std::string id = Var(a_, u"PartnerID");
    // The id is a GUID in text form: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(38u, id.size());
    EXPECT_EQ('{', id.front());
    EXPECT_EQ('}', id.back());
    // No lower-case hex digit may occur, so the id can be compared as plain text.
    EXPECT_EQ(std::string::npos, id.find_first_of("abcdef"));
    EXPECT_EQ(id, Var(b_, u"PartnerID"));
    // An unsuccessful end leaves no time stamp, but the id written by Attach stays: the next block
    // reads it and expects the second Attach to keep it.
    ctx.Finish(false);
    EXPECT_EQ("<unset>", Var(a_, u"@@LastSync"));
    EXPECT_EQ("<unset>", Var(b_, u"@@LastSync"));
  }
  {
    // The same partnership keeps its id and its logs.
    const std::string id = Var(a_, u"PartnerID");
    // Each log names its own store's id first and the partner's second, so one pair is (7, 9) here
    // and (9, 7) on the other side. The ids belong to no object; only the survival of the entry
    // matters.
    a_.AddSyncLogEntryOrThrow(7, 9);
    b_.AddSyncLogEntryOrThrow(9, 7);
    ovnCUdsSynchCtxt ctx;
    ASSERT_TRUE(ctx.Attach(&a_, &b_));
    EXPECT_EQ(id, Var(b_, u"PartnerID"));
    EXPECT_EQ(1u, a_.ReadSyncLogOrThrow().size());
    ctx.Finish(true);
    EXPECT_NE("<unset>", Var(a_, u"@@LastSync"));
    // Both stores must carry the very same stamp, not two readings of the clock.
    EXPECT_EQ(Var(a_, u"@@LastSync"), Var(b_, u"@@LastSync"));
  }
  // Differing ids: both logs go and a new id is shared.
  b_.SetSystemVariableOrThrow(u"PartnerID", u"{00000000-0000-0000-0000-000000000001}");
  ovnCUdsSynchCtxt ctx;
  // Pairs recorded under another partnership name ids of some other store, so neither log may
  // outlive a change of id. The log entries at stake are the (7, 9) pair added above.
  ASSERT_TRUE(ctx.Attach(&a_, &b_));
  EXPECT_TRUE(a_.ReadSyncLogOrThrow().empty());
  EXPECT_TRUE(b_.ReadSyncLogOrThrow().empty());
  EXPECT_EQ(Var(a_, u"PartnerID"), Var(b_, u"PartnerID"));
  EXPECT_NE("{00000000-0000-0000-0000-000000000001}", Var(a_, u"PartnerID"));
  EXPECT_TRUE(ctx.Run(2, 0));  // nothing selected
  ctx.Finish(true);

  ovnCUdsSynchCtxt refused;
  // A missing store is answered with false, not with an exception.
  EXPECT_FALSE(refused.Attach(&a_, nullptr));
}

// The commit throws in the middle of its work, and the map has to be usable afterwards. The
// rollback is made from a second thread because a lock that its own thread may take again would
// not show there that it was never released.
TEST_F(SyncTest, AFailedCommitLeavesTheIdMapFreeForAnotherThread) {
  auto device = NewWayPoint(b_, u"Mill", 10, 20);
  auto pc = NewWayPoint(a_, u"Mill", 10, 20);
  ovnCUdsSynchCtxt ctx;
  ASSERT_TRUE(ctx.Attach(&a_, &b_));
  // With no flags the run copies nothing but still sets the direction, which tells the map which
  // of the two entries is the source.
  ASSERT_TRUE(ctx.Run(2, 0));  // the direction is set, nothing copied
  ovnCUdsSynchMap& map = ctx.GetMap();
  ASSERT_TRUE(map.AddPendingLink(ovnCUdsRoot(device.GetListEntryOrThrow().get()),
                                 ovnCUdsRoot(pc.GetListEntryOrThrow().get()), pc.GetRecord()));
  // The PC's disk is full when the pair goes into the sync logs.
  ce::fail_file_writes_from(1);
  // After the 1 given above, file writes fail from the next one on; the 0 below ends the failure.
  // It has to be ended before anything else is done with the stores, or later steps would fail for
  // the wrong reason.
  EXPECT_THROW(map.Commit(), ovnCUDSException);
  ce::fail_file_writes_from(0);
  std::promise<void> done;
  std::thread other([&] {
    map.Rollback();
    done.set_value();
  });
  // The wait is bounded, so a lock that stays taken makes the test fail after ten seconds and not
  // hang for good.
  const bool free =
      done.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(free) << "the map's lock stayed taken";
  // A thread that got through is joined. One still blocked can't be, as join() would wait forever,
  // and destroying a std::thread that is neither joined nor detached ends the process.
  if (free)
    other.join();
  else
    other.detach();
  ctx.Finish(false);
}

// Three runs over the same two stores: everything is new, then nothing has changed, then one
// comment has changed. The processed count and the number of log entries show that pairs are
// reused and not made again.
TEST_F(SyncTest, EachWaypointArrivesOnceAndASecondRunCopiesNothing) {
  NewWayPoint(b_, u"Harbour", 60.25, 24.5, 7);
  NewWayPoint(b_, u"Summit", -33.875, 151.25);
  // A waypoint a geocache uses travels with the geocache, not here.
  auto cacheWp = NewWayPoint(b_, u"Cache spot", 1, 2);
  auto cache = b_.CreateOrThrow<ovnCUdsGeoCache>();
  ASSERT_TRUE(cache.Name().Set(u"Box"));
  cache.WayPoint().SetOrThrow(cacheWp);
  cache.WriteOrThrow();

  // Only waypoints are selected, so "Cache spot" has to stay behind although it is an ordinary row
  // of the waypoint table.
  ASSERT_TRUE(Import());
  const auto copied = WayPoints(a_);
  auto expected = WayPoints(b_);
  expected.erase("Cache spot");
  EXPECT_EQ(expected, copied);
  // The comparison above would also hold if both sides had lost the fix and read -1, so the value
  // itself is checked once.
  EXPECT_EQ(7, copied.at("Harbour").fix9);
  // Waypoints and tags are paired in both logs.
  EXPECT_EQ(4u, a_.ReadSyncLogOrThrow().size());
  // Two waypoints and their two tags make four pairs. Geo points and the fix add none, and neither
  // does the waypoint that was left out.
  EXPECT_EQ(4u, b_.ReadSyncLogOrThrow().size());

  ovnCUdsSynchCtxt again;
  ASSERT_TRUE(Import(&again));
  EXPECT_EQ(0, again.GetProcessedCount());
  EXPECT_EQ(copied, WayPoints(a_));
  EXPECT_EQ(4u, a_.ReadSyncLogOrThrow().size());

  // A change on the source travels; the counterpart is updated in place.
  auto summit = Find(b_, "Summit");
  ASSERT_TRUE(summit.Comment().Set(u"second"));
  // The write itself records the changed field in the entry's mask, so no SetMask() is needed for
  // the next run to pick it up.
  summit.WriteOrThrow();
  ovnCUdsSynchCtxt third;
  ASSERT_TRUE(Import(&third));
  EXPECT_EQ(1, third.GetProcessedCount());
  EXPECT_EQ("second", WayPoints(a_).at("Summit").comment);
  // The changed waypoint went into its existing counterpart; a copy made anew under the same name
  // would not show in this map, but a renamed or extra one would.
  EXPECT_EQ(2u, WayPoints(a_).size());
}

TEST_F(SyncTest, EveryCopiedWaypointFieldArrivesOnANewCounterpartAndOnAnUpdate) {
  // Texts 5-9 and 13-14, numbers 10-11 and the time 12, each with its own
  // value, so a field left out or copied into another shows by its number.
  auto fill = [](ovnCUdsWayPoint& wp, int32_t round) {
    // The text holds both the field number and the round, such as "f5r1" for field 5 in round 1. A
    // swap of two fields and a value left over from the first round therefore both give a text
    // that can't match.
    for (uint16_t n : {5, 6, 7, 8, 9, 13, 14}) {
      const std::string text = "f" + std::to_string(n) + "r" + std::to_string(round);
      EXPECT_TRUE(wp.Str(n).Set(std::u16string(text.begin(), text.end()).c_str())) << n;
    }
    EXPECT_TRUE(wp.Long(10).Set(1000 + round));
    EXPECT_TRUE(wp.Long(11).Set(2000 + round));
    // Only the low half differs between rounds, 0x10000001 then 0x10000002, so an update that
    // failed to carry the time is still noticed; the high half shows that both halves travel.
    FILETIME when{};
    when.dwLowDateTime = 0x10000000u + static_cast<uint32_t>(round);
    when.dwHighDateTime = 0x01CA8A75u;
    EXPECT_TRUE(wp.Time(12).Set(when));
  };
  // An ASSERT in here leaves only the lambda, not the test. The trace names the field number, as
  // the comparison alone would not always show it.
  auto check = [](ovnCUdsWayPoint wp, int32_t round) {
    ASSERT_FALSE(wp.IsNull());
    for (uint16_t n : {5, 6, 7, 8, 9, 13, 14}) {
      SCOPED_TRACE(n);
      ASSERT_FALSE(wp.Str(n).IsNull());
      EXPECT_EQ(Narrow(wp.Str(n).Get()), "f" + std::to_string(n) + "r" + std::to_string(round));
    }
    EXPECT_EQ(wp.Long(10).Get(), 1000 + round);
    EXPECT_EQ(wp.Long(11).Get(), 2000 + round);
    const FILETIME when = wp.Time(12).Get();
    EXPECT_EQ(when.dwLowDateTime, 0x10000000u + static_cast<uint32_t>(round));
    EXPECT_EQ(when.dwHighDateTime, 0x01CA8A75u);
  };
  auto wp = NewWayPoint(b_, u"Fields", 10, 20);
  // This overwrites the comment NewWayPoint() set, because the comment is field 5: it reads "f5r1"
  // afterwards and no longer "first".
  fill(wp, 1);
  wp.WriteOrThrow();
  ASSERT_TRUE(Import());
  check(Find(a_, "Fields"), 1);

  auto again = Find(b_, "Fields");
  // Every field gets a new value, so the update has to carry all of them into the counterpart that
  // already exists.
  fill(again, 2);
  again.WriteOrThrow();
  ovnCUdsSynchCtxt second;
  ASSERT_TRUE(Import(&second));
  EXPECT_EQ(1, second.GetProcessedCount());
  check(Find(a_, "Fields"), 2);
}

// A conflict policy that answers as told and counts pairs.
struct Policy : ovnCUdsSynchCtxt {
  // With 0 the source wins, with 1 the target wins and its values are copied back. With 2 neither
  // side is copied, both keep what they have, and the masks are cleared all the same.
  int32_t decision = 2;
  // The default is far above the number of pairs in these tests, so nothing is cancelled unless a
  // test lowers it.
  int32_t allowPairsUpTo = 1000;
  int32_t DecideConflict(int32_t, ovnCUDSRecord*, ovnCUDSRecord*) override { return decision; }
  bool AllowPair(const ovnCUdsRoot&, const ovnCUdsRoot&, int32_t, int32_t processed,
                 int32_t) override {
    // Answering false cancels the run. With the limit at 0, the first copied object arrives with a
    // processed count of 1, and 1 <= 0 is false, so the run ends right there.
    return processed <= allowPairsUpTo;
  }
};

TEST_F(SyncTest, ChangeMasksDecideWhatIsCopied) {
  // Both the name and the comment are edited on the device in every case, but only fields whose
  // bit is set may travel. With the mask 1 << 4 the PC keeps the name "Mill" and takes the comment
  // "device"; with the mask 0 it keeps both old values, although the two stores differ.
  struct Case {
    const char* what;
    int32_t sourceMask;  // set on the device's entry after its edit
    bool targetChanged;  // the PC's copy edited too
    int32_t decision;    // the policy's answer to a conflict
    const char* pcName;  // the PC's waypoint name afterwards
    const char* pcComment;
    const char* deviceComment;
  } cases[] = {
      {"no change recorded", 0, false, 2, "Mill", "first", "device"},
      {"comment only (field 5's bit)", 1 << 4, false, 2, "Mill", "device", "device"},
      {"name and comment (field 4's bit)", (1 << 3) | (1 << 4), false, 2, "Mill 2", "device",
       "device"},
      {"both changed, default decision", 1 << 4, true, 2, "Mill", "pc", "device"},
      {"both changed, source wins", 1 << 4, true, 0, "Mill", "device", "device"},
      {"both changed, target wins", 1 << 4, true, 1, "Mill", "pc", "pc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh stores for each case, since the pairs and masks of the case before would change what
    // the next run does.
    TearDown();
    SetUp();
    NewWayPoint(b_, u"Mill", 10, 20);
    // The first run creates the pair; without it the edited waypoint would count as new and be
    // copied whole, whatever its mask says.
    ASSERT_TRUE(Import());
    auto device = Find(b_, "Mill");
    ASSERT_TRUE(device.Name().Set(u"Mill 2"));
    ASSERT_TRUE(device.Comment().Set(u"device"));
    device.WriteOrThrow();
    // Comes after the write, which has recorded bits for the name and the comment; here they are
    // replaced by the mask of the case.
    SetMask(device, c.sourceMask);
    auto pc = Find(a_, "Mill");
    if (c.targetChanged) {
      ASSERT_TRUE(pc.Comment().Set(u"pc"));
      // The PC's mask is left as the write records it: a change on both sides is what makes the
      // run ask the policy.
      pc.WriteOrThrow();
    }
    Policy policy;
    policy.decision = c.decision;
    ASSERT_TRUE(Import(&policy));
    // When the target wins, the pair is copied the other way round, and the direction has to be
    // turned back for the objects that follow.
    EXPECT_EQ(2, policy.GetDirection());  // restored after a reverse copy
    const auto onPc = WayPoints(a_);
    // A fatal check, because the lines below look at the first element, which an empty map doesn't
    // have.
    ASSERT_EQ(1u, onPc.size());
    EXPECT_EQ(c.pcName, onPc.begin()->first);
    EXPECT_EQ(c.pcComment, onPc.begin()->second.comment);
    EXPECT_EQ(c.deviceComment, WayPoints(b_).begin()->second.comment);
    // Whatever was decided, the masks are clear: a further run copies nothing.
    auto entry = Find(b_, "Mill 2").IsNull() ? Find(b_, "Mill") : Find(b_, "Mill 2");
    EXPECT_EQ(0u, ovnCUdsSynchCtxt::ChangeMask(entry.GetListEntryOrThrow().get()));
  }
}

// Positions are compared by value and not by mask, and a cancel takes effect only after the object
// in hand has been written. Refused arguments are tried last.
TEST_F(SyncTest, PositionChangeTravelsWithoutAMaskAndACancelStopsAfterTheWrite) {
  NewWayPoint(b_, u"Ford", 10, 20, 3);
  NewWayPoint(b_, u"Weir", 11, 21);
  ASSERT_TRUE(Import());
  // The PC's copy moved by the last digit: the device's position wins back
  // although nothing was recorded as changed.
  auto pc = Find(a_, "Ford").Position().Get();
  // The shift is the smallest one that the six decimals of WayPoints() can show. The geo point
  // alone is written, so the waypoint's own mask stays clear.
  ASSERT_TRUE(pc.Latitude().Set(10.000001));
  pc.WriteOrThrow();
  ASSERT_TRUE(Import());
  EXPECT_EQ(std::to_string(10.0) + " " + std::to_string(20.0), WayPoints(a_).at("Ford").position);

  // A cancelled pair throws once its target is written.
  NewWayPoint(b_, u"Quay", 12, 22);
  NewWayPoint(b_, u"Dock", 13, 23);
  Policy policy;
  policy.allowPairsUpTo = 0;
  ASSERT_TRUE(policy.Attach(&a_, &b_));
  // Caught by hand and not with EXPECT_THROW, since the status has to be looked at: it tells a
  // cancel from other failures.
  try {
    policy.Run(2, ovnCUdsSynchCtxt::kSynchWayPoints);
    ADD_FAILURE() << "not cancelled";
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(-65573, e.GetStatus());
  }
  // The run left by an exception, but the context still has to be finished, and with false so that
  // no stamp is set.
  policy.Finish(false);
  // Ford and Weir were there before, and of the two new waypoints only the one written before the
  // cancel has arrived: 2 + 1 = 3.
  EXPECT_EQ(3u, WayPoints(a_).size());

  // Flags nobody knows are refused, not skipped.
  ovnCUdsSynchCtxt ctx;
  ASSERT_TRUE(ctx.Attach(&a_, &b_));
  // Both a flag bit that means nothing and a mode beyond 3 make Run return false, without an
  // exception.
  EXPECT_FALSE(ctx.Run(2, 0x080));
  EXPECT_FALSE(ctx.Run(4, ovnCUdsSynchCtxt::kSynchWayPoints));
  ctx.Finish(false);
}

// A track of `segments` segments with the given point counts, named.
ovnCUdsTrack NewTrack(ovnCUdsStore& store, const char16_t* name, std::vector<int> segments) {
  // Rows are written from the top down, track, then segment, then points, so each row refers to
  // one that is already stored. The track is returned so that a test can change it later and write
  // it again.
  auto tag = store.CreateOrThrow<ovnCUdsTag>();
  EXPECT_TRUE(tag.Name().Set(name));
  auto track = store.CreateOrThrow<ovnCUdsTrack>();
  EXPECT_TRUE(track.Name().Set(name));
  track.Tag().SetOrThrow(tag);
  track.WriteOrThrow();
  // The number runs on across segments and does not start again in each. With {40, 40} the second
  // segment begins at 40, so a point that lands in the wrong segment or place is recognised by its
  // number.
  int serial = 0;
  for (int count : segments) {
    auto segment = store.CreateOrThrow<ovnCUdsTrackSegment>();
    segment.Track().SetOrThrow(track);
    segment.WriteOrThrow();
    for (int i = 0; i < count; ++i, ++serial) {
      auto point = store.CreateOrThrow<ovnCUdsTrackPoint>();
      EXPECT_TRUE(point.Long(1).Set(serial));
      // Steps of 1e-5 stay visible in the six decimals std::to_string prints: point 1 reads
      // 45.000010.
      EXPECT_TRUE(point.Real(2).Set(45 + serial * 1e-5));
      EXPECT_TRUE(point.Real(3).Set(7 - serial * 1e-5));
      EXPECT_TRUE(point.Real(4).Set(400.5));
      point.Ref<ovnCUdsTrackSegment>(101901).SetOrThrow(segment);
      point.WriteOrThrow();
    }
  }
  return track;
}

// Per segment, its points' serial numbers and latitudes in order.
std::vector<std::vector<std::string>> TrackShape(ovnCUdsStore& store, const char* name) {
  // An empty segment yields an empty list, so it counts too. Two tracks of the same name would be
  // strung together here, which makes a track copied twice show up as extra segments. The first
  // point of a NewTrack() track reads "0 45.000000 400.500000".
  std::vector<std::vector<std::string>> out;
  auto tracks = store.GetTracks();
  while (tracks.MoveNextOrThrow()) {
    auto track = tracks.GetCurrentOrThrow();
    if (Narrow(track.Name().Get()) != name) continue;
    auto segments = track.Segments();
    while (segments.MoveNextOrThrow()) {
      out.emplace_back();
      auto points = segments.GetCurrentOrThrow().Points();
      while (points.MoveNextOrThrow()) {
        auto p = points.GetCurrentOrThrow();
        out.back().push_back(std::to_string(p.Long(1).Get()) + " " +
                             std::to_string(p.Real(2).Get()) + " " +
                             std::to_string(p.Real(4).Get()));
      }
    }
  }
  return out;
}

// Counts the whole table and not the points reached through a track, so points left behind without
// one are counted as well.
int CountRows(ovnCUdsStore& store) {
  int n = 0;
  auto all = store.All<ovnCUdsTrackPoint>();
  while (all.MoveNextOrThrow()) ++n;
  return n;
}

// A new track, an unchanged one and a changed one, each run with a context of its own so that the
// counts don't mix.
TEST_F(SyncTest, TracksArriveWithEveryPointInOrderAndAreRebuiltWhenChanged) {
  auto track = NewTrack(b_, u"Ridge", {800, 0, 3});  // the first takes several batches
  auto once = [&](ovnCUdsSynchCtxt& ctx) {
    EXPECT_TRUE(ctx.Attach(&a_, &b_));
    const bool ok = ctx.Run(2, ovnCUdsSynchCtxt::kSynchTracks);
    ctx.Finish(ok);
    return ok;
  };
  ovnCUdsSynchCtxt first;
  ASSERT_TRUE(once(first));
  const auto shape = TrackShape(b_, "Ridge");
  // The middle segment has no points and must arrive nonetheless, between its neighbours.
  ASSERT_EQ(3u, shape.size());
  EXPECT_EQ(shape, TrackShape(a_, "Ridge"));
  EXPECT_EQ(803, CountRows(a_));
  auto tracks = a_.GetTracks();
  ASSERT_TRUE(tracks.MoveNextOrThrow());
  // The tag is reached through the track's binding, which shows that the copy was bound and not
  // only stored.
  EXPECT_EQ("Ridge", Narrow(tracks.GetCurrentOrThrow().Tag().Get().Name().Get()));

  ovnCUdsSynchCtxt second;
  ASSERT_TRUE(once(second));
  EXPECT_EQ(0, second.GetProcessedCount());
  EXPECT_EQ(803, CountRows(a_));

  // Renamed and given a fourth segment on the device: the PC's copy is
  // rebuilt, its old segments and points gone.
  ASSERT_TRUE(track.Name().Set(u"Ridge 2"));
  track.WriteOrThrow();
  auto extra = b_.CreateOrThrow<ovnCUdsTrackSegment>();
  // The new segment stays empty. It changes the shape without changing the number of points, which
  // the last check of this test makes use of.
  extra.Track().SetOrThrow(track);
  extra.WriteOrThrow();
  ovnCUdsSynchCtxt third;
  ASSERT_TRUE(once(third));
  EXPECT_EQ(TrackShape(b_, "Ridge 2"), TrackShape(a_, "Ridge 2"));
  EXPECT_EQ(4u, TrackShape(a_, "Ridge 2").size());
  // Still 800 + 0 + 3 points. Had the rebuild left the old ones in place, there would be 1606.
  EXPECT_EQ(803, CountRows(a_));
}

template <class T>
int Count(ovnCUdsStore& store) {
  // Goes over all rows of the type's table, whether or not anything refers to them, so duplicates
  // and leftovers both show in the number.
  int n = 0;
  auto all = store.All<T>();
  while (all.MoveNextOrThrow()) ++n;
  return n;
}

// The device holds two caches with an owner row each, both rows with the id 42, and the PC has a
// row for 42 as well. After the run the PC must still have that single row, and both caches must
// point at it.
TEST_F(SyncTest, GeocachesArriveWithWaypointLogsAddressAndOneSharedOwner) {
  // The PC knows the owner already.
  auto known = a_.CreateOrThrow<ovnCUdsGeoCacheOwner>();
  // The row has no name. What identifies an owner is this id, not the text the device stores with
  // it.
  ASSERT_TRUE(known.OwnerID().Set(42));
  known.WriteOrThrow();
  for (const char16_t* id : {u"GC1", u"GC2"}) {
    auto wp = NewWayPoint(b_, id, 50, 8);
    auto owner = b_.CreateOrThrow<ovnCUdsGeoCacheOwner>();
    ASSERT_TRUE(owner.OwnerID().Set(42));
    ASSERT_TRUE(owner.Name().Set(u"Ada"));
    owner.WriteOrThrow();
    auto cache = b_.CreateOrThrow<ovnCUdsGeoCache>();
    ASSERT_TRUE(cache.CacheID().Set(id));
    ASSERT_TRUE(cache.Description().Set(u"A long description"));
    cache.WayPoint().SetOrThrow(wp);
    cache.Owner().SetOrThrow(owner);
    // Only the first cache has an address and logs, so the second shows that missing parts stay
    // missing.
    if (std::u16string(id) == u"GC1") {
      auto address = b_.CreateOrThrow<ovnCUdsAddress>();
      ASSERT_TRUE(address.Str(2).Set(u"Mill Lane 1"));
      address.WriteOrThrow();
      cache.Address().SetOrThrow(address);
    }
    cache.WriteOrThrow();
    if (std::u16string(id) != u"GC1") continue;
    for (const char16_t* finder : {u"Bo", u"Cy"}) {
      auto log = b_.CreateOrThrow<ovnCUdsGeoCacheLog>();
      ASSERT_TRUE(log.Finder().Set(finder));
      log.GeoCache().SetOrThrow(cache);
      log.WriteOrThrow();
    }
  }
  // A waypoint no cache uses, so that the run has something for both of its flags.
  NewWayPoint(b_, u"Plain", 51, 9);
  auto once = [&](ovnCUdsSynchCtxt& ctx) {
    EXPECT_TRUE(ctx.Attach(&a_, &b_));
    const bool ok =
        ctx.Run(2, ovnCUdsSynchCtxt::kSynchWayPoints | ovnCUdsSynchCtxt::kSynchGeoCaches);
    ctx.Finish(ok);
    return ok;
  };
  ovnCUdsSynchCtxt first;
  ASSERT_TRUE(once(first));
  EXPECT_EQ(3, first.GetProcessedCount());  // one waypoint, two caches
  // "Plain" and the two waypoints the caches brought along. Because both flags were set, a
  // waypoint copied by both passes would make this more than 3.
  EXPECT_EQ(3, Count<ovnCUdsWayPoint>(a_));
  EXPECT_EQ(1, Count<ovnCUdsGeoCacheOwner>(a_));
  std::map<std::string, std::string> caches;
  auto all = a_.GetGeoCaches();
  while (all.MoveNextOrThrow()) {
    auto cache = all.GetCurrentOrThrow();
    // The comparison of object ids prints as 1 or 0, so "owner 1" in the expected text means the
    // very row made at the start and not just one with the same id number.
    std::string seen = Narrow(cache.WayPoint().Get().Name().Get()) + " " +
                       Narrow(cache.Description().Get()) + " owner " +
                       std::to_string(cache.Owner().Get().GetOID() == known.GetOID());
    auto address = cache.Address().Get();
    if (!address.IsNull()) seen += " " + Narrow(address.Str(2).Get());
    auto logs = cache.Logs();
    while (logs.MoveNextOrThrow()) seen += " " + Narrow(logs.GetCurrentOrThrow().Finder().Get());
    caches[Narrow(cache.CacheID().Get())] = seen;
  }
  EXPECT_EQ((std::map<std::string, std::string>{
                {"GC1", "GC1 A long description owner 1 Mill Lane 1 Bo Cy"},
                {"GC2", "GC2 A long description owner 1"}}),
            caches);

  ovnCUdsSynchCtxt second;
  ASSERT_TRUE(once(second));
  EXPECT_EQ(0, second.GetProcessedCount());
  EXPECT_EQ(2, Count<ovnCUdsGeoCache>(a_));
  // The logs hang below a cache that was already paired, and a second run must not add them again.
  EXPECT_EQ(2, Count<ovnCUdsGeoCacheLog>(a_));
  EXPECT_EQ(3, Count<ovnCUdsWayPoint>(a_));
}

}  // namespace

namespace {

// A route's segments, each as the names of what its via points stand for
// ("?" for a via point standing for nothing), in list order.
// A segment of the route with a via point on each named waypoint, in order.
void AddSegment(ovnCUdsStore& store, ovnCUdsRoute& route,
                std::map<std::string, ovnCUdsWayPoint>& wps,
                const std::vector<const char*>& names) {
  auto segment = store.CreateOrThrow<ovnCUdsRouteSegment>();
  segment.Route().SetOrThrow(route);
  segment.WriteOrThrow();
  // The order of via points is the order in which they are appended to this list, and RouteShape()
  // reads them back through the same kind of cursor.
  auto cursor = segment.GetListCursor();
  for (const char* n : names) {
    auto via = store.CreateOrThrow<ovnCUdsViaPoint>();
    // The via point refers to the waypoint's entry and shares its geo point. RouteShape() checks
    // after a copy that both still lead to the same waypoint.
    via.Entry().SetEntryOrThrow(wps.at(n));
    via.Position().SetOrThrow(wps.at(n).Position().Get());
    ASSERT_TRUE(via.Kind().Set({3}));
    via.WriteOrThrow();
    cursor.AppendOrThrow(via);
  }
}

// Reads the via points in list order. It also carries a check of its own, so each call can add
// failures to the test that makes it.
std::vector<std::vector<std::string>> RouteShape(ovnCUdsStore& store, const char* name) {
  std::vector<std::vector<std::string>> out;
  auto routes = store.GetRoutes();
  while (routes.MoveNextOrThrow()) {
    auto route = routes.GetCurrentOrThrow();
    if (Narrow(route.Name().Get()) != name) continue;
    auto segments = route.Segments();
    while (segments.MoveNextOrThrow()) {
      out.emplace_back();
      auto cursor = segments.GetCurrentOrThrow().GetListCursor();
      // The cursor answers 0 while there is another element; any other result, the end or an
      // error, stops the loop.
      while (cursor.MoveNext() == 0) {
        auto via = cursor.CurrentOrThrow<ovnCUdsViaPoint>();
        auto entry = via.Entry().Get();
        // With no entry there is no waypoint to compare positions with, so the check below is
        // passed over.
        if (entry.IsNull()) {
          out.back().push_back("?");
          continue;
        }
        auto wp = entry.GetWayPoint().Get();
        // The via point sits on its waypoint's own geo point.
        EXPECT_EQ(wp.Position().Get().GetOID(), via.Position().Get().GetOID());
        out.back().push_back(Narrow(wp.Name().Get()));
      }
    }
  }
  return out;
}

}  // namespace

// Waypoints and routes run together, so each via point can be tied to a waypoint that is already
// on the PC. Later the route loses a segment, its tag and its old name, and the copy must follow
// in all three.
TEST_F(SyncTest, RoutesArriveInOrderWithViaPointsOnTheCounterpartsAndAreRebuiltWhenChanged) {
  std::map<std::string, ovnCUdsWayPoint> wps;
  for (const char16_t* n : {u"P1", u"P2", u"P3", u"P4", u"P5"})
    wps[Narrow(n)] = NewWayPoint(b_, n, 1, 2);
  auto route = b_.CreateOrThrow<ovnCUdsRoute>();
  ASSERT_TRUE(route.Name().Set(u"Coast"));
  auto tag = b_.CreateOrThrow<ovnCUdsTag>();
  ASSERT_TRUE(tag.Name().Set(u"Sea"));
  route.Tag().SetOrThrow(tag);
  route.WriteOrThrow();
  auto addSegment = [&](std::vector<const char*> names) { AddSegment(b_, route, wps, names); };
  // The names are in neither creation nor alphabetical order, so an order lost on the way can't
  // look right by chance. P2 stands in two segments, which shows that one waypoint may serve
  // several via points.
  addSegment({"P3", "P1", "P2"});
  addSegment({"P5", "P4"});
  addSegment({"P2"});
  auto once = [&](ovnCUdsSynchCtxt& ctx, uint32_t flags) {
    EXPECT_TRUE(ctx.Attach(&a_, &b_));
    const bool ok = ctx.Run(2, flags);
    ctx.Finish(ok);
    return ok;
  };
  const uint32_t both = ovnCUdsSynchCtxt::kSynchWayPoints | ovnCUdsSynchCtxt::kSynchRoutes;
  ovnCUdsSynchCtxt first;
  ASSERT_TRUE(once(first, both));
  const auto shape = RouteShape(b_, "Coast");
  ASSERT_EQ(3u, shape.size());
  EXPECT_EQ(shape, RouteShape(a_, "Coast"));
  EXPECT_EQ(5, Count<ovnCUdsWayPoint>(a_));  // each waypoint once, via points included
  // 3 + 2 + 1 via points stand on five waypoints, as P2 is used twice.
  EXPECT_EQ(6, Count<ovnCUdsViaPoint>(a_));
  auto routes = a_.GetRoutes();
  ASSERT_TRUE(routes.MoveNextOrThrow());
  EXPECT_EQ("Sea", Narrow(routes.GetCurrentOrThrow().Tag().Get().Name().Get()));

  ovnCUdsSynchCtxt second;
  ASSERT_TRUE(once(second, both));
  EXPECT_EQ(0, second.GetProcessedCount());
  EXPECT_EQ(3, Count<ovnCUdsRouteSegment>(a_));

  // Down to two segments, reordered, without its tag: the PC's copy is
  // rebuilt with exactly those and loses its tag.
  auto segments = route.Segments();
  ASSERT_TRUE(segments.MoveNextOrThrow());
  auto firstSegment = segments.GetCurrentOrThrow();
  // The via points are collected first and deleted afterwards, so no row is removed from under the
  // cursor that is reading them. The segment goes last, once nothing refers to it.
  std::vector<ovnCUdsViaPoint> vias;
  auto bound = firstSegment.ViaPoints();
  while (bound.MoveNextOrThrow()) vias.push_back(bound.GetCurrentOrThrow());
  for (auto& v : vias) v.DeleteOrThrow();
  firstSegment.DeleteOrThrow();
  ASSERT_TRUE(route.Name().Set(u"Coast 2"));
  route.Tag().UnbindOrThrow();
  route.WriteOrThrow();
  ovnCUdsSynchCtxt third;
  ASSERT_TRUE(once(third, both));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"P5", "P4"}, {"P2"}}),
            RouteShape(a_, "Coast 2"));
  EXPECT_EQ(2, Count<ovnCUdsRouteSegment>(a_));
  // The remaining segments hold 2 + 1 via points; any left from the old copy would add to that.
  EXPECT_EQ(3, Count<ovnCUdsViaPoint>(a_));
  routes = a_.GetRoutes();
  ASSERT_TRUE(routes.MoveNextOrThrow());
  // The binding that is missing on the source has to be taken away on the target too, and not
  // merely left as it was.
  EXPECT_TRUE(routes.GetCurrentOrThrow().Tag().Get().IsNull());
}

namespace {

// Answers the first write of every new record of one table as told (a
// skip, a cancel).
struct AnswerNew : ovnCUDSNotificationSink {
  // The answer goes out only for rows that have no object id yet, which are new ones; rewriting a
  // stored row of the same table is let through. Any other event or table gets 0, which lets the
  // store carry on.
  AnswerNew(int32_t table, int32_t answer) : table(table), answer(answer) {}
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    ovnCUDSRecord* r = args->GetRecord();
    return args->GetCode() == ovnNotifyBeforeWrite && r && r->GetObjectType() == table &&
                   r->GetOID() == 0
               ? answer
               : 0;
  }
  int32_t table;
  int32_t answer;
};

}  // namespace

// A changed track or route whose rebuild fails (the PC's disk fills, or
// the store refuses a new segment after the old ones went): the old one
// stays whole, nothing of the new one is left.
TEST_F(SyncTest, AFailedRebuildLeavesTheOldTrackOrRoute) {
  using Shape = std::vector<std::vector<std::string>>;
  // One table entry describes an object that is rebuilt: how to make it on the device, how to
  // change it later, and how to read it back. The flags of the two runs differ for the route,
  // which keeps the waypoint pass out of the run that is made to fail.
  struct Case {
    const char* what;
    uint32_t first, rebuild;  // the flags of the first run and of the failing one
    int32_t segments;         // the segment table
    std::function<std::function<void()>()> build;  // on the device; gives its change
    std::function<Shape(ovnCUdsStore&)> shape;
    // The shape only sees what can be reached from the named object. The row counts also find
    // segments or points that a broken-off rebuild left behind.
    std::function<std::vector<int>(ovnCUdsStore&)> rows;
  };
  const Case cases[] = {
      {"track", ovnCUdsSynchCtxt::kSynchTracks, ovnCUdsSynchCtxt::kSynchTracks, 1018,
       [this] {
         auto track = NewTrack(b_, u"Ridge", {40, 40});
         // The object is captured by copy and outlives the function that built it, so the change
         // can be made after the first sync. The lambda is mutable because setting a field needs a
         // non-const object.
         return std::function<void()>([track]() mutable {
           ASSERT_TRUE(track.Str(3).Set(u"changed"));
           track.WriteOrThrow();
         });
       },
       [](ovnCUdsStore& s) { return TrackShape(s, "Ridge"); },
       [](ovnCUdsStore& s) {
         return std::vector<int>{Count<ovnCUdsTrackSegment>(s), CountRows(s)};
       }},
      {"route", ovnCUdsSynchCtxt::kSynchWayPoints | ovnCUdsSynchCtxt::kSynchRoutes,
       ovnCUdsSynchCtxt::kSynchRoutes, 1016,
       [this] {
         auto route = b_.CreateOrThrow<ovnCUdsRoute>();
         EXPECT_TRUE(route.Name().Set(u"Coast"));
         route.WriteOrThrow();
         for (std::vector<const char16_t*> names :
              {std::vector<const char16_t*>{u"P1", u"P2"}, {u"P3"}}) {
           auto segment = b_.CreateOrThrow<ovnCUdsRouteSegment>();
           segment.Route().SetOrThrow(route);
           segment.WriteOrThrow();
           auto cursor = segment.GetListCursor();
           for (const char16_t* n : names) {
             auto wp = NewWayPoint(b_, n, 1, 2);
             auto via = b_.CreateOrThrow<ovnCUdsViaPoint>();
             via.Entry().SetEntryOrThrow(wp);
             via.Position().SetOrThrow(wp.Position().Get());
             via.WriteOrThrow();
             cursor.AppendOrThrow(via);
           }
         }
         return std::function<void()>([route]() mutable {
           ASSERT_TRUE(route.Str(3).Set(u"changed"));
           route.WriteOrThrow();
         });
       },
       [](ovnCUdsStore& s) { return RouteShape(s, "Coast"); },
       [](ovnCUdsStore& s) {
         return std::vector<int>{Count<ovnCUdsRouteSegment>(s), Count<ovnCUdsViaPoint>(s)};
       }},
  };
  for (const Case& c : cases) {
    // Each object is tried with both kinds of failure, as one comes from the file and the other
    // from the store's own answer to a write.
    for (const bool diskFills : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (diskFills ? ", disk full" : ", segment refused"));
      TearDown();
      SetUp();
      const auto change = c.build();
      {
        ovnCUdsSynchCtxt first;
        ASSERT_TRUE(first.Attach(&a_, &b_));
        ASSERT_TRUE(first.Run(2, c.first));
        first.Finish(true);
      }
      const Shape before = c.shape(a_);
      const std::vector<int> rows = c.rows(a_);
      // Makes sure the first run worked before anything is broken on purpose; two equal but wrong
      // states would prove nothing later.
      ASSERT_EQ(c.shape(b_), before);
      change();
      ovnCUdsSynchCtxt ctx;
      ASSERT_TRUE(ctx.Attach(&a_, &b_));
      ovnCUDSObjectPtr<AnswerNew> sink(new AnswerNew(c.segments, UDS_S_CANCEL));
      // The disk case lets the first two file writes pass and fails from the third, so the failure
      // falls into work already begun. The other case cancels the first new segment written on the
      // PC.
      if (diskFills)
        ce::fail_file_writes_from(3);
      else
        ASSERT_TRUE(a_.GetContext()->RegisterNotificationSink(sink.get()));
      bool threw = false;
      // Caught here and judged below, so that the write failure is ended and the sink taken off
      // before any check can leave the test.
      try {
        ctx.Run(2, c.rebuild);
      } catch (const ovnCUDSException&) {
        threw = true;
      }
      ce::fail_file_writes_from(0);
      if (!diskFills) a_.GetContext()->UnregisterNotificationSink(sink.get());
      ctx.Finish(false);
      EXPECT_TRUE(threw);
      // Closing and opening again makes the checks read what is in the file, not what the store
      // may still hold in memory.
      a_.Close();
      a_.OpenLocal(u"\\A", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
      EXPECT_EQ(before, c.shape(a_));
      EXPECT_EQ(rows, c.rows(a_));
    }
  }
}

// The disk fills just as a copied track and the pair naming it go in (the
// loop's commit, armed by the pair's hook): the PC keeps the track as it
// was, or none, no pair is left half-written, and the next run copies the
// track once.
TEST_F(SyncTest, ACopyWhoseCommitFailsLeavesTheTargetAsItWasAndComesOnceNextRun) {
  // AllowPair is called once the object is written and before the commit, which makes it the place
  // to fill the disk. It returns true, so the run isn't cancelled and goes on into the commit that
  // fails.
  struct FullAtCommit : ovnCUdsSynchCtxt {
    bool AllowPair(const ovnCUdsRoot&, const ovnCUdsRoot&, int32_t, int32_t, int32_t) override {
      ce::fail_file_writes_from(1);
      return true;
    }
  };
  auto import = [this](ovnCUdsSynchCtxt& ctx) {
    EXPECT_TRUE(ctx.Attach(&a_, &b_));
    const bool ok = ctx.Run(2, ovnCUdsSynchCtxt::kSynchTracks);
    ctx.Finish(ok);
    return ok;
  };
  // A new track must leave nothing behind, a changed one must leave the old copy whole: the two
  // differ in what "as it was" means.
  for (const bool onThePc : {false, true}) {
    SCOPED_TRACE(onThePc ? "a changed track" : "a new track");
    TearDown();
    SetUp();
    auto track = NewTrack(b_, u"Ridge", {30, 20});
    if (onThePc) {
      ovnCUdsSynchCtxt first;
      ASSERT_TRUE(import(first));
      // A third segment on the device: the PC's copy is to be rebuilt.
      auto extra = b_.CreateOrThrow<ovnCUdsTrackSegment>();
      extra.Track().SetOrThrow(track);
      extra.WriteOrThrow();
      ASSERT_TRUE(track.Str(3).Set(u"changed"));
      track.WriteOrThrow();
    }
    // Empty for a new track, two segments for one already copied. The log sizes are taken at the
    // same moment, so a pair written for the failed copy would show in either store.
    const auto before = TrackShape(a_, "Ridge");
    const size_t pairsA = a_.ReadSyncLogOrThrow().size(), pairsB = b_.ReadSyncLogOrThrow().size();
    {
      FullAtCommit ctx;
      ASSERT_TRUE(ctx.Attach(&a_, &b_));
      EXPECT_THROW(ctx.Run(2, ovnCUdsSynchCtxt::kSynchTracks), ovnCUDSException);
      // Writes have to work again before the context is finished, the stores are closed and the
      // next run starts.
      ce::fail_file_writes_from(0);
      ctx.Finish(false);
    }
    // Both stores are reopened, since a half-written pair could sit in either log.
    for (auto [store, folder] : {std::pair{&a_, u"\\A"}, std::pair{&b_, u"\\B"}}) {
      store->Close();
      store->OpenLocal(folder, u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
    }
    EXPECT_EQ(before, TrackShape(a_, "Ridge"));
    EXPECT_EQ(pairsA, a_.ReadSyncLogOrThrow().size());
    EXPECT_EQ(pairsB, b_.ReadSyncLogOrThrow().size());
    ovnCUdsSynchCtxt next;
    ASSERT_TRUE(import(next));
    // A second track would mean that the next run did not recognise what the failed one had left.
    EXPECT_EQ(1, Count<ovnCUdsTrack>(a_));
    EXPECT_EQ(TrackShape(b_, "Ridge"), TrackShape(a_, "Ridge"));
    EXPECT_EQ(onThePc ? 3u : 2u, TrackShape(a_, "Ridge").size());
  }
}

TEST_F(SyncTest, AViaPointWhoseWaypointIsNotOnTheTargetYetStandsForNothing) {
  auto wp = NewWayPoint(b_, u"Lone", 5, 6);
  auto route = b_.CreateOrThrow<ovnCUdsRoute>();
  ASSERT_TRUE(route.Name().Set(u"Short"));
  route.WriteOrThrow();
  auto segment = b_.CreateOrThrow<ovnCUdsRouteSegment>();
  segment.Route().SetOrThrow(route);
  segment.WriteOrThrow();
  auto via = b_.CreateOrThrow<ovnCUdsViaPoint>();
  via.Entry().SetEntryOrThrow(wp);
  via.Position().SetOrThrow(wp.Position().Get());
  via.WriteOrThrow();
  segment.GetListCursor().AppendOrThrow(via);
  // Routes alone: the waypoint is copied embedded, never stored.
  ovnCUdsSynchCtxt ctx;
  // Only routes are selected, so no waypoint has a counterpart on the PC for the via point to be
  // tied to.
  ASSERT_TRUE(ctx.Attach(&a_, &b_));
  ASSERT_TRUE(ctx.Run(2, ovnCUdsSynchCtxt::kSynchRoutes));
  ctx.Finish(true);
  // The via point itself is there, in its place in the segment; only its waypoint is missing. An
  // empty segment would read {} and not {"?"}.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"?"}}), RouteShape(a_, "Short"));
  EXPECT_EQ(0, Count<ovnCUdsWayPoint>(a_));
}

// Four media on the device, two of which may arrive: one whose owner is a waypoint and one whose
// owner is a track. The other two have a path that is too long and a file that does not exist.
TEST_F(SyncTest, MediaFollowTheirOwnersCounterpartsOnceWithLowerCasedPaths) {
  std::filesystem::create_directories(root_ / "B" / "Photos");
  // A file that exists under a path of more than 259 characters.
  const std::string deep(200, 'x'), longName = deep + "\\" + std::string(60, 'y');
  std::filesystem::create_directories(root_ / "B" / "Photos" / deep);
  // The stored path of the third file has 10 characters for the folder, 200, a separator, 60 and
  // the extension of 4, in all 275 and so above 259. Its single parts stay short enough for the
  // file system to create.
  for (const std::string& f : {std::string("Mill.JPG"), std::string("Trail.jpg"),
                               deep + "/" + std::string(60, 'y') + ".jpg"}) {
    std::ofstream out(root_ / "B" / "Photos" / f);
    ASSERT_TRUE(out << "jpeg");
  }
  auto wp = NewWayPoint(b_, u"Mill", 1, 2);
  auto track = NewTrack(b_, u"Ridge", {3});
  auto media = [&](const std::string& path, bool onTrack) {
    auto m = b_.CreateOrThrow<ovnCUdsMultiMedia>();
    ASSERT_TRUE(m.Path().Set(ce::from_utf8(path).c_str()));
    ASSERT_TRUE(m.MimeType().Set(u"Photo"));
    // Every medium is bound to the waypoint, and one to the track as well, to show which binding
    // is followed when there are two.
    m.WayPoint().SetOrThrow(wp);
    if (onTrack) m.Track().SetOrThrow(track);  // the track wins
    m.WriteOrThrow();
  };
  media("\\B\\Photos\\Mill.JPG", false);
  media("\\B\\Photos\\Trail.jpg", true);
  media("\\B\\Photos\\" + longName + ".jpg", false);  // too long: never looked up
  media("\\B\\Photos\\Gone.jpg", false);              // no file: skipped
  // Owners and media go in one run, so the counterparts a medium is bound to exist by the time it
  // is copied.
  const uint32_t all = ovnCUdsSynchCtxt::kSynchWayPoints | ovnCUdsSynchCtxt::kSynchTracks |
                       ovnCUdsSynchCtxt::kSynchMedia | ovnCUdsSynchCtxt::kSynchMediaKeepPath;
  auto once = [&](ovnCUdsSynchCtxt& ctx, uint32_t flags) {
    EXPECT_TRUE(ctx.Attach(&a_, &b_));
    const bool ok = ctx.Run(2, flags);
    ctx.Finish(ok);
    return ok;
  };
  ovnCUdsSynchCtxt first;
  ASSERT_TRUE(once(first, all));
  std::map<std::string, std::string> owners;  // path -> owner's name
  auto onPc = a_.GetMultiMedia();
  while (onPc.MoveNextOrThrow()) {
    auto m = onPc.GetCurrentOrThrow();
    EXPECT_EQ("photo", Narrow(m.MimeType().Get()));
    auto t = m.Track().Get();
    // The path is the key, so the map shows both the lower-casing and the owner the copy is bound
    // to. A medium without a track is taken to belong to its waypoint.
    owners[Narrow(m.Path().Get())] =
        t.IsNull() ? Narrow(m.WayPoint().Get().Name().Get()) : Narrow(t.Name().Get());
  }
  EXPECT_EQ((std::map<std::string, std::string>{{"\\b\\photos\\mill.jpg", "Mill"},
                                                {"\\b\\photos\\trail.jpg", "Ridge"}}),
            owners);
  ovnCUdsSynchCtxt second;
  ASSERT_TRUE(once(second, all));
  EXPECT_EQ(2, Count<ovnCUdsMultiMedia>(a_));
  // Without the keep-path flag no folder is known: the first existing file
  // ends the loop.
  auto again = b_.CreateOrThrow<ovnCUdsMultiMedia>();
  ASSERT_TRUE(again.Path().Set(u"\\B\\Photos\\Mill.JPG"));
  again.WayPoint().SetOrThrow(wp);
  // It names a file that exists, so the loop gets as far as looking for a folder. A missing file
  // would merely be skipped and the run would not end false.
  again.WriteOrThrow();
  ovnCUdsSynchCtxt third;
  EXPECT_FALSE(once(third, ovnCUdsSynchCtxt::kSynchMedia));
  EXPECT_EQ(2, Count<ovnCUdsMultiMedia>(a_));
}

// Without the keep-path flag a medium goes to the folder the media-folder
// table gives its category, else its extension, on the target's side, and
// only when the file is already there.
TEST_F(SyncTest, MediaWithoutKeepPathGoToTheFoldersOfTheirCategoryOrExtension) {
  for (const char* folder : {"B/Photos", "A/Pictures", "A/Voice"})
    std::filesystem::create_directories(root_ / folder);
  // The files of the PC have to be there in advance under their lower-cased names, because the run
  // records paths and does not bring the files over. Note.wav has no partner on the PC.
  for (const char* file : {"B/Photos/Mill.JPG", "B/Photos/Memo.AMR", "B/Photos/Note.wav",
                           "A/Pictures/mill.jpg", "A/Voice/memo.amr"}) {
    std::ofstream out(root_ / file);
    ASSERT_TRUE(out << "data");
  }
  // Acquire is paired with the Release at the end of the test; the entries added in between are
  // what both runs look folders up in.
  ovnCUdsMediaFolders* folders = ovnCUdsMediaFolders::Acquire();
  ASSERT_NE(nullptr, folders);
  // "photo" by category; ".amr" files by their extension's category.
  folders->AddEntry({u"\\A\\Pictures", u".jpg", u"photo", u"\\Photos", u"photo"});
  folders->AddEntry({u"\\A\\Voice", u".amr", u"voice", u"\\Voice", u"voice"});
  auto wp = NewWayPoint(b_, u"Mill", 1, 2);
  auto media = [&](const char16_t* path, const char16_t* category) {
    auto m = b_.CreateOrThrow<ovnCUdsMultiMedia>();
    ASSERT_TRUE(m.Path().Set(path));
    // Without a category the field stays null, which is what sends the lookup to the extension.
    if (category) {
      ASSERT_TRUE(m.MimeType().Set(category));
    }
    m.WayPoint().SetOrThrow(wp);
    m.WriteOrThrow();
  };
  media(u"\\B\\Photos\\Mill.JPG", u"Photo");
  // The extension .AMR finds the entry for ".amr" whatever its case, and the copy takes over that
  // entry's category: it is stored as "voice" although the source had none.
  media(u"\\B\\Photos\\Memo.AMR", nullptr);
  ovnCUdsSynchCtxt ctx;
  ASSERT_TRUE(ctx.Attach(&a_, &b_));
  // The waypoint has to travel in the same run, as both media belong to it.
  const bool ok = ctx.Run(2, ovnCUdsSynchCtxt::kSynchWayPoints | ovnCUdsSynchCtxt::kSynchMedia);
  ctx.Finish(ok);
  EXPECT_TRUE(ok);
  std::map<std::string, std::string> paths;  // category -> path on the PC
  auto onPc = a_.GetMultiMedia();
  while (onPc.MoveNextOrThrow()) {
    auto m = onPc.GetCurrentOrThrow();
    paths[Narrow(m.MimeType().Get())] = Narrow(m.Path().Get());
  }
  // The folder comes from the table and the file name from the source, and the whole is
  // lower-cased: "\B\Photos\Mill.JPG" with the category "Photo" becomes "\a\pictures\mill.jpg".
  EXPECT_EQ((std::map<std::string, std::string>{{"photo", "\\a\\pictures\\mill.jpg"},
                                                {"voice", "\\a\\voice\\memo.amr"}}),
            paths);
  // A kind the table does not know ends the loop, copying nothing more.
  media(u"\\B\\Photos\\Note.wav", nullptr);
  ovnCUdsSynchCtxt again;
  ASSERT_TRUE(again.Attach(&a_, &b_));
  EXPECT_FALSE(again.Run(2, ovnCUdsSynchCtxt::kSynchMedia));
  again.Finish(false);
  // The two media copied earlier stay; only the unknown one is missing.
  EXPECT_EQ(2, Count<ovnCUdsMultiMedia>(a_));
  folders->Release();
}

namespace {

// The change mask of any object's list entry, set as the device would.
void SetMaskOf(ovnBCObject& object, int32_t low) {
  // Has to follow the object's own write, for the same reason as in the fixture's SetMask().
  auto entry = object.GetListEntryOrThrow();
  ovnCStdVariant v;
  v.VariantSetInt32(low);
  ASSERT_TRUE(entry->SetFieldByName(u"MskL", v));
  ASSERT_GE(entry->Write(), 0);
}

// Mode 1 copies a to b, mode 2 copies b to a and mode 3 does both. The context given in "with" may
// be used for several runs one after the other, as each call attaches and finishes it.
bool Once(ovnCUdsStore& a, ovnCUdsStore& b, int32_t mode, uint32_t flags,
          ovnCUdsSynchCtxt* with = nullptr) {
  ovnCUdsSynchCtxt local;
  ovnCUdsSynchCtxt& ctx = with ? *with : local;
  EXPECT_TRUE(ctx.Attach(&a, &b));
  const bool ok = ctx.Run(mode, flags);
  ctx.Finish(ok);
  return ok;
}

// The ids a store's sync log pairs with another store's.
std::set<int32_t> Paired(ovnCUdsStore& store) {
  // Only the store's own ids are kept; which object on the other side they are paired with can't
  // be seen from the result.
  std::set<int32_t> out;
  for (const auto& [local, remote] : store.ReadSyncLogOrThrow()) out.insert(local);
  return out;
}

// The sync logs use this id and not the one GetOID() returns, so results can be looked up in
// Paired() directly.
int32_t EntryId(const ovnBCObject& object) { return object.GetRecord()->GetGCEOID(); }

}  // namespace

// Oak goes from the PC to the device, then Elm and Ash cross in opposite directions in one run.
// With both passes in the same run, a fresh copy could be sent straight back as a new object; the
// counts show that it isn't.
TEST_F(SyncTest, ModesOneAndThreeCopyEachObjectOnceAndTheWizardsFlagsLeavePlacesBehind) {
  // Mode 1 copies the PC's waypoints to the device; mode 3 then both ways.
  NewWayPoint(a_, u"Oak", 1, 1);
  ASSERT_TRUE(Once(a_, b_, 1, ovnCUdsSynchCtxt::kSynchWayPoints));
  EXPECT_EQ(1, Count<ovnCUdsWayPoint>(b_));
  NewWayPoint(b_, u"Elm", 2, 2);
  NewWayPoint(a_, u"Ash", 3, 3);
  ovnCUdsSynchCtxt both;
  ASSERT_TRUE(Once(a_, b_, 3, ovnCUdsSynchCtxt::kSynchWayPoints, &both));
  EXPECT_EQ(WayPoints(a_), WayPoints(b_));
  EXPECT_EQ(3u, WayPoints(a_).size());
  ovnCUdsSynchCtxt again;
  ASSERT_TRUE(Once(a_, b_, 3, ovnCUdsSynchCtxt::kSynchWayPoints, &again));
  // Nothing is left to do in either direction, so the copies made by the first pass were paired
  // for the second as well.
  EXPECT_EQ(0, again.GetProcessedCount());
  EXPECT_EQ(3u, WayPoints(b_).size());

  // The PC's import: waypoints, routes, tracks, geocaches and media, no
  // places, categories or contacts.
  auto category = b_.CreateOrThrow<ovnCUdsCategory>();
  ASSERT_TRUE(category.Name().Set(u"Food"));
  category.WriteOrThrow();
  auto contact = b_.CreateOrThrow<ovnCUdsContact>();
  ASSERT_TRUE(contact.Str(2).Set(u"Ada"));
  contact.WriteOrThrow();
  NewTrack(b_, u"Ridge", {4});
  // The track crosses, which shows that the run did its work, while the category and the contact
  // made beside it stay on the device.
  ASSERT_TRUE(Once(a_, b_, 2, ovnCUdsSynchCtxt::kWizardImportFlags));
  EXPECT_EQ(1, Count<ovnCUdsTrack>(a_));
  EXPECT_EQ(0, Count<ovnCUdsCategory>(a_));
  EXPECT_EQ(0, Count<ovnCUdsContact>(a_));
}

// Every case starts with two paired waypoints and deletes one on the source, here the PC. What
// varies is the state of its counterpart on the device, or the mode.
TEST_F(SyncTest, DeletionsFollowUnlessTheCounterpartChangedOrIsUsed) {
  enum Setup { kPlain, kCounterpartChanged, kUsedByTargetCache, kTargetGone, kModeTwo };
  // The two results are independent. A counterpart changed since the last sync stays but loses its
  // pair, so it is an object of its own from then on; one that a geocache uses stays and keeps its
  // pair.
  struct Case {
    const char* what;
    Setup setup;
    bool counterpartStays;
    bool targetPairStays;
  } cases[] = {
      {"unchanged counterpart", kPlain, false, false},
      {"counterpart changed, default decision", kCounterpartChanged, true, false},
      {"counterpart used by a target geocache", kUsedByTargetCache, true, true},
      {"target entry gone", kTargetGone, false, false},
      {"mode 2 propagates nothing", kModeTwo, true, true},
  };
  const uint32_t flags = ovnCUdsSynchCtxt::kSynchDeletions | ovnCUdsSynchCtxt::kSynchWayPoints;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    auto gone = NewWayPoint(a_, u"Gone", 1, 1);
    NewWayPoint(a_, u"Kept", 2, 2);
    ASSERT_TRUE(Once(a_, b_, 1, ovnCUdsSynchCtxt::kSynchWayPoints));
    // Both ids are read while the objects still exist, as they are needed after the deletion to
    // look into the logs.
    const int32_t source = EntryId(gone);
    auto counterpart = Find(b_, "Gone");
    ASSERT_FALSE(counterpart.IsNull());
    const int32_t target = EntryId(counterpart);
    ASSERT_TRUE(Paired(a_).count(source));
    // One set bit is enough for the counterpart to count as changed.
    if (c.setup == kCounterpartChanged) SetMaskOf(counterpart, 1);
    if (c.setup == kUsedByTargetCache) {
      auto cache = b_.CreateOrThrow<ovnCUdsGeoCache>();
      ASSERT_TRUE(cache.Name().Set(u"Box"));
      cache.WayPoint().SetOrThrow(counterpart);
      cache.WriteOrThrow();
    }
    // The counterpart is deleted on the device as well, so the run meets a pair with nothing at
    // either end and has to drop it without failing.
    if (c.setup == kTargetGone) counterpart.DeleteOrThrow();
    gone.DeleteOrThrow();
    // Mode 2 with deletions only: its waypoint pass would re-pair anyway.
    if (c.setup == kModeTwo)
      ASSERT_TRUE(Once(a_, b_, 2, ovnCUdsSynchCtxt::kSynchDeletions));
    else
      ASSERT_TRUE(Once(a_, b_, 1, flags));
    auto after = Find(b_, "Gone");
    EXPECT_EQ(c.counterpartStays, !after.IsNull());
    if (c.setup == kCounterpartChanged) {
      // The mask was cleared along with the pair, so the old change is not taken for a new one
      // later.
      EXPECT_EQ(0u, ovnCUdsSynchCtxt::ChangeMask(after.GetListEntryOrThrow().get()));
    }
    EXPECT_EQ(c.targetPairStays, Paired(a_).count(source) != 0);
    // Where the target's entry was deleted by the test itself, only the source's log is looked at.
    if (c.setup != kTargetGone) {
      EXPECT_EQ(c.targetPairStays, Paired(b_).count(target) != 0);
    }
    EXPECT_FALSE(Find(b_, "Kept").IsNull());
    // "Kept" is there in every case, and "Gone" adds one where it stays.
    EXPECT_EQ(c.counterpartStays ? 2 : 1, Count<ovnCUdsWayPoint>(b_));
  }
}

// The source deletes the geocache and its logs but keeps the waypoint, as the last check shows. On
// the target the waypoint goes too, and with it whatever hangs on it.
TEST_F(SyncTest, ADeletedGeocacheTakesTheTargetsGeocacheWithItsWaypointAndLogs) {
  auto wp = NewWayPoint(a_, u"GC9", 5, 5);
  auto cache = a_.CreateOrThrow<ovnCUdsGeoCache>();
  ASSERT_TRUE(cache.CacheID().Set(u"GC9"));
  cache.WayPoint().SetOrThrow(wp);
  cache.WriteOrThrow();
  for (const char16_t* finder : {u"Bo", u"Cy"}) {
    auto log = a_.CreateOrThrow<ovnCUdsGeoCacheLog>();
    ASSERT_TRUE(log.Finder().Set(finder));
    log.GeoCache().SetOrThrow(cache);
    log.WriteOrThrow();
  }
  const uint32_t flags = ovnCUdsSynchCtxt::kSynchWayPoints | ovnCUdsSynchCtxt::kSynchGeoCaches;
  ASSERT_TRUE(Once(a_, b_, 1, flags));
  ASSERT_EQ(1, Count<ovnCUdsGeoCache>(b_));
  std::set<int32_t> logPairs;
  auto logs = b_.All<ovnCUdsGeoCacheLog>();
  while (logs.MoveNextOrThrow()) logPairs.insert(EntryId(logs.GetCurrentOrThrow()));
  ASSERT_EQ(2u, logPairs.size());
  // The logs must be paired at this point, or their absence from the log at the end would prove
  // nothing.
  for (int32_t id : logPairs) ASSERT_TRUE(Paired(b_).count(id));

  // Taken before the deletion, since the waypoint can't be found by name afterwards.
  const int32_t targetWayPoint = EntryId(Find(b_, "GC9"));
  std::vector<ovnCUdsGeoCacheLog> own;
  auto mine = cache.Logs();
  while (mine.MoveNextOrThrow()) own.push_back(mine.GetCurrentOrThrow());
  // The logs are gathered into a vector before they are deleted, so the cursor doesn't walk over
  // rows that vanish, and they go before the cache they refer to.
  for (auto& log : own) log.DeleteOrThrow();
  cache.DeleteOrThrow();
  ASSERT_TRUE(Once(a_, b_, 1, ovnCUdsSynchCtxt::kSynchDeletions));
  // The target's waypoint went; the logs are paired with nothing.
  EXPECT_TRUE(Find(b_, "GC9").IsNull());
  ovnCUdsRoot entry;
  // A negative result means that the entry itself is gone too, and not just the waypoint row.
  EXPECT_LT(b_.GetListEntry(targetWayPoint, entry), 0);
  // The layout takes the geocache with its waypoint and the logs with it.
  EXPECT_EQ(0, Count<ovnCUdsGeoCache>(b_));
  EXPECT_EQ(0, Count<ovnCUdsGeoCacheLog>(b_));
  for (int32_t id : logPairs) EXPECT_FALSE(Paired(b_).count(id));
  EXPECT_FALSE(Find(a_, "GC9").IsNull());
}

namespace {

ovnCUdsCategory NewCategory(ovnCUdsStore& store, const char16_t* name, const char16_t* text) {
  auto c = store.CreateOrThrow<ovnCUdsCategory>();
  // A null name leaves the field unset, which is how a nameless category is made.
  if (name) {
    EXPECT_TRUE(c.Name().Set(name));
  }
  EXPECT_TRUE(c.Description().Set(text));
  c.WriteOrThrow();
  return c;
}

// Every category as "name: description [icon] alerts ^parent".
std::vector<std::string> Categories(ovnCUdsStore& store) {
  // Everything about a category goes into one line of text, so one comparison covers its bindings
  // too, for example "Food: device [fork.png] 100 500 ^Shops". The lines come in the store's
  // order, so callers sort them before comparing.
  std::vector<std::string> out;
  auto all = store.GetCategories();
  while (all.MoveNextOrThrow()) {
    auto c = all.GetCurrentOrThrow();
    std::string seen = (c.Name().IsNull() ? "-" : Narrow(c.Name().Get())) + ": " +
                       (c.Description().IsNull() ? "" : Narrow(c.Description().Get()));
    auto icons = c.Icons().Get();
    if (!icons.IsNull()) seen += " [" + Narrow(icons.Name().Get()) + "]";
    auto alerts = c.Alerts();
    while (alerts.MoveNextOrThrow())
      seen += " " + std::to_string(alerts.GetCurrentOrThrow().Long(1).Get());
    auto parent = c.Parent().Get();
    if (!parent.IsNull()) seen += " ^" + Narrow(parent.Name().Get());
    out.push_back(seen);
  }
  return out;
}

}  // namespace

// The device has the chain Food, Shops, Places, and Food carries an icon and two alerts. The PC
// already has two categories called Food, and just one of them may be overwritten.
TEST_F(SyncTest, CategoriesMatchByNameAndBringIconsAlertsAndParents) {
  // The PC has two "Food" categories: the first is taken as the counterpart.
  NewCategory(a_, u"Food", u"pc first");
  NewCategory(a_, u"Food", u"pc second");
  auto places = NewCategory(b_, u"Places", u"top");
  auto shops = NewCategory(b_, u"Shops", u"middle");
  shops.Parent().SetOrThrow(places);
  // The parent is bound after NewCategory() has written the row, so the row has to be written a
  // second time.
  shops.WriteOrThrow();
  auto food = NewCategory(b_, u"Food", u"device");
  food.Parent().SetOrThrow(shops);
  auto icon = b_.CreateOrThrow<ovnCUdsIcons>();
  ASSERT_TRUE(icon.Name().Set(u"fork.png"));
  icon.WriteOrThrow();
  food.Icons().SetOrThrow(icon);
  food.WriteOrThrow();
  for (int32_t metres : {100, 500}) {
    auto alert = b_.CreateOrThrow<ovnCUdsAlerts>();
    ASSERT_TRUE(alert.Long(1).Set(metres));
    alert.Category().SetOrThrow(food);
    alert.WriteOrThrow();
  }
  const uint32_t flags = ovnCUdsSynchCtxt::kSynchCategoriesAndPOIs;
  ovnCUdsSynchCtxt first;
  ASSERT_TRUE(Once(a_, b_, 2, flags, &first));
  // "pc first" has turned into the device's category, while "pc second" is left alone. Both
  // parents arrive although Shops is copied for Food's sake and Places for that of Shops.
  const std::vector<std::string> expected = {"Food: device [fork.png] 100 500 ^Shops",
                                             "Food: pc second", "Places: top",
                                             "Shops: middle ^Places"};
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(expected, sorted(Categories(a_)));
  EXPECT_EQ(1, Count<ovnCUdsIcons>(a_));
  ovnCUdsSynchCtxt second;
  ASSERT_TRUE(Once(a_, b_, 2, flags, &second));
  EXPECT_EQ(0, second.GetProcessedCount());
  EXPECT_EQ(expected, sorted(Categories(a_)));
  EXPECT_EQ(2, Count<ovnCUdsAlerts>(a_));

  // A changed category finds its icons again through its binding.
  ASSERT_TRUE(food.Description().Set(u"device 2"));
  food.WriteOrThrow();
  ASSERT_TRUE(Once(a_, b_, 2, flags));
  EXPECT_EQ("Food: device 2 [fork.png] 100 500 ^Shops", sorted(Categories(a_)).front());
  // The icon row is used again, and the alerts are still two and not four: a changed category
  // replaces what it has and does not add to it.
  EXPECT_EQ(1, Count<ovnCUdsIcons>(a_));
  EXPECT_EQ(2, Count<ovnCUdsAlerts>(a_));
}

TEST_F(SyncTest, ALoopingParentChainEndsFalseAndNamelessCategoriesMatchNothing) {
  auto x = NewCategory(b_, u"X", u"");
  auto y = NewCategory(b_, u"Y", u"");
  // Both categories have to exist before either can be the other's parent, so each is bound and
  // written again after it was created.
  x.Parent().SetOrThrow(y);
  x.WriteOrThrow();
  y.Parent().SetOrThrow(x);
  y.WriteOrThrow();
  // Copying a category means copying its parents first, which never comes to an end with X below Y
  // and Y below X. The run answers false, and neither of the two is stored.
  EXPECT_FALSE(Once(a_, b_, 2, ovnCUdsSynchCtxt::kSynchCategoriesAndPOIs));
  EXPECT_EQ(0, Count<ovnCUdsCategory>(a_));

  // Nameless categories (the device keeps one per waypoint for its icon)
  // match nothing and are copied as they are.
  TearDown();
  SetUp();
  NewCategory(a_, nullptr, u"pc nameless");
  NewCategory(b_, u"Food", u"");
  NewCategory(b_, nullptr, u"device nameless");
  ASSERT_TRUE(Once(a_, b_, 2, ovnCUdsSynchCtxt::kSynchCategoriesAndPOIs));
  auto sorted = Categories(a_);
  std::sort(sorted.begin(), sorted.end());
  // All three rows exist side by side. Had null names been matched with each other, the PC's
  // nameless category would have been overwritten and only two would remain.
  EXPECT_EQ((std::vector<std::string>{"-: device nameless", "-: pc nameless", "Food: "}), sorted);
}

namespace {

// A via point's waypoint name, "-" for none.
std::string ViaName(ovnCUdsViaPoint via) {
  if (via.IsNull()) return "-";
  auto entry = via.Entry().Get();
  return entry.IsNull() ? "?" : Narrow(entry.GetWayPoint().Get().Name().Get());
}

// From the first via point of the route's first segment on through Next(),
// then from its last back through Previous().
std::pair<std::vector<std::string>, std::vector<std::string>> WalkBothWays(ovnCUdsStore& store) {
  // Looks at the first segment of the first route only. It follows the links from one via point to
  // the next and not the list cursor, so it checks the relation that RouteShape() doesn't touch.
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  auto routes = store.GetRoutes();
  if (!routes.MoveNextOrThrow()) return out;
  auto segments = routes.GetCurrentOrThrow().Segments();
  if (!segments.MoveNextOrThrow()) return out;
  auto segment = segments.GetCurrentOrThrow();
  // At most ten steps are taken in each direction, so links that run in a circle give a wrong list
  // and not an endless loop.
  for (auto via = segment.First().Get(); !via.IsNull() && out.first.size() < 10;
       via = via.Next().Get())
    out.first.push_back(ViaName(via));
  for (auto via = segment.Last().Get(); !via.IsNull() && out.second.size() < 10;
       via = via.Previous().Get())
    out.second.push_back(ViaName(via));
  return out;
}

// Follows the relation from parent to child, the opposite way to Parent(); the two together show
// whether the ends have been mixed up.
std::string ChildName(ovnCUdsCategory c) {
  auto child = c.Child().Get();
  return child.IsNull() ? "-" : Narrow(child.Name().Get());
}

}  // namespace

// Relations of a table to itself, read from stores opened afresh (nothing
// cached from the writes): each side in its own direction.
TEST_F(SyncTest, AThreeLevelCategoryChainAndAThreePointRouteKeepTheirDirections) {
  {
    // Three levels and three points are needed because only a middle element has neighbours on
    // both sides: Town must name Region as its parent and Street as its child. The block ends
    // before the store is reopened, so no object from the old session is still held.
    auto region = NewCategory(b_, u"Region", u"top");
    auto town = NewCategory(b_, u"Town", u"middle");
    town.Parent().SetOrThrow(region);
    town.WriteOrThrow();
    auto street = NewCategory(b_, u"Street", u"leaf");
    street.Parent().SetOrThrow(town);
    street.WriteOrThrow();
    std::map<std::string, ovnCUdsWayPoint> wps;
    for (const char16_t* n : {u"P1", u"P2", u"P3"}) wps[Narrow(n)] = NewWayPoint(b_, n, 1, 2);
    auto route = b_.CreateOrThrow<ovnCUdsRoute>();
    ASSERT_TRUE(route.Name().Set(u"Ridge"));
    route.WriteOrThrow();
    AddSegment(b_, route, wps, {"P1", "P2", "P3"});
  }
  auto reopen = [&](ovnCUdsStore& store, const char16_t* folder) {
    store.Close();
    store.OpenLocal(folder, u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
  };
  reopen(b_, u"\\B");

  const std::vector<std::string> forward = {"P1", "P2", "P3"}, back = {"P3", "P2", "P1"};
  {
    std::map<std::string, ovnCUdsCategory> byName;
    auto all = b_.GetCategories();
    while (all.MoveNextOrThrow()) {
      auto c = all.GetCurrentOrThrow();
      byName[Narrow(c.Name().Get())] = c;
    }
    // A fatal check: operator[] below would quietly create a null category for a name that is
    // missing.
    ASSERT_EQ(3u, byName.size());
    EXPECT_TRUE(byName["Region"].Parent().Get().IsNull());
    EXPECT_EQ("Region", Narrow(byName["Town"].Parent().Get().Name().Get()));
    EXPECT_EQ("Town", Narrow(byName["Street"].Parent().Get().Name().Get()));
    EXPECT_EQ("Town", ChildName(byName["Region"]));
    EXPECT_EQ("Street", ChildName(byName["Town"]));
    EXPECT_EQ("-", ChildName(byName["Street"]));
    EXPECT_EQ(forward, WalkBothWays(b_).first);
    // Previous() has to run exactly opposite to Next(); with the two swapped, either walk would
    // stop after its first point.
    EXPECT_EQ(back, WalkBothWays(b_).second);
  }

  const uint32_t flags = ovnCUdsSynchCtxt::kSynchCategoriesAndPOIs |
                         ovnCUdsSynchCtxt::kSynchWayPoints | ovnCUdsSynchCtxt::kSynchRoutes;
  ASSERT_TRUE(Once(a_, b_, 2, flags));
  // The PC's store is reopened as well, so the copied relations are read from its file.
  reopen(a_, u"\\A");
  auto copied = Categories(a_);
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ((std::vector<std::string>{"Region: top", "Street: leaf ^Town", "Town: middle ^Region"}),
            copied);
  EXPECT_EQ(forward, WalkBothWays(a_).first);
  EXPECT_EQ(back, WalkBothWays(a_).second);
}

namespace {

// The position is optional because the sync treats a place without one as an error. Field 6 is
// filled so that a plain text field can be followed too.
ovnCUdsPOI NewPOI(ovnCUdsStore& store, const char16_t* name, bool withPosition) {
  auto poi = store.CreateOrThrow<ovnCUdsPOI>();
  EXPECT_TRUE(poi.Name().Set(name));
  EXPECT_TRUE(poi.Str(6).Set(u"street"));
  if (withPosition) {
    auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
    point.SetPositionOrThrow(48.5, 9.25);
    point.WriteOrThrow();
    poi.Position().SetOrThrow(point);
  }
  poi.WriteOrThrow();
  return poi;
}

// Returns the first place, or a null object if the store has none; it doesn't check that there is
// just one, which the tests do with Count().
ovnCUdsPOI OnlyPOI(ovnCUdsStore& store) {
  auto all = store.GetPOIs();
  return all.MoveNextOrThrow() ? all.GetCurrentOrThrow() : ovnCUdsPOI();
}

std::string NameOf(ovnCUdsCategory c) { return c.IsNull() ? "-" : Narrow(c.Name().Get()); }

}  // namespace

TEST_F(SyncTest, PointsOfInterestNeedAPositionAndKeepWhatTheSourceLacks) {
  const uint32_t flags = ovnCUdsSynchCtxt::kSynchCategoriesAndPOIs;
  // Without a position nothing is written and the run fails.
  NewPOI(b_, u"Nowhere", false);
  // A missing position makes the whole run false, unlike the address further down, whose failure
  // costs the place only its address.
  EXPECT_FALSE(Once(a_, b_, 2, flags));
  EXPECT_EQ(0, Count<ovnCUdsPOI>(a_));

  TearDown();
  SetUp();
  auto poi = NewPOI(b_, u"Bakery", true);
  auto tag = b_.CreateOrThrow<ovnCUdsTag>();
  ASSERT_TRUE(tag.Name().Set(u"Mine"));
  poi.Tag().SetOrThrow(tag);
  poi.Category1().SetOrThrow(NewCategory(b_, u"Food", u""));
  poi.Category2().SetOrThrow(NewCategory(b_, u"Shops", u""));
  // An address whose position has no latitude fails to copy; the place is
  // written all the same.
  auto address = b_.CreateOrThrow<ovnCUdsAddress>();
  ASSERT_TRUE(address.Str(2).Set(u"Mill Lane 1"));
  auto broken = b_.CreateOrThrow<ovnCUdsGeoPoint>();
  // Only the longitude is set, so the latitude stays null and this geo point can't be copied.
  ASSERT_TRUE(broken.Longitude().Set(9.0));
  broken.WriteOrThrow();
  address.Position().SetOrThrow(broken);
  address.WriteOrThrow();
  poi.Address().SetOrThrow(address);
  poi.WriteOrThrow();
  ASSERT_TRUE(Once(a_, b_, 2, flags));
  auto copy = OnlyPOI(a_);
  ASSERT_FALSE(copy.IsNull());
  EXPECT_EQ("Bakery", Narrow(copy.Name().Get()));
  EXPECT_EQ("street", Narrow(copy.Str(6).Get()));
  // An exact comparison is fine here: 48.5 has an exact binary form, and the value is copied
  // without any arithmetic.
  EXPECT_EQ(48.5, copy.Position().Get().Latitude().Get());
  EXPECT_EQ("Mine", Narrow(copy.Tag().Get().Name().Get()));
  EXPECT_EQ("Food", NameOf(copy.Category1().Get()));
  EXPECT_EQ("Shops", NameOf(copy.Category2().Get()));
  EXPECT_TRUE(copy.Address().Get().IsNull());

  // The device's place loses its tag and its second category: the tag
  // binding goes on the PC, the second category stays.
  poi.Tag().UnbindOrThrow();
  poi.Category2().UnbindOrThrow();
  poi.Address().UnbindOrThrow();
  // A changed text field makes sure that the place is copied again, so that the handling of the
  // missing bindings is put to the test.
  ASSERT_TRUE(poi.Str(7).Set(u"changed"));
  poi.WriteOrThrow();
  ovnCUdsSynchCtxt again;
  ASSERT_TRUE(Once(a_, b_, 2, flags, &again));
  copy = OnlyPOI(a_);
  EXPECT_EQ("changed", Narrow(copy.Str(7).Get()));
  EXPECT_TRUE(copy.Tag().Get().IsNull());
  // The two kinds of binding differ: a tag that is missing on the source is removed from the copy,
  // a missing category leaves the copy's own in place.
  EXPECT_EQ("Shops", NameOf(copy.Category2().Get()));
  EXPECT_EQ(1, Count<ovnCUdsPOI>(a_));
}

// The first run creates the contact, the second updates it after both sides were edited. The
// second shows what becomes of fields and addresses that the source no longer has.
TEST_F(SyncTest, ContactsCarryTheirFieldsAndAddressesButNotTwelveToFourteen) {
  auto contact = b_.CreateOrThrow<ovnCUdsContact>();
  CEGUID id{};
  id.Data1 = 0x1234;
  ASSERT_TRUE(contact.UID().Set(id));
  for (uint16_t n : {2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17})
    ASSERT_TRUE(contact.Str(n).Set(ce::from_utf8("f" + std::to_string(n)).c_str()));
  FILETIME t{1234, 5};
  for (uint16_t n : {10, 11}) ASSERT_TRUE(contact.Time(n).Set(t));
  // These three get values on the device just so that their absence on the PC can't be put down to
  // empty fields at the source.
  for (uint16_t n : {12, 13, 14}) ASSERT_TRUE(contact.Long(n).Set(n));
  contact.WriteOrThrow();
  const uint32_t flags = ovnCUdsSynchCtxt::kSynchContacts;
  ASSERT_TRUE(Once(a_, b_, 2, flags));
  auto all = a_.GetContacts();
  ASSERT_TRUE(all.MoveNextOrThrow());
  auto copy = all.GetCurrentOrThrow();
  EXPECT_EQ(0x1234u, copy.UID().Get().Data1);
  for (uint16_t n : {2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17})
    EXPECT_EQ("f" + std::to_string(n), Narrow(copy.Str(n).Get())) << n;
  for (uint16_t n : {10, 11}) EXPECT_EQ(1234u, copy.Time(n).Get().dwLowDateTime) << n;
  for (uint16_t n : {12, 13, 14}) EXPECT_TRUE(copy.Long(n).IsNull()) << n;

  // The PC's copy has two addresses; the device's contact gets only its
  // third and loses field 2. Its GUID cannot go: the store never rewrites
  // a record-id field of a stored record, so the nulled GUID stays in the
  // device's store, and the PC's copy keeps it too.
  for (int32_t n : {1, 2}) {
    auto address = a_.CreateOrThrow<ovnCUdsAddress>();
    ASSERT_TRUE(address.Str(2).Set(ce::from_utf8("pc " + std::to_string(n)).c_str()));
    address.WriteOrThrow();
    // Addresses are numbered from 1 to 3. The PC's copy gets the first two here and the device
    // fills the third, so no place is claimed by both.
    copy.Address(n).SetOrThrow(address);
  }
  copy.WriteOrThrow();
  // Not a change of the PC's own: no conflict.
  ASSERT_TRUE(ovnCUdsSynchCtxt::ClearChangeMasks(copy.GetListEntryOrThrow().get()));
  auto third = b_.CreateOrThrow<ovnCUdsAddress>();
  ASSERT_TRUE(third.Str(2).Set(u"device 3"));
  third.WriteOrThrow();
  contact.Address(3).SetOrThrow(third);
  // Setting a field to null answers 0 when it succeeds.
  ASSERT_EQ(0, contact.Str(2).SetNull());
  ASSERT_EQ(0, contact.UID().SetNull());
  contact.WriteOrThrow();
  ASSERT_TRUE(Once(a_, b_, 2, flags));
  all = a_.GetContacts();
  ASSERT_TRUE(all.MoveNextOrThrow());
  copy = all.GetCurrentOrThrow();
  // Addresses 1 and 2 are missing on the device but stay on the PC, whereas the nulled text field
  // 2 is carried over as null.
  EXPECT_EQ("pc 1", Narrow(copy.Address(1).Get().Str(2).Get()));
  EXPECT_EQ("pc 2", Narrow(copy.Address(2).Get().Str(2).Get()));
  EXPECT_EQ("device 3", Narrow(copy.Address(3).Get().Str(2).Get()));
  EXPECT_TRUE(copy.Str(2).IsNull());
  EXPECT_EQ(0x1234u, copy.UID().Get().Data1);
  auto again = b_.GetContacts();
  ASSERT_TRUE(again.MoveNextOrThrow());
  EXPECT_EQ(0x1234u, again.GetCurrentOrThrow().UID().Get().Data1);
  // The same cursor has nothing more to give, so the update went into the existing contact and
  // made no second one.
  EXPECT_FALSE(all.MoveNextOrThrow());
}

// In mode 2 the device is the source, so a win for the target means that the PC's values flow
// against the direction of the run. Both kinds of object here bring along others: a track its
// points, a geocache its waypoint.
TEST_F(SyncTest, AConflictTheTargetWinsCopiesTracksAndGeocachesBack) {
  auto track = NewTrack(b_, u"Ridge", {3});
  ASSERT_TRUE(track.Long(8).Set(80));
  ASSERT_TRUE(track.Long(9).Set(90));
  track.WriteOrThrow();
  auto wp = NewWayPoint(b_, u"GC5", 5, 5);
  auto cache = b_.CreateOrThrow<ovnCUdsGeoCache>();
  ASSERT_TRUE(cache.Name().Set(u"device"));
  cache.WayPoint().SetOrThrow(wp);
  cache.WriteOrThrow();
  const uint32_t flags = ovnCUdsSynchCtxt::kSynchTracks | ovnCUdsSynchCtxt::kSynchGeoCaches;
  ASSERT_TRUE(Once(a_, b_, 2, flags));
  auto pcTrack = a_.GetTracks();
  ASSERT_TRUE(pcTrack.MoveNextOrThrow());
  auto copy = pcTrack.GetCurrentOrThrow();
  // The test layout's tracks have more than nine fields: 8 and 9 travel.
  EXPECT_EQ(80, copy.Long(8).Get());
  EXPECT_EQ(90, copy.Long(9).Get());
  auto pcCaches = a_.GetGeoCaches();
  ASSERT_TRUE(pcCaches.MoveNextOrThrow());
  auto pcCache = pcCaches.GetCurrentOrThrow();

  // Both sides change; the PC's values win and go back to the device.
  ASSERT_TRUE(track.Str(3).Set(u"device"));
  // Now both stores have written the same track, and the same follows for the geocache, so each
  // pair has a mask on both sides and goes to the policy.
  track.WriteOrThrow();
  ASSERT_TRUE(copy.Str(3).Set(u"pc"));
  copy.WriteOrThrow();
  ASSERT_TRUE(cache.Name().Set(u"device 2"));
  cache.WriteOrThrow();
  ASSERT_TRUE(pcCache.Name().Set(u"pc"));
  pcCache.WriteOrThrow();
  Policy policy;
  policy.decision = 1;
  ASSERT_TRUE(Once(a_, b_, 2, flags, &policy));
  EXPECT_EQ(2, policy.GetDirection());
  auto deviceTracks = b_.GetTracks();
  ASSERT_TRUE(deviceTracks.MoveNextOrThrow());
  EXPECT_EQ("pc", Narrow(deviceTracks.GetCurrentOrThrow().Str(3).Get()));
  // The device's track was rebuilt from the PC's copy and still has its three points, none lost
  // and none doubled.
  EXPECT_EQ(3u, TrackShape(b_, "Ridge").front().size());
  auto deviceCaches = b_.GetGeoCaches();
  ASSERT_TRUE(deviceCaches.MoveNextOrThrow());
  EXPECT_EQ("pc", Narrow(deviceCaches.GetCurrentOrThrow().Name().Get()));
  // The values went into the device's own objects; a copy back that made new rows would give 2
  // here.
  EXPECT_EQ(1, Count<ovnCUdsGeoCache>(b_));
  EXPECT_EQ(1, Count<ovnCUdsTrack>(b_));
}

namespace {

// The test layout with a track table of eight fields: fields 8 and 9 gone,
// the tag link moved up into ordinal 8.
void WriteShortTrackLayout(const std::filesystem::path& folder) {
  // Starts from the full test layout and alters only the table with the id 1017, so the rest of
  // the store works as in the other tests.
  lw::Layout layout = lw::UserLayout();
  for (lw::Table& t : layout.tables) {
    if (t.id != 1017) continue;
    // The fields go first, as that is what frees ordinal 8 for the link that is moved there.
    std::erase_if(t.fields, [](const lw::Field& f) { return f.ordinal == 8 || f.ordinal == 9; });
    for (lw::Field& f : t.fields)
      if (f.name == u"Link101701") f.ordinal = 8;
    // The index names its key by ordinal and not by field name, so it has to move along with the
    // link.
    for (lw::Index& i : t.indexes)
      if (i.name == u"FK_101701") i.keys = {8};
  }
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> bytes = lw::Write(layout);
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // when the function returns. Binary mode keeps the bytes as they are.
  std::ofstream(folder / "uds.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// In the short table ordinal 8 is the tag link. Copying field 8 by number would write the device's
// 80 into that link on the way in and the link into the device's field 8 on the way back, so both
// directions are run.
TEST_F(SyncTest, TrackFieldsEightAndNineStayWhereEitherTableHasNineFieldsOrFewer) {
  WriteShortTrackLayout(root_ / "S");
  ovnCUdsStore pc;
  pc.OpenLocal(u"\\S", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
  // Proves that the altered layout is really in use; with the usual track table the test would
  // pass over the case it is about.
  ASSERT_LE(pc.CreateOrThrow<ovnCUdsTrack>().GetRecord()->GetFieldCount(), 9);
  auto track = NewTrack(b_, u"Ridge", {3});
  ASSERT_TRUE(track.Long(8).Set(80));
  ASSERT_TRUE(track.Long(9).Set(90));
  track.WriteOrThrow();
  ASSERT_TRUE(Once(pc, b_, 2, ovnCUdsSynchCtxt::kSynchTracks));
  // The copy's eighth field is its tag link, untouched by the device's 80.
  auto copies = pc.GetTracks();
  ASSERT_TRUE(copies.MoveNextOrThrow());
  auto copy = copies.GetCurrentOrThrow();
  // The tag can only be reached if the link in ordinal 8 holds a proper reference and not the
  // number 80.
  EXPECT_EQ("Ridge", Narrow(copy.Tag().Get().Name().Get()));
  EXPECT_EQ(TrackShape(b_, "Ridge"), TrackShape(pc, "Ridge"));

  // Back to the device: its 80 and 90 stay.
  ASSERT_TRUE(copy.Str(3).Set(u"pc"));
  copy.WriteOrThrow();
  // Mode 1 now makes the short table the source. Its change in field 3 has to arrive while fields
  // 8 and 9 of the device are left alone.
  ASSERT_TRUE(Once(pc, b_, 1, ovnCUdsSynchCtxt::kSynchTracks));
  auto device = b_.GetTracks();
  ASSERT_TRUE(device.MoveNextOrThrow());
  auto onDevice = device.GetCurrentOrThrow();
  EXPECT_EQ("pc", Narrow(onDevice.Str(3).Get()));
  EXPECT_EQ(80, onDevice.Long(8).Get());
  EXPECT_EQ(90, onDevice.Long(9).Get());
  EXPECT_EQ("Ridge", Narrow(onDevice.Tag().Get().Name().Get()));
}

namespace {

// Answers a duplicate key by skipping the write, as a store may.
struct SkipDuplicates : ovnCUDSNotificationSink {
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    return args->GetCode() == ovnNotifyDuplicateKey ? UDS_S_SKIP : 0;
  }
};

}  // namespace

// A skipped write is no error, so the run goes on and ends true. What must not happen is that
// segments are built for a route that was never stored, or that a pair is logged for it.
TEST_F(SyncTest, ARouteTheStoreDoesNotKeepIsNeitherBuiltNorPaired) {
  // The PC has its own "Coast"; route names are unique and the PC's store
  // skips a write that would repeat one.
  auto own = a_.CreateOrThrow<ovnCUdsRoute>();
  ASSERT_TRUE(own.Name().Set(u"Coast"));
  own.WriteOrThrow();
  auto route = b_.CreateOrThrow<ovnCUdsRoute>();
  ASSERT_TRUE(route.Name().Set(u"Coast"));
  route.WriteOrThrow();
  auto segment = b_.CreateOrThrow<ovnCUdsRouteSegment>();
  segment.Route().SetOrThrow(route);
  segment.WriteOrThrow();
  ovnCUDSObjectPtr<SkipDuplicates> sink(new SkipDuplicates);
  ASSERT_TRUE(a_.GetContext()->RegisterNotificationSink(sink.get()));
  ovnCUdsSynchCtxt ctx;
  const bool ok = Once(a_, b_, 2, ovnCUdsSynchCtxt::kSynchRoutes, &ctx);
  a_.GetContext()->UnregisterNotificationSink(sink.get());
  EXPECT_TRUE(ok);
  EXPECT_EQ(0, ctx.GetProcessedCount());
  // The one route is the PC's own, and it was not taken as the counterpart although it has the
  // same name.
  EXPECT_EQ(1, Count<ovnCUdsRoute>(a_));
  EXPECT_EQ(0, Count<ovnCUdsRouteSegment>(a_));
  EXPECT_TRUE(a_.ReadSyncLogOrThrow().empty());
}

TEST_F(SyncTest, AnObjectTheTargetStoreDoesNotKeepIsNeitherPairedNorTriedAgain) {
  // Plain function pointers are enough, as the lambdas below capture nothing. The filling function
  // returns the entry id of the object under test, so that it can be looked up in the device's
  // log.
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t table;
    int32_t (*fill)(ovnCUdsStore&);  // the object's entry id
    int (*count)(ovnCUdsStore&);
  };
  const Case cases[] = {
      {"waypoint", ovnCUdsSynchCtxt::kSynchWayPoints, 1005,
       [](ovnCUdsStore& b) { return EntryId(NewWayPoint(b, u"Hut", 46, 7)); },
       Count<ovnCUdsWayPoint>},
      {"track", ovnCUdsSynchCtxt::kSynchTracks, 1017,
       [](ovnCUdsStore& b) {
         return EntryId(NewTrack(b, u"Ridge", {3, 2}));
       },
       [](ovnCUdsStore& a) {
         // Track, segments and points are added up, so a segment or point stored for the refused
         // track would make the sum differ from 0.
         return Count<ovnCUdsTrack>(a) + Count<ovnCUdsTrackSegment>(a) + CountRows(a);
       }},
      {"geocache", ovnCUdsSynchCtxt::kSynchGeoCaches, 1014,
       [](ovnCUdsStore& b) {
         auto cache = b.CreateOrThrow<ovnCUdsGeoCache>();
         EXPECT_TRUE(cache.CacheID().Set(u"GC9"));
         cache.WayPoint().SetOrThrow(NewWayPoint(b, u"GC9", 50, 8));
         cache.WriteOrThrow();
         return EntryId(cache);
       },
       Count<ovnCUdsGeoCache>},
      {"category", ovnCUdsSynchCtxt::kSynchCategoriesAndPOIs, 1008,
       [](ovnCUdsStore& b) { return EntryId(NewCategory(b, u"Huts", u"device")); },
       Count<ovnCUdsCategory>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const int32_t source = c.fill(b_);
    // Only new rows of the object's own table are skipped. The tag or waypoint it uses lives in
    // another table and may still be stored.
    ovnCUDSObjectPtr<AnswerNew> sink(new AnswerNew(c.table, UDS_S_SKIP));
    ASSERT_TRUE(a_.GetContext()->RegisterNotificationSink(sink.get()));
    ovnCUdsSynchCtxt ctx;
    // The skip is not a failure: the run ends true, with nothing counted as processed.
    EXPECT_TRUE(Once(a_, b_, 2, c.flags, &ctx));
    EXPECT_EQ(0, ctx.GetProcessedCount());
    EXPECT_EQ(0, c.count(a_));
    // What it uses (a tag, a waypoint) may be paired; the object is not.
    EXPECT_EQ(0u, Paired(b_).count(source));
    // Kept the next time, and then paired.
    a_.GetContext()->UnregisterNotificationSink(sink.get());
    // Since no pair was logged, the object still counts as new, and the next run copies it once
    // the sink is gone.
    EXPECT_TRUE(Once(a_, b_, 2, c.flags, &ctx));
    EXPECT_EQ(1, ctx.GetProcessedCount());
    // Greater than 0 and not exactly 1, because for the track the sum is 1 track, 2 segments and 5
    // points, 8 in all.
    EXPECT_GT(c.count(a_), 0);
    EXPECT_EQ(1u, Paired(b_).count(source));
  }
}
