// The status receiver fed records by hand: which reports reach the client,
// with what, and how far a download can be played.
#include "media/playerstate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Client {
  std::vector<MediaPlayerNotify> notices;
  struct Ev {
    MediaPlayerEvent event;
    int32_t code;
  };
  std::vector<Ev> events;
  // Notices and events sit in separate vectors, which lose their order relative to each other;
  // this string of marks keeps it.
  std::vector<char> order;  // 'n' notice, 'e' event
};

void OnNotify(MediaPlayerNotify* n, void* user) {
  auto* c = static_cast<Client*>(user);
  c->notices.push_back(*n);
  c->order.push_back('n');
}
void OnEvent(MediaPlayerEvent* e, void* user, int32_t code) {
  auto* c = static_cast<Client*>(user);
  c->events.push_back({*e, code});
  c->order.push_back('e');
}

// Word 0 is the record's own state number, not a kPlayer constant: state 2 arrives as
// kPlayerBuffering and 4 as kPlayerPlaying. Words not set here stay zero.
PlayerPositionRecord pos(int32_t state, int32_t position, int32_t duration, int32_t code = 0) {
  PlayerPositionRecord r{};
  r.word[0] = state, r.word[1] = code, r.word[2] = position, r.word[3] = duration;
  return r;
}
PlayerTransferRecord xfer(int32_t total, int32_t received, int32_t state, int32_t code,
                          int32_t kind, int32_t available = -1) {
  PlayerTransferRecord r{};
  r.word[0] = total, r.word[1] = received, r.word[3] = state, r.word[5] = code;
  r.word[6] = kind, r.word[7] = available;
  return r;
}

struct Fixture {
  // The handler keeps the addresses of the two members above it, so they are declared first: they
  // are built before it and destroyed after it.
  PlayerStateTarget player;
  Client client;
  CVideoStateHandle handler{&player, OnNotify, &client, OnEvent, &client};
};

TEST(PlayerStateTest, StateTableAndErrorMapping) {
  // The index is the record's state. State 9 lies past the table and gives back the second
  // argument, here 77.
  const int32_t expected[] = {0, 2, 3, 4, 1, 0, 5, 6, 0};
  for (int32_t s = 0; s <= 8; ++s) EXPECT_EQ(expected[s], PlayerStateOf(s, 77)) << s;
  EXPECT_EQ(77, PlayerStateOf(9, 77));
  // 0x20001 gains the high bits and becomes 0x0E020001; 0x1FFFF, one step below that range, and
  // 0x48001 come back unchanged.
  EXPECT_EQ(0x20001 | 0x0E000000, PlayerMapError(0x20001));
  EXPECT_EQ(0x1FFFF, PlayerMapError(0x1FFFF));
  EXPECT_EQ(0x48001, PlayerMapError(0x48001));
  EXPECT_EQ(0x603B, PlayerMapEventCode(0x2101));
  EXPECT_EQ(0x20001 | 0x0E000000, PlayerMapEventCode(0x20001));
  EXPECT_EQ(0x48111, PlayerMapEventCode(0x500B));
  EXPECT_EQ(0x5002, PlayerMapEventCode(0x7002));
}

TEST(PlayerStateTest, BufferingMovesUnder350MsAreSilent) {
  Fixture f;
  auto first = pos(2, 10000, 40000);
  f.handler.OnPositionRecord(&first);  // enters buffering, notified
  ASSERT_EQ(1u, f.client.notices.size());
  EXPECT_EQ(kPlayerBuffering, f.player.state);
  auto near = pos(2, 10200, 40000);
  f.handler.OnPositionRecord(&near);
  EXPECT_EQ(1u, f.client.notices.size());
  // The move is measured from the last notified position, not the last record: 10400 is 400 ms
  // from 10000 but just 200 ms from the silent 10200, which would have been dropped.
  auto far = pos(2, 10400, 40000);
  f.handler.OnPositionRecord(&far);
  ASSERT_EQ(2u, f.client.notices.size());
  EXPECT_EQ(10400, f.client.notices[1].word[2]);
  EXPECT_EQ(40000, f.client.notices[1].word[3]);
  EXPECT_EQ(kPlayerBuffering, f.client.notices[1].word[1]);
}

TEST(PlayerStateTest, PlayingReportsRepeatingTheLastAreDropped) {
  Fixture f;
  // The position already equals the record's, so the first notice can't be due to a move. The
  // repeat is then dropped, while a record differing only in its duration of -1 gets through.
  f.player.position = 5000;
  auto play = pos(4, 5000, 40000);
  f.handler.OnPositionRecord(&play);
  ASSERT_EQ(1u, f.client.notices.size());
  EXPECT_EQ(kPlayerPlaying, f.client.notices[0].word[1]);
  EXPECT_EQ(5000, f.client.notices[0].word[3]);
  f.handler.OnPositionRecord(&play);
  EXPECT_EQ(1u, f.client.notices.size());
  auto seekNotice = pos(4, 5000, -1);  // the player's own record after a seek
  f.handler.OnPositionRecord(&seekNotice);
  EXPECT_EQ(2u, f.client.notices.size());
}

TEST(PlayerStateTest, StoppedAtStartHandsOverTheBufferStart) {
  Fixture f;
  // A planted buffer start must appear in word 6 of the notice and be zero in the status
  // afterwards. The record's 8000 is discarded too: the position ends at 0.
  f.player.status[6] = 1234;
  auto stop = pos(6, 8000, 40000, 0x7033);
  f.handler.OnPositionRecord(&stop);
  ASSERT_EQ(1u, f.client.notices.size());
  const MediaPlayerNotify& n = f.client.notices[0];
  EXPECT_EQ(kPlayerStoppedAtStart, n.word[1]);
  EXPECT_EQ(0, n.word[2]);
  EXPECT_EQ(1234, n.word[6]);
  EXPECT_EQ(0x6001, n.word[8]);
  EXPECT_EQ(0, f.player.position);
  EXPECT_EQ(0, f.player.status[6]);
  EXPECT_EQ(kPlayerStoppedAtStart, f.player.status[0]);
}

TEST(PlayerStateTest, DownloadKindOneWhilePlayingUpdatesButDoesNotNotify) {
  Fixture f;
  f.player.status[7] = 1;
  auto play = pos(4, 3000, 40000);
  f.handler.OnPositionRecord(&play);
  EXPECT_EQ(kPlayerPlaying, f.player.state);
  EXPECT_TRUE(f.client.notices.empty());
}

TEST(PlayerStateTest, DownloadErrorIsReportedOnceWithCode11) {
  Fixture f;
  // The same failing record goes in twice. The first event carries 11 in place of the raw 17 and
  // sets status word 8; the second passes 17 through with word 7 at zero.
  auto bad = xfer(1000, 100, 4, 17, 1);
  f.handler.OnTransferRecord(&bad);
  f.handler.OnTransferRecord(&bad);
  ASSERT_EQ(2u, f.client.events.size());
  EXPECT_EQ(11, f.client.events[0].code);
  EXPECT_EQ(11, f.client.events[0].event.word[7]);
  EXPECT_EQ(1, f.player.status[8]);
  EXPECT_EQ(17, f.client.events[1].code);
  EXPECT_EQ(0, f.client.events[1].event.word[7]);
}

TEST(PlayerStateTest, CompletionIsReportedOnceUntilTheNextDownload) {
  Fixture f;
  // The repeat still sends an event, but with the completion flag in word 6 at zero. The state 7
  // record re-arms the flag for the next download.
  auto done = xfer(1000, 1000, 4, 0, 2);
  f.handler.OnTransferRecord(&done);
  f.handler.OnTransferRecord(&done);
  ASSERT_EQ(2u, f.client.events.size());
  EXPECT_EQ(1, f.client.events[0].event.word[6]);
  EXPECT_EQ(0, f.client.events[1].event.word[6]);
  EXPECT_EQ(1000, f.client.events[0].event.word[2]);
  EXPECT_EQ(1000, f.client.events[0].event.word[3]);
  auto opened = xfer(2000, 0, 7, 0, 2);  // a new download
  f.handler.OnTransferRecord(&opened);
  auto again = xfer(2000, 2000, 4, 0, 2);
  f.handler.OnTransferRecord(&again);
  EXPECT_EQ(1, f.client.events.back().event.word[6]);
}

TEST(PlayerStateTest, FirstDataAfterPreparedScalesTheAvailablePosition) {
  Fixture f;
  f.player.prepared = 1, f.player.duration = 40000, f.player.position = 1000;
  auto part = xfer(1000, 250, 2, 0, 2, 5000);
  f.handler.OnTransferRecord(&part);
  EXPECT_EQ(10000, f.player.status[3]);  // a quarter of 40 s
  EXPECT_EQ(5000, f.player.status[6]);
  EXPECT_EQ(10000, f.client.events.back().event.word[4]);
  // A total of zero would be the divisor in the scaling, so the available position must come out
  // as 0.
  auto zero = xfer(0, 0, 2, 0, 2, 5000);
  f.handler.OnTransferRecord(&zero);
  EXPECT_EQ(0, f.player.status[3]);
}

TEST(PlayerStateTest, BufferingPastTheAvailablePositionRaisesItAndSendsAnEventFirst) {
  // The raised position is the record's plus 500, capped at the duration: 10000 gives 10500 in
  // 40000, but 10200 in 10200.
  struct Case {
    int32_t duration, expected;
  } cases[] = {{40000, 10500}, {10200, 10200}};
  for (const Case& k : cases) {
    Fixture f;
    f.player.status[7] = 2, f.player.status[3] = 9000;
    auto rec = pos(2, 10000, k.duration);
    f.handler.OnPositionRecord(&rec);
    EXPECT_EQ(k.expected, f.player.status[3]);
    EXPECT_EQ(10000, f.player.status[6]);
    ASSERT_EQ((std::vector<char>{'e', 'n'}), f.client.order);
    EXPECT_EQ(k.expected, f.client.events[0].event.word[4]);
  }
}

TEST(PlayerStateTest, AbsentCallbacksAreSkipped) {
  PlayerStateTarget player;
  // Both kinds of record are sent with null callbacks; the player's state and duration must still
  // be updated.
  CVideoStateHandle handler(&player, nullptr, nullptr, nullptr, nullptr);
  auto rec = pos(3, 700, 9000);
  handler.OnPositionRecord(&rec);
  auto t = xfer(10, 10, 4, 17, 2);
  handler.OnTransferRecord(&t);
  EXPECT_EQ(kPlayerPaused, player.state);
  EXPECT_EQ(9000, player.duration);
}

}  // namespace
