// Where the multi-line buttons take their faces and how they break their
// texts into lines. By default a face is a picture file in the button's
// folder and a line ends at a carriage return; a program with its own
// image store or line rules sets its functions before it builds a screen.
// UI thread only.
#pragma once

#include "peg/pegtypes.h"
#include "ui/multilinetext.h"

struct PegBitmap;
struct PegFont;

// The face of the name, or null; the store keeps it (the button never
// releases it). The folder takes no part in the look-up.
using SkinFaceFinder = const PegBitmap* (*)(const char* name);
void SetSkinFaceFinder(SkinFaceFinder find);  // null: picture files again

// Fills `out` with the lines of `text` for a button `width` pixels wide;
// the widest line's width.
using SkinTextSplitter = int (*)(const WCHAR* text, int width, const PegFont* font, TextLines* out);
void SetSkinTextSplitter(SkinTextSplitter split);  // null: carriage returns again
