// The trail screens' text ids and their lookup.
#pragma once

#include <string>

#include "ce/types.h"

namespace trailtext {

enum : WORD {
  kCreate = 519,
  kWaypoint = 974,
  kTrail = 935,
  kRoute = 847,
  kPlace = 802,
  kGeocache = 645,
  kTrips = 945,
  kPointLimit = 814,
  kNotSaved = 940,
  kNameTaken = 936,
  kNotCreated = 937,
  kNotReversed = 939,
  kEnterTrailName = 614,
  kEnterComment = 603,
  kTracks = 931,
  kVerticalProfile = 964,
  kSaveTrack = 864,
  kEraseTrack = 619,
  kEraseQuestion = 620,
  kOptions = 792,
  kNoProfile = 965,
  kSelectTrail = 879,
  kByName = 474,
  kByDate = 472,
  kBySearch = 477,
  kNoTrails = 771,
  kDeleteQuestion = 558,
  kInfo = 675,
  kGo = 653,
  kStart = 898,
  kEnd = 601,
  kLengthCaption = 693,
  kPointsCaption = 812,
  kCommentCaption = 498,
  kKilometres = 688,
  kNauticalMiles = 749,
  kMiles = 739,
  kHideTrail = 665,
  kShowTrail = 889,
  kDuplicateTrail = 587,
  kReverseTrail = 834,
  kReverseQuestion = 835,
  kDeleteTrail = 557,
  kElevation = 597,
  kInputCoordinates = 1,  // a literal caption, not from the table
};

const WCHAR* Text(WORD id);
// The text with its "%s" replaced by `name`.
std::u16string WithName(WORD id, const std::u16string& name);

}  // namespace trailtext
