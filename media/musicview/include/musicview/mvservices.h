// What the music views take from the photo and video view library: its
// play-time text. The name and value tables are the library's windowed
// panel (photoview/propertypanel.h).
#pragma once

#include "photoview/playtime.h"
