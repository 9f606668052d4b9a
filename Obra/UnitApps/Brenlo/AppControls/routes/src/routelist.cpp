// The route list; see routelist.h.
#include "routes/routelist.h"

#include <algorithm>

#include "appcontrols/controlfactory.h"
#include "brenlo/screencontroller.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "routes/routecontexts.h"
#include "routes/routemanager.h"

namespace {

// Supplies the stored routes to the general item list screen and carries out edit and delete for a
// row. The provider keeps the loaded routes in m_routes, and a row number is an index into it, so
// a load, sort or removal changes which route a row means. Editing puts a clone into the shared
// RouteEditContext, sends a navigation event and marks the list for reloading. The list and the
// editor thus never share a route object.
enum : int32_t { kByName = 0, kByDate = 1, kBySearch = 2 };
constexpr uint16_t kTitle = 657, kEmpty = 770, kDeleteQuestion = 555;

void RegisterRouteListTexts() {
  static const PegStringEntry kTexts[] = {
      {kTitle, u"Go to Route"},
      {kEmpty, u"No Routes Found"},
      {kDeleteQuestion, u"Delete Route"},
  };
  RegisterListTexts();
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

uint16_t Ask(const WCHAR* question) {
  constexpr uint16_t kQuestionBox = 58, kQuestionLayout = 300;
  if (CScreenController* c = GetScreenController())
    return static_cast<uint16_t>(c->ShowDialog(kQuestionBox, kQuestionLayout, question, 1, 1));
  return ShowMessageBox(kQuestionBox, kQuestionLayout, question);
}
constexpr uint16_t kYes = 304;

}  // namespace

CRouteItemProvider::CRouteItemProvider() {
  // Comes first because the option labels are looked up right after.
  RegisterRouteListTexts();
  AddOption(kByName, 0, 0, NavText(474));
  AddOption(kByDate, 0, 0, NavText(472));
  AddOption(kBySearch, 1, 1, NavText(477));
}

std::u16string CRouteItemProvider::GetText(int i) const {
  const std::shared_ptr<CRoute> route = RouteAt(i);
  return route ? route->GetName() : std::u16string();
}

std::u16string CRouteItemProvider::GetEmptyText() const { return NavText(kEmpty); }

// Null for a row out of range, so callers test the route instead of the index.
std::shared_ptr<CRoute> CRouteItemProvider::RouteAt(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return m_routes[static_cast<size_t>(i)];
}

void CRouteItemProvider::Load() {
  // The search text counts only while the search flag is set; otherwise the null prefix loads
  // every route.
  const bool search = m_current && m_current->searchFlag != 0;
  CRouteManager::Instance()->LoadRoutes(&m_routes,
                                        search ? m_current->searchText.c_str() : nullptr);
}

void CRouteItemProvider::Sort() {
  if (!m_current) return;
  // After a search m_routes holds only the matches, so the full set must be read again before
  // sorting.
  if (m_previous && m_previous->searchFlag != 0 && m_current->searchFlag == 0) Load();
  switch (m_current->mode) {
    case kByName:
      // Compares character codes, so capitals come before small letters: "Zoo" stands ahead of
      // "alpha". Equal names keep their order.
      std::stable_sort(m_routes.begin(), m_routes.end(),
                       [](const auto& a, const auto& b) { return a->name < b->name; });
      break;
    case kByDate:  // the route stored last first
      std::stable_sort(m_routes.begin(), m_routes.end(), [](const auto& a, const auto& b) {
        // Ids are compared as unsigned: -1 counts as 4294967295 and comes before 5.
        return static_cast<uint32_t>(a->objectId) > static_cast<uint32_t>(b->objectId);
      });
      break;
    // Matches stay in the order the store gives them.
    case kBySearch: Load(); break;
    default: break;
  }
}

void CRouteItemProvider::RemoveAt(int i) {
  const std::shared_ptr<CRoute> route = RouteAt(i);
  if (!route) return;
  // Deleted from the store first; if that throws, the row stays.
  route->Delete();
  m_routes.erase(m_routes.begin() + i);
}

void CRouteListHandler::EditRoute(int i) {
  if (i < 0) return;
  RouteEditContext* context = GetRouteEditContext();
  if (context != nullptr) {
    context->Clear();
    // The Options page later sends its close message to this screen when the route is deleted.
    context->origin = m_screen;
  } else {
    CScreenController* controller = GetScreenController();
    context = CreateRouteEditContext(controller ? controller->GetObjectMap() : nullptr,
                                     kRouteEditMade, m_screen);
    if (context == nullptr) return;
  }
  context->state = kRouteEditStored;
  // Throws if the screen's provider is of another type, so this handler belongs only with
  // CRouteItemProvider.
  auto* provider = std::any_cast<CRouteItemProvider*>(m_screen->Provider().GetAny());
  if (const std::shared_ptr<CRoute> route = provider->RouteAt(i)) {
    // The points are loaded just for the clone and dropped again afterwards. Cloning must stand
    // between the two, or the editor would get a route without points.
    route->EnsurePointsLoaded();
    context->route = route->Clone();
    route->ClearPoints();
  }
  m_screen->SendNavigationEvent(10);
  m_screen->SetPendingReload();
}

void CRouteListHandler::Delete(int i) {
  if (i < 0) return;
  if (Ask(NavText(kDeleteQuestion)) == kYes) m_screen->RemoveItem(i);
}

// False means the key was used here; other keys, and Right without a row, give true.
bool CRouteListHandler::KeyPressed(int i, int key) {
  if (key == kPegKeyRight && i >= 0) {
    EditRoute(i);
    return false;
  }
  return true;
}

namespace {

MadeControl MakeRouteList(const ControlArgs& a) {
  RegisterRouteListTexts();
  return {new CItemListScreen(a.id, a.rect, a.node, a.map, std::make_shared<CRouteItemProvider>(),
                              std::make_shared<CRouteListHandler>(), NavText(kTitle), 3217),
          &InitializeBaseControl};
}

}  // namespace

void JoinRouteListClass() {
  RegisterRouteListTexts();
  ControlFactory::JoinClass(3217, &MakeRouteList);
}
