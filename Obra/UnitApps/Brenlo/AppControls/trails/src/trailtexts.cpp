// The trail screens' English texts.
#include "trailtexts.h"

#include "peg/pegstring.h"
#include "trails/trailscreens.h"

namespace trailtext {

// Never returns null: an id that no table holds gives an empty text, which lets WithName build its
// string without a check.
const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

std::u16string WithName(WORD id, const std::u16string& name) {
  std::u16string text = Text(id);
  // Only the first marker is replaced, and a text without one comes back unchanged. The name is
  // inserted as it is, so a "%s" inside it is not expanded. With an empty name, "Trail %s cannot
  // be Saved." becomes "Trail  cannot be Saved.", keeping both spaces.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace trailtext

void RegisterTrailTexts() {
  using namespace trailtext;
  // Each row pairs an id from trailtexts.h with its text, and the row order carries no meaning
  // here. An id added there needs a row here too, or Text gives an empty string unless another
  // table holds it. The texts with "%s" are meant for WithName; Text would return the marker
  // itself. The row count is computed from the array, so it follows when rows are added or
  // removed.
  static const PegStringEntry kTexts[] = {
      {kCreate, u"Create"},
      {kWaypoint, u"Waypoint"},
      {kTrail, u"Trail"},
      {kRoute, u"Route"},
      {kPlace, u"Place"},
      {kGeocache, u"Geocache"},
      {kTrips, u"Trips"},
      {kPointLimit, u"The point limit for this unit has been reached."},
      {kNotSaved, u"Trail %s cannot be Saved."},
      {kNameTaken, u"Trail %s already exists. Please select a different name."},
      {kNotCreated, u"Trail %s cannot be Created."},
      {kNotReversed, u"Trail %s cannot be Reversed."},
      {kEnterTrailName, u"Enter Trail Name"},
      {kEnterComment, u"Enter Comment"},
      {kTracks, u"Tracks"},
      {kVerticalProfile, u"Vertical Profile"},
      {kSaveTrack, u"Save Track"},
      {kEraseTrack, u"Erase Track"},
      {kEraseQuestion, u"Erase Track?"},
      {kOptions, u"Options"},
      {kNoProfile,
       u"A vertical profile of the track can not be shown because it contains no data."},
      {kSelectTrail, u"Select Trail"},
      {kByName, u"by: Name"},
      {kByDate, u"by: Date Added"},
      {kBySearch, u"by: Search"},
      {kNoTrails, u"No Trails Found"},
      {kDeleteQuestion, u"Delete Trail?"},
      {kInfo, u"Info"},
      {kGo, u"GO"},
      {kStart, u"START"},
      {kEnd, u"END"},
      {kLengthCaption, u"LENGTH"},
      {kPointsCaption, u"POINTS"},
      {kCommentCaption, u"COMMENT"},
      {kKilometres, u"km"},
      {kNauticalMiles, u"nm"},
      {kMiles, u"mi"},
      {kHideTrail, u"Hide Trail"},
      {kShowTrail, u"Show Trail"},
      {kDuplicateTrail, u"Duplicate Trail"},
      {kReverseTrail, u"Reverse Trail"},
      {kReverseQuestion, u"Reverse Trail?"},
      {kDeleteTrail, u"Delete Trail"},
      {kElevation, u"ELEVATION"},
  };
  // A table already holding an id wins the lookup, so adding ours once
  // (after any clearing of the tables) is harmless.
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}
