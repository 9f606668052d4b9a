/*
 * Fills the icon table of one POI group from association texts. kxReadCustomIcons sizes the table
 * from the group's category records, then takes the texts from an external file if one opens, else
 * from the POI configuration. kxParseIconAssociations splits them into entries and kxSetCustomIcon
 * stores each one. External databases are registered before parsing because their offset becomes
 * part of the stored references.
 */
#include "kx/mapconfig/custom_icons.h"

#include <string>

#include "kx/configfile.h"
#include "kx/layers/mediaref.h"
#include "tokens.h"

namespace {

constexpr uint32_t kValueBytes = 65000;
constexpr uint32_t kPathBytes = 261;
// As a subcategory number this selects the category's own icon, so a subcategory 255 cannot be
// given an icon of its own.
constexpr int32_t kOwnIcon = 255;

std::string ReadValue(ConfigFile* file, const char* section, const char* key) {
  std::string value(kValueBytes, '\0');
  file->GetString(section, key, "", value.data(), kValueBytes);
  value.resize(std::char_traits<char>::length(value.data()));
  return value;
}

}  // namespace

int32_t kxSetCustomIcon(kxCCustomIcons* icons, int32_t category, int32_t subCategory,
                        const char* iconText, int32_t sourceOffset) {
  // Categories and subcategories count from 1 here; a number outside the table returns -1 and
  // changes nothing.
  if (!icons || category < 1 || category > icons->categoryCount) return -1;
  kxCCustomIcons::Category& c = icons->categories[category - 1];
  int32_t* target = &c.icon;
  if (subCategory != kOwnIcon) {
    if (subCategory < 1 || subCategory > c.subCount) return -1;
    target = &c.subIcons[subCategory - 1];
  }
  // A result of -1 is stored without the offset, so it replaces an earlier icon with the value
  // unset subcategories start with.
  const int32_t ref = ParseMediaRef(iconText);
  *target = ref;
  // The offset is added from bit 22 upwards: reference 5 with offset 2 is stored as 5 + 2 *
  // 4194304 = 8388613, and the return value masks it back to 5. Unsigned arithmetic avoids signed
  // overflow.
  if (ref != -1)
    *target = static_cast<int32_t>(static_cast<uint32_t>(ref) +
                                   (static_cast<uint32_t>(sourceOffset) << 22));
  return ref & 0x3FFFFF;
}

void kxParseIconAssociations(kxCCustomIcons* icons, const char* value, bool bySymbol,
                             kxICustomIconServices* services, int32_t sourceOffset) {
  if (!icons || !value || !*value) return;
  std::string text(value);
  kxCTokenizer t(text.data());
  // The leading count is an upper limit: a missing token ends the loop early, and a negative count
  // reads nothing.
  const int32_t count = kxTokenInt(kxNextTokenOrNull(t));
  for (int32_t i = 0; i < count; ++i) {
    if (bySymbol) {
      const char* name = kxNextTokenOrNull(t);
      if (!name) break;  // never past the tokens
      std::string symbol(name);
      const char* icon = kxNextTokenOrNull(t);
      if (!services) continue;
      // One symbol may stand for several category pairs, and all of them get the same icon.
      for (const auto& [category, sub] : services->SymbolPairs(symbol.c_str()))
        kxSetCustomIcon(icons, category, sub, icon, sourceOffset);
      if (!icon) break;
    } else {
      const char* category = kxNextTokenOrNull(t);
      if (!category) break;
      const int32_t cat = kxTokenInt(category);
      const char* sub = kxNextTokenOrNull(t);
      const int32_t subCode = kxTokenInt(sub);
      // If the subcategory is missing, no further token is requested; its number reads as 0, which
      // kxSetCustomIcon refuses.
      const char* icon = sub ? kxNextTokenOrNull(t) : nullptr;
      kxSetCustomIcon(icons, cat, subCode, icon, sourceOffset);
      if (!icon) break;
    }
  }
}

bool kxReadCustomIcons(kxCCustomIcons* icons, ConfigFile* poiConfig,
                       kxICustomIconServices* services, uint16_t group) {
  if (!icons || !poiConfig || !services) return false;
  kxIPoiCategories* records = services->FindRecordSet(group);
  if (!records) return false;
  // Category counts are read only after this initialisation. The failing returns above leave the
  // caller's table as it was.
  records->EnsureInitialised();
  *icons = kxCCustomIcons{};
  icons->records = records;
  icons->group = group;
  const int32_t count = records->CategoryCount();
  icons->categoryCount = count > 0 ? count : 0;
  icons->categories.resize(icons->categoryCount);
  for (int32_t i = 0; i < icons->categoryCount; ++i) {
    kxCCustomIcons::Category& c = icons->categories[i];
    // The records count categories from 0, unlike the numbers in the association texts.
    const int32_t subs = records->SubCategoryCount(i);
    c.subCount = subs > 0 ? subs : 0;
    c.subIcons.assign(c.subCount, -1);
  }

  // The external file's name passes the configuration's path check: it stays
  // in the POI file's folder.
  char path[kPathBytes] = {};
  poiConfig->GetPath("CUSTOM_ICONS", "EXT_INIFILE", "cust_ico.ini", path, sizeof path);
  std::string assoc, symbols;
  int32_t offset = 0;
  ConfigFile external;
  // Once the external file opens, it alone supplies both texts; empty keys in it do not fall back
  // to the POI configuration.
  if (path[0] && external.Open(path)) {
    // Without a first entry in this section nothing is registered and the offset stays 0.
    if (!ReadValue(&external, "MULTIMEDIA_DATA", "0").empty())
      offset = services->RegisterExternalDbs(group, &external);
    assoc = ReadValue(&external, "CUSTOM_ICONS", "ASSOC");
    symbols = ReadValue(&external, "CUSTOM_ICONS", "SYM_ASSOC");
  } else {
    assoc = ReadValue(poiConfig, "CUSTOM_ICONS", "ASSOC");
    if (assoc.empty()) assoc = ReadValue(poiConfig, "LAYERS", "POI_CUSTOMICON");
    symbols = ReadValue(poiConfig, "CUSTOM_ICONS", "SYM_ASSOC");
  }
  // Numbers go first and symbols second, so a symbol entry wins where both name the same category
  // and subcategory.
  if (!assoc.empty()) kxParseIconAssociations(icons, assoc.c_str(), false, services, offset);
  if (!symbols.empty()) kxParseIconAssociations(icons, symbols.c_str(), true, services, offset);
  return true;
}
