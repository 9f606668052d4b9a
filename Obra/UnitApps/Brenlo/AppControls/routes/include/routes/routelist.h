// The route list (class 3217, screen 99): an item list over the stored
// routes, sorted by name, by the date stored or searched by a name prefix.
// A row opens a copy of the route in the route screens through the route
// edit context, or deletes the stored route after a question. The listed
// routes hold no points. UI thread.
#pragma once

#include <memory>
#include <vector>

#include "lists/itemlist.h"
#include "routes/route.h"

class CRouteItemProvider : public CItemProvider {
 public:
  CRouteItemProvider();
  std::any GetAny() override { return this; }
  int GetCount() const override { return static_cast<int>(m_routes.size()); }
  std::u16string GetText(int i) const override;
  uint16_t GetIcon(int) const override { return 0; }
  std::u16string GetEmptyText() const override;
  // Store failures reach the screen's guard.
  void Load() override;
  void Sort() override;
  void RemoveAt(int i) override;
  // The listed route, or null out of range.
  std::shared_ptr<CRoute> RouteAt(int i) const;

 private:
  std::vector<std::shared_ptr<CRoute>> m_routes;
};

class CRouteListHandler : public CItemListHandler {
 public:
  void Activate(int i) override { EditRoute(i); }
  void Delete(int i) override;
  bool KeyPressed(int i, int key) override;
  uint32_t RowActions() const override { return 3; }
  // A copy of route i, with its points, in the edit context (state 2,
  // this list its origin); the route screens open.
  void EditRoute(int i);
};

// Puts class 3217 on the control factory's table.
void JoinRouteListClass();
