// Base of the map overlay items.
#include "mapscreens/mapoverlayitem.h"

CMapOverlayItem::~CMapOverlayItem() = default;
