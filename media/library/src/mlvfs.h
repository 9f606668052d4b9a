// The catalogue's SQLite file layer: the default one, with every write
// told to the platform's write seams first (a write the failing-write seam
// fails answers SQLITE_FULL, as a full disk does).
#pragma once

// Registers the layer on first use (not as the default); its name.
const char* MediaLibVfsName();
