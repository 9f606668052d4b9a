// The player's status receiver: position records from the instance's
// status callback and transfer records from its download callback keep
// the player's state, position and duration, work out how far a download
// can be played, drop reports that carry nothing new, and reach the
// client's two callbacks. Runs in whichever thread delivered the record;
// takes no lock.
#pragma once

#include <cstdint>

// Player state codes.
enum PlayerState : int32_t {
  kPlayerClosed = 0,
  kPlayerPlaying = 1,
  kPlayerPrepared = 2,
  kPlayerBuffering = 3,
  kPlayerPaused = 4,
  kPlayerStoppedAtStart = 5,
  kPlayerOpened = 6,
};

// The player state of an instance state; `current` for states outside the table.
int32_t PlayerStateOf(int32_t instanceState, int32_t current);
// Codes 0, 1..0x1FFFF and 0x48000..0x48FFF pass; others get 0x0E000000.
int32_t PlayerMapError(int32_t code);
int32_t PlayerMapEventCode(int32_t code);

// Position record (40 bytes): instance state, code, position, duration (ms).
struct PlayerPositionRecord {
  int32_t word[10];
};
// Transfer record (32 bytes): total, received, w2, instance state, w4,
// code (17 a download error), download kind, available position (ms) or -1.
struct PlayerTransferRecord {
  int32_t word[8];
};
static_assert(sizeof(PlayerPositionRecord) == 40 && sizeof(PlayerTransferRecord) == 32);

// Handed to client callback 1: word 1 state, 2 position, 3 second value,
// 6 buffer start, 7 0 when stopped, 8 code.
struct MediaPlayerNotify {
  int32_t word[9];
};
// Handed to client callback 2: kind, 0, received, total, available
// position, status word 5, completion, code.
struct MediaPlayerEvent {
  int32_t word[8];
};

typedef void (*MediaPlayerNotifyFn)(MediaPlayerNotify* notify, void* user);
typedef void (*MediaPlayerEventFn)(MediaPlayerEvent* event, void* user, int32_t code);

// What the handler reads and writes of the player.
struct PlayerStateTarget {
  int32_t state = kPlayerClosed;
  int32_t position = 0;  // ms
  int32_t duration = 0;  // ms
  int32_t prepared = 0;  // the engine saw instance state 1
  PlayerPositionRecord lastPosition{};
  PlayerTransferRecord lastTransfer{};
  // Play status: state of the last transfer, total, received, available
  // position, transfer words 2 and 4, buffer start (-1 unknown), download
  // kind, download error.
  int32_t status[9] = {};
};

class CVideoStateHandle {
 public:
  CVideoStateHandle(PlayerStateTarget* player, MediaPlayerNotifyFn notify, void* notifyUser,
                    MediaPlayerEventFn event, void* eventUser)
      : m_player(player),
        m_notify(notify),
        m_notifyUser(notifyUser),
        m_event(event),
        m_eventUser(eventUser) {}
  virtual ~CVideoStateHandle() = default;
  virtual void OnTransferRecord(const PlayerTransferRecord* record);
  virtual void OnPositionRecord(const PlayerPositionRecord* record);

  void SetCallbacks(MediaPlayerNotifyFn notify, void* notifyUser, MediaPlayerEventFn event,
                    void* eventUser) {
    m_notify = notify, m_notifyUser = notifyUser, m_event = event, m_eventUser = eventUser;
  }
  const MediaPlayerNotify& Notify() const { return m_notifyRecord; }
  const MediaPlayerEvent& Event() const { return m_eventRecord; }

 private:
  PlayerStateTarget* m_player;
  MediaPlayerNotifyFn m_notify;
  void* m_notifyUser;
  MediaPlayerEventFn m_event;
  void* m_eventUser;
  MediaPlayerNotify m_notifyRecord{};
  MediaPlayerEvent m_eventRecord{};
  bool m_completeReported = false;
  bool m_errorReported = false;
  bool m_firstData = false;
};
