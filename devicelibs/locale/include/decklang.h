// Shell locale data libraries (DecklangEng, DecklangFra, DecklangSpn,
// DecklangGrm, DecklangDut, DecklangFin, DecklangItl, DecklangPrt,
// DecklangDan, DecklangSwd, DecklangNrw): one source, one text table, and
// the time zone display names of each library's language.
//
// GetLocaleData returns the text table: 1152 NUL-terminated UTF-16 texts in
// 12 language blocks of 96; text n of block b is entry b * 96 + n. Blocks:
// 0 English, 1 French, 2 German, 3 Dutch, 4 Italian, 5 Spanish, 6 Danish,
// 7 Norwegian, 8 Finnish, 9 Swedish, 10 Portuguese, 11 English again.
// The table and its texts live as long as the library stays loaded.
//
// String resources 32768 to 32800 (LoadStringW) are the 33 time zone names.
#pragma once

#include "ce/types.h"

#define DECKLANG_BLOCKS 12u
#define DECKLANG_TEXTS_PER_BLOCK 96u
#define DECKLANG_ENTRIES (DECKLANG_BLOCKS * DECKLANG_TEXTS_PER_BLOCK)
#define DECKLANG_TZ_FIRST 32768u
#define DECKLANG_TZ_COUNT 33u

typedef const WCHAR* const* (*GetLocaleDataFn)();

extern "C" __attribute__((visibility("default"))) const WCHAR* const* GetLocaleData();
