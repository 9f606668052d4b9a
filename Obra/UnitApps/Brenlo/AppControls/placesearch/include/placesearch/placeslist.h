// The places list (class 3218, screen 75): the item list screen over the
// shared place search client, showing at most 50 places of the chosen
// category or group, nearest first, by name or matching a search text. A
// tap hands the place to the client and opens its pages, or, picking for
// a route, hands the client to the picker and returns to screen 38. A
// memory card put in or taken out closes the list. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "lists/itemlist.h"
#include "mapscreens/cardlistener.h"

class CPlaceSearchClient;
class ovnBCPlace;

class CPlacesListProvider : public CItemProvider {
 public:
  static constexpr uint16_t kClassId = 3218;
  static constexpr int32_t kLimit = 50;
  struct PlaceEntry {
    std::u16string name;
    ovnBCPlace* result = nullptr;  // the client's, while it keeps its list
  };

  explicit CPlacesListProvider(CPlaceSearchClient* client);
  std::any GetAny() override { return this; }
  int GetCount() const override { return static_cast<int>(m_entries.size()); }
  std::u16string GetText(int i) const override;
  uint16_t GetIcon(int) const override { return 0; }
  // The place's distance from the search centre, in the user's long unit.
  std::u16string GetDetail(int i) const override;
  std::u16string GetEmptyText() const override;
  void Load() override;
  void Sort() override;

  CPlaceSearchClient* Client() const { return m_client; }
  const std::vector<PlaceEntry>& Entries() const { return m_entries; }

 private:
  CPlaceSearchClient* m_client;
  std::vector<PlaceEntry> m_entries;
};

class CPlaceListHandler : public CItemListHandler, public CardListener {
 public:
  explicit CPlaceListHandler(bool pick);
  void Primary(int i) override;
  void OnReturn() override;
  // Always agrees; closes the list now or once it is current again.
  bool OnCardEvent(const CardEvent& event) override;

 private:
  void PostBack();
  bool m_pick;
  bool m_active = true;
  bool m_closePending = false;
};

// Puts class 3218 on the control factory's table.
void JoinPlacesList();
