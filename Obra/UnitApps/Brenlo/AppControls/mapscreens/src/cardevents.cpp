/*
 * Turns the two registered window messages for a card's insertion and removal into a reload of the
 * map images and a broadcast to the card listeners. While events are suspended, a message only
 * sets a bit in the shared CardEventState, and ReplayCardEvents acts on those bits later, so a
 * suspension must be ended by a replay. Both handlers update CMapImageManager before the listeners
 * are told.
 */
#include "mapscreens/cardevents.h"

#include <mutex>

#include "ce/clock.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/winmsg.h"
#include "mapscreens/mapimagemanager.h"

namespace {
constexpr uint64_t kCardFolderWaitMs = 5000;
}  // namespace

CardEventState& CardEventState::Instance() {
  static CardEventState state;
  return state;
}

UINT CardInsertedMessage() {
  static const UINT message = RegisterWindowMessageW(u"BRENLO_SD_INSERT");
  return message;
}

UINT CardRemovedMessage() {
  static const UINT message = RegisterWindowMessageW(u"BRENLO_SD_REMOVE");
  return message;
}

bool DispatchCardMessage(UINT message) {
  // RegisterWindowMessageW gives 0 when it fails; without this test message 0 would match a failed
  // registration.
  if (message == 0) return false;
  if (message == CardInsertedMessage()) {
    OnCardInsertedMessage();
    return true;
  }
  if (message == CardRemovedMessage()) {
    OnCardRemovedMessage();
    return true;
  }
  return false;
}

void OnCardInsertedMessage() {
  CardEventState& s = CardEventState::Instance();
  if (s.suspended)
    s.pending |= kCardPendingInserted;
  else
    HandleCardInserted();
}

void OnCardRemovedMessage() {
  CardEventState& s = CardEventState::Instance();
  if (s.suspended)
    s.pending |= kCardPendingRemoved;
  else
    HandleCardRemoved();
}

void SuspendCardEvents() {
  CardEventState& s = CardEventState::Instance();
  s.suspended = 1;
  s.pending = 0;
}

void ReplayCardEvents() {
  CardEventState& s = CardEventState::Instance();
  const uint16_t pending = s.pending;
  s.suspended = 0;
  // The bits keep no order of arrival. Removal goes first, so when both are set the insertion has
  // the last word.
  if (pending & kCardPendingRemoved) HandleCardRemoved();
  if (pending & kCardPendingInserted) HandleCardInserted();
  s.pending = 0;
}

bool HandleCardInserted() {
  const uint64_t start = ce::clock_now_ms();
  // Blocks the calling thread, polling every 100 ms, until the folder appears or about 5 s have
  // passed; the work below is done in either case.
  while (GetFileAttributesW(u"\\SDMMC\\") == INVALID_FILE_ATTRIBUTES &&
         ce::clock_now_ms() - start < kCardFolderWaitMs)
    Sleep(100);
  if (CMapImageManager::Instance().OnCardInserted()) ReloadMapImages();
  return NotifyCardListeners(CardEvent{kCardInserted});
}

bool HandleCardRemoved() {
  if (CMapImageManager::Instance().OnCardRemoved()) ReloadMapImages();
  return NotifyCardListeners(CardEvent{kCardRemoved});
}

bool NotifyCardListeners(const CardEvent& event) {
  CardListenerList& list = CardListenerList::Instance();
  // The list's lock is taken before the broadcast lock. Both are recursive, so a listener may
  // notify again from its callback.
  std::lock_guard<std::recursive_mutex> listLock(list.Lock());
  static std::recursive_mutex broadcastLock;
  std::lock_guard<std::recursive_mutex> guard(broadcastLock);
  return list.Broadcast(event);
}
