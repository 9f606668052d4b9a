// The route editor (class 3219, screen 100) over the route edit context's
// copy of a stored route: a notebook of the route's pages, of which the
// Info page (class 3222) shows the points count, length, name and comment,
// edits name and comment through the text entry and starts the route with
// GO. Closing the editor after a change asks to save the route. Store and
// route failures show in the error box. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "items/titledscreen.h"
#include "routes/route.h"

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

// Classes 3219 and 3222 on the control factory's table.
void JoinRouteEditorClasses();
