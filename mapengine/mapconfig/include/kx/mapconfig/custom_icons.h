// Custom POI icons of a map's place group: per category and sub-category an
// icon reference ("source:icon", see ParseMediaRef), from the map's POI
// configuration file or from the external icon file it names.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class ConfigFile;

// The categories of a place group's record set.
class kxIPoiCategories {
 public:
  virtual ~kxIPoiCategories() = default;
  virtual void EnsureInitialised() = 0;
  virtual int32_t CategoryCount() const = 0;
  virtual int32_t SubCategoryCount(int32_t category) const = 0;
};

// What the reader needs of the place search: the groups' record sets, the
// (category, sub-category) codes of a symbol name and the registration of an
// icon file's multimedia data.
class kxICustomIconServices {
 public:
  virtual ~kxICustomIconServices() = default;
  // Null when the group has none.
  virtual kxIPoiCategories* FindRecordSet(uint16_t group) = 0;
  virtual std::vector<std::pair<int32_t, int32_t>> SymbolPairs(const char* symbolName) = 0;
  // The base source number of the file's registered multimedia data.
  virtual int32_t RegisterExternalDbs(uint16_t group, ConfigFile* file) = 0;
};

struct kxCCustomIcons {
  struct Category {
    int32_t icon = -1;
    int32_t subCount = 0;
    std::vector<int32_t> subIcons;
  };
  kxIPoiCategories* records = nullptr;  // borrowed
  uint16_t group = 0;
  int32_t categoryCount = 0;
  std::vector<Category> categories;
};

bool kxReadCustomIcons(kxCCustomIcons* icons, ConfigFile* poiConfig,
                       kxICustomIconServices* services, uint16_t group);
void kxParseIconAssociations(kxCCustomIcons* icons, const char* value, bool bySymbol,
                             kxICustomIconServices* services, int32_t sourceOffset);
// The new reference's icon number (22 bits); -1 when the category or
// sub-category does not exist. Sub-category 255 sets the category's icon.
int32_t kxSetCustomIcon(kxCCustomIcons* icons, int32_t category, int32_t subCategory,
                        const char* iconText, int32_t sourceOffset);
