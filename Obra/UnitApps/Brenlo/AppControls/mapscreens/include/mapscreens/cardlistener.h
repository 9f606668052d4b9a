// Objects that must react when the memory card goes in or out derive from
// CardListener: the base registers the object in one application-wide list
// for its whole life, and the card events ask every listener in turn.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// What a listener is told: 0 after a card was inserted, 1 after removal.
struct CardEvent {
  int32_t kind = 0;
};
constexpr int32_t kCardInserted = 0;
constexpr int32_t kCardRemoved = 1;

class CardListener {
 public:
  CardListener();
  virtual ~CardListener();
  CardListener(const CardListener&) = delete;
  CardListener& operator=(const CardListener&) = delete;

  virtual bool OnCardEvent(const CardEvent& event) = 0;
};

// The registered listeners in registration order, under one recursive lock.
// A walk may meet listeners that register or leave from inside their own
// answer: a leaver's slot is emptied (and never asked again), a newcomer is
// appended and first asked at the next event.
class CardListenerList {
 public:
  static CardListenerList& Instance();
  std::recursive_mutex& Lock() { return m_lock; }

  // No second entry for a pointer already listed.
  void Add(CardListener* listener);
  // The first entry of the listener; nothing when it has none.
  void Remove(CardListener* listener);
  uint32_t Count();
  bool Contains(CardListener* listener);

  // Asks the listeners in order until one answers false; true when none
  // did (also with no listeners).
  bool Broadcast(const CardEvent& event);

 private:
  std::recursive_mutex m_lock;
  std::vector<CardListener*> m_entries;  // null: left during a walk
  uint32_t m_walks = 0;
};
