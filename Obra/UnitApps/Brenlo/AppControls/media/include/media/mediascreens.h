// The media screens: "Add Media" of the waypoint (class 3231) and
// geocache (3232) editors, which lists the item's attached files and
// attaches what the media application hands over. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/item.h"
#include "items/titledscreen.h"
#include "media/mediafilehub.h"

struct LayoutTables;
class PegList;

// Every open Add Media screen refills its list (kit message 0x400B).
void PostMediaChanged();

// One row's text: the file name up to its first dot, a bar, the date
// ("MM/dd/yyyy") and the time ("hh:mm", 12-hour).
std::u16string MediaRowText(const std::u16string& path, const FILETIME& when);

void JoinMediaScreens();
