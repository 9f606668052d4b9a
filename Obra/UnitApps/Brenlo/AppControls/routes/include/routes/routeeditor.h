// The route editor (class 3219, screen 100) over the route edit context's
// copy of a stored route: a notebook of the route's pages. The Info page
// (class 3222) shows the points count, length, name and comment, edits
// name and comment through the text entry and starts the route with GO;
// the Points page (3221) lists the points, shows one on the map and
// deletes one; the Options page (3220) duplicates the route under a new
// name or deletes it from the store. Closing the editor after a change
// asks to save the route. Store and route failures show in the error box.
// The pages keep no route of their own: they read the context's each
// time, as a duplicate replaces it. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "items/titledscreen.h"
#include "routes/route.h"

class CListControl;
class CNotebook;
class RouteEditContext;

class CRouteEditorScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3219;
  static constexpr WORD kNotebookId = 1;
  CRouteEditorScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                     const LayoutNode* node)
      : CBaseControl(id, rect, 0, map, node) {}
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // A changed route: "Save Route"; yes saves it unless its name is taken.
  void OfferSave();
  CNotebook* Notebook() const { return m_notebook; }

 private:
  PegThing* CurrentPage() const;
  CNotebook* m_notebook = nullptr;
};

class CRouteInfoPage : public CTitledScreen {
 public:
  static constexpr uint16_t kClassId = 3222;
  enum : WORD { kGo = 10, kPoints = 13, kLength = 17, kProfile = 18, kName = 19, kComment = 23 };
  CRouteInfoPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node)
      : CTitledScreen(id, rect, map, node) {}
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // Takes a finished entry into the route, then shows the route.
  void Refresh();
  // The route on the map; confirmed, it is started with the current
  // position first, its alarms set, saved when changed, and the screens
  // close down to the map.
  void Go();
  std::u16string FieldText(WORD child) const;

 private:
  enum : int32_t { kNoEntry = 0, kNameEntry = 1, kCommentEntry = 2 };
  void OpenEntry(int32_t kind);
  void SetField(WORD child, const std::u16string& text);
  CRoute* m_route = nullptr;
  RouteEditContext* m_context = nullptr;
  int32_t m_pending = kNoEntry;
};

class CRoutePointsPage : public CTitledScreen {
 public:
  static constexpr uint16_t kClassId = 3221;
  static constexpr WORD kListId = 50;
  CRoutePointsPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node)
      : CTitledScreen(id, rect, map, node) {}
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // One row per point, the first selected.
  void FillList();
  // The selected point after a question; a route keeps two points.
  void DeleteSelected();
  // -1 without one.
  int SelectedRow() const;
  CListControl* List() const { return m_list; }

 private:
  void ShowSelectedOnMap();
  void OpenRowActions();
  CListControl* m_list = nullptr;
  RouteEditContext* m_context = nullptr;
};

class CRouteOptionsPage : public CTitledScreen {
 public:
  static constexpr uint16_t kClassId = 3220;
  enum : WORD { kDuplicate = 100, kDelete = 101 };
  CRouteOptionsPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                    const LayoutNode* node)
      : CTitledScreen(id, rect, map, node) {}
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  bool DuplicatePending() const { return m_pending != 0; }

 private:
  // Asks, then the name entry for the copy.
  void AskDuplicate();
  // The entered name makes the copy that replaces the context's route.
  void FinishDuplicate();
  // Asks; the stored route goes and the list is told.
  void DeleteRoute();
  int32_t m_pending = 0;
  RouteEditContext* m_context = nullptr;
};

// "Route %s already exists..." and the other failures of a route action,
// shown in the error box; false when the action failed.
template <class F>
bool RunRouteAction(F action);
bool ShowRouteError(std::exception_ptr failure);

template <class F>
bool RunRouteAction(F action) {
  try {
    action();
    return true;
  } catch (...) {
    return ShowRouteError(std::current_exception());
  }
}

// Classes 3219 to 3222 on the control factory's table.
void JoinRouteEditorClasses();
