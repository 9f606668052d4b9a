// The memory card going in or out: the map image manager's selection is
// brought in line with the card (the engine reloaded when that changed),
// then every card listener is told. While the device sleeps the events are
// only noted and replayed, removal first, when it has resumed. UI thread.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "mapscreens/cardlistener.h"

struct CardEventState {
  uint8_t suspended = 0;
  uint16_t pending = 0;  // bit 0 inserted, bit 1 removed
  static CardEventState& Instance();
};
constexpr uint16_t kCardPendingInserted = 1;
constexpr uint16_t kCardPendingRemoved = 2;

// The window messages "BRENLO_SD_INSERT" and "BRENLO_SD_REMOVE".
UINT CardInsertedMessage();
UINT CardRemovedMessage();
// For a window procedure: handles either message; false for any other.
bool DispatchCardMessage(UINT message);

void OnCardInsertedMessage();
void OnCardRemovedMessage();
// The shell's "about to suspend" and "has resumed".
void SuspendCardEvents();
void ReplayCardEvents();

// Waits (at most 5 seconds) for the card's folder, reconciles the maps and
// tells the listeners; the listeners' answer.
bool HandleCardInserted();
bool HandleCardRemoved();
bool NotifyCardListeners(const CardEvent& event);
