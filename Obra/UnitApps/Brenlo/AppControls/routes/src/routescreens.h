// What the route editor's pages share: their texts, the question and error
// boxes, and the flow event posted to the screen window holding the
// editor. Private to the route screens.
#pragma once

#include <string>

#include "ce/types.h"

class PegThing;
class CRoute;
class RouteEditContext;

namespace routescreens {

enum : WORD {
  kTextGo = 653,
  kTextPoints = 812,
  kTextLength = 693,
  kTextProfile = 964,
  kTextCommentLabel = 498,
  kTextInfo = 675,
  kTextSaveRoute = 862,
  kTextEnterName = 611,
  kTextEnterComment = 603,
  kTextUnknownError = 959,
  kTextPointsTitle = 811,
  kTextEditPoints = 595,
  kTextKeepTwoPoints = 517,
  kTextDeletePoint = 554,
  kTextOptions = 792,
  kTextDuplicateRoute = 586,
  kTextDeleteRoute = 555,
  kTextEmptyName = 599,
  kTextRouteLimit = 814,
};
constexpr uint16_t kYes = 304;

// The English texts, once.
void RegisterTexts();
// The text of the id, the empty text without one.
const WCHAR* Text(WORD id);
// The yes/no box; its answer.
uint16_t Ask(const WCHAR* question);
void ShowError(const std::u16string& text);
// The limit box.
void ShowLimit(const WCHAR* text);
// The flow event to the screen window holding the editor that holds `from`.
void ToScreen(PegThing* from, WORD event);
// The context's route while `context` is still the one registered; null
// once it went (the pages never keep the route itself: a duplicate
// replaces it).
CRoute* RouteOf(RouteEditContext* context);

}  // namespace routescreens
