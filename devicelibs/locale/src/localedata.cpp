// The one source of every locale data library: the build picks the time zone
// names with DECKLANG_TZ (English, French, Spanish, German, Dutch, Italian
// or Swedish); the text table is the same in all of them.
#include <array>

#include "ce/module.h"
#include "texts.h"
#include "timezones.h"

#ifndef DECKLANG_TZ
#error "DECKLANG_TZ names the time zone names to carry"
#endif

namespace {

constexpr std::array<CeStringResource, DECKLANG_TZ_COUNT> MakeResources(
    const decklang::TzNames& names) {
  std::array<CeStringResource, DECKLANG_TZ_COUNT> r{};
  for (uint32_t i = 0; i < DECKLANG_TZ_COUNT; ++i)
    r[i] = CeStringResource{DECKLANG_TZ_FIRST + i, names[i]};
  return r;
}

constexpr auto kResources = MakeResources(decklang::DECKLANG_TZ);

// Stored when the library loads; GetLocaleData hands it out.
const WCHAR* const* const g_table = decklang::kTextTable.data();

}  // namespace

extern "C" __attribute__((visibility("default")))
const CeStringTable ce_string_table = {DECKLANG_TZ_COUNT, kResources.data()};

const WCHAR* const* GetLocaleData() { return g_table; }
