// The place search screens over the shared place search client: the result
// list (class 3209, screen 96) that walks map, category or group,
// subcategory and places, one step per screen, and the "Search For:" entry
// (class 3210, screen 95) that hands a spelled name to the client. Each
// list shows the step the client's state names and restores the state it
// found when it closes. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/basecontrol.h"
#include "ui/placesearchclient.h"

class CListControl;
class CDropDownList;
class PegPrompt;
class kxCDbMapImage;
class ovnBCPlace;

// Search states of the client, as the list shows them.
enum PlaceSearchState : int32_t {
  kPlaceStateChooseCategory = 0,
  kPlaceStateCategories = 1,
  kPlaceStateSubcategories = 2,
  kPlaceStatePlaces = 3,
  kPlaceStateGroups = 4,
  kPlaceStateGroupMembers = 5,
};

class CPlaceResultList : public CBaseControl, public CPlaceSearchListener {
 public:
  static constexpr uint16_t kClassId = 3209;
  static constexpr uint16_t kScreenId = 96;
  static constexpr WORD kListId = 56, kTitleId = 55, kSelectorId = 58;
  static constexpr WORD kNoMapsTextId = 1000;
  // Requests ask for at most this many results.
  static constexpr int32_t kResultCount = 25;

  CPlaceResultList(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  ~CPlaceResultList() override;

  int Message(const PegMessage& m) override;
  bool Initialize() override;
  bool CreateChildren() override;
  // The client's results changed from outside: the rows point at records
  // that are gone, so the screen closes as by the Back key, at once when
  // it is current, else once it is current again.
  void OnPlaceResultsChanged() override;

  CListControl* List() const { return m_list; }
  int32_t ShownState() const { return m_shownState; }
  int32_t RowCount() const;
  std::u16string RowText(int32_t row) const;
  std::u16string Title() const;

 private:
  struct Searchable {
    kxCDbMapImage* image;
    int32_t kind;
    std::u16string text;
  };
  void SetUpTitle();
  bool ShowDatabases();
  void ShowCategories(bool fresh);
  void ShowSubcategories();
  void ShowPlaces();
  void ShowGroups();
  bool ShowGroupMembers();
  void ShowAgain();
  void ShowNoResult();
  void AddRow(const std::u16string& text);
  void AddTwoLineRow(const std::u16string& text);
  // A found place or group member: its name over its distance from the
  // search position.
  void AddPlaceRow(const ovnBCPlace* place);
  void EmptyRows();
  void FinishFill();
  void Choose(const PegMessage& m);
  void ChooseCategoryRow(int32_t row, const PegMessage& m);
  int32_t SelectedRow() const;
  std::vector<Searchable> SearchableDatabases() const;
  // Navigation to the screen's parent: event `event`, data word `data`.
  void Navigate(SHORT event, LONG data);

  CPlaceSearchClient* m_client = nullptr;
  CListControl* m_list = nullptr;
  PegPrompt* m_title = nullptr;
  CDropDownList* m_selector = nullptr;
  PegThing* m_noMaps = nullptr;
  std::u16string m_titleText;
  int32_t m_shownState = 0;
  int32_t m_previousState = 0;
  int32_t m_mode = 0;
  // The category rows, categories and groups merged, sorted by name.
  std::vector<ovnBCPlace*> m_categoryRows;
  bool m_allSubcategories = false;
  bool m_current = false;
  bool m_pending = false;
};

// The screen's named-object map, else the screen controller's.
ovnCNamedObjectMap* PlaceScreensRegistry(ovnCNamedObjectMap* own);
// The text of `id` in the string tables; empty when there is none.
std::u16string PlaceScreensText(WORD id);

// Puts the result list (3209) and the "Search For:" entry (3210) on the
// application's control factory and their English texts in the string
// tables; false when the factory refused one.
bool JoinPlaceSearchScreens();
