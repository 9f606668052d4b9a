/*
 * Keeps the process-wide list of card listeners and passes each event along it. Listeners enter
 * and leave through their base class constructor and destructor, and the recursive lock lets them
 * do so from inside a callback. While a walk runs, removal only empties a slot; the outermost walk
 * sweeps the empty slots when it ends.
 */
#include "mapscreens/cardlistener.h"

#include <algorithm>

CardListenerList& CardListenerList::Instance() {
  static CardListenerList list;
  return list;
}

void CardListenerList::Add(CardListener* listener) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (listener != nullptr && !Contains(listener)) m_entries.push_back(listener);
}

void CardListenerList::Remove(CardListener* listener) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto it = std::find(m_entries.begin(), m_entries.end(), listener);
  if (it == m_entries.end() || listener == nullptr) return;
  // A walk in progress holds indices into the list: keep them valid.
  if (m_walks > 0)
    *it = nullptr;
  else
    m_entries.erase(it);
}

uint32_t CardListenerList::Count() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return static_cast<uint32_t>(
      std::count_if(m_entries.begin(), m_entries.end(), [](CardListener* l) { return l; }));
}

bool CardListenerList::Contains(CardListener* listener) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return listener != nullptr &&
         std::find(m_entries.begin(), m_entries.end(), listener) != m_entries.end();
}

bool CardListenerList::Broadcast(const CardEvent& event) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Ended also when a listener throws.
  struct Walk {
    CardListenerList& list;
    explicit Walk(CardListenerList& l) : list(l) { ++list.m_walks; }
    // Nested broadcasts each count as a walk. Only the last to end may erase, since the outer ones
    // still index the list.
    ~Walk() {
      if (--list.m_walks == 0) std::erase(list.m_entries, nullptr);
    }
  } walk(*this);
  // The end is fixed here, so a listener added during the walk does not get this event. Indexing
  // also survives the reallocation an addition may cause.
  const size_t end = m_entries.size();
  for (size_t i = 0; i < end; ++i) {
    CardListener* listener = m_entries[i];
    // The first listener to return false ends the broadcast, and those after it are not told.
    if (listener != nullptr && !listener->OnCardEvent(event)) return false;
  }
  return true;
}

CardListener::CardListener() { CardListenerList::Instance().Add(this); }

CardListener::~CardListener() { CardListenerList::Instance().Remove(this); }
