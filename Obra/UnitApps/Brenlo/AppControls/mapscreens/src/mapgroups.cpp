// Grouping presentations under the map lists' headings.
#include "mapscreens/mapgroups.h"

#include <algorithm>

namespace {

const char16_t kImageMaps[] = u"IMAGE MAPS";

MapGroup NewGroup(std::u16string title, int32_t category, uint32_t flags = 0) {
  MapGroup g;
  g.title = std::move(title);
  g.category = category;
  g.flags = flags;
  return g;
}

}  // namespace

std::u16string MapCategoryTitle(int32_t category) {
  switch (category) {
    case kMapTypeBase: return u"BACKGROUND MAPS";
    case kMapTypeDetail: return u"DETAIL MAPS";
    case kMapTypePoi: return u"POI MAPS";
    case kMapTypeMarine: return u"MARINE MAPS";
    case kMapTypeImage: return kImageMaps;
    default: return u"Unknown type";
  }
}

MapGroupList GroupMapsByCategory(MapPresentationList list) {
  MapGroupList result;
  std::vector<MapPresentationEntry>& all = list.Entries();
  std::sort(all.begin(), all.end(), MapPresentationList::LessByRank);

  // Categories other than image maps, each one group.
  int32_t current = 0;
  MapGroup group;
  size_t k = 0;
  for (; k < all.size(); ++k) {
    const int32_t t = all[k].presentation ? all[k].presentation->GetType() : 0;
    if (t == current) {
      group.entries.Entries().push_back(all[k]);
      continue;
    }
    if (t == kMapTypeImage) break;
    if (current != 0) result.Append(group);
    group = NewGroup(MapCategoryTitle(t), t);
    current = t;
    group.entries.Entries().push_back(all[k]);
  }
  if (group.entries.Count() > 0) result.Append(group);

  // Image maps: those without a provider sort first and go last, under
  // their own heading; the others one group per provider, case aside.
  std::sort(all.begin() + static_cast<std::ptrdiff_t>(k), all.end(),
            MapPresentationList::LessByProvider);
  MapGroup unnamed = NewGroup(kImageMaps, kMapTypeImage, kMapGroupMultiSelect);
  auto provider = [&](size_t i) {
    return all[i].presentation ? all[i].presentation->GetProvider() : std::u16string();
  };
  for (; k < all.size() && provider(k).empty(); ++k) unnamed.entries.Entries().push_back(all[k]);
  std::u16string currentProvider = u"*Initial Value For Provider*";
  MapGroup byProvider;
  for (; k < all.size(); ++k) {
    const std::u16string p = provider(k);
    if (!SameTextNoCase(p, currentProvider)) {
      if (byProvider.entries.Count() > 0) result.Append(byProvider);
      byProvider = NewGroup(p, kMapTypeImage);
      currentProvider = p;
    }
    byProvider.entries.Entries().push_back(all[k]);
  }
  if (byProvider.entries.Count() > 0) result.Append(byProvider);
  if (unnamed.entries.Count() > 0) result.Append(unnamed);

  for (uint32_t i = 0; i < result.Count(); ++i) {
    MapGroup g = result.GroupAt(i);  // shares the entries it sorts
    std::vector<MapPresentationEntry>& e = g.entries.Entries();
    std::sort(e.begin(), e.end(), MapPresentationList::LessByDisplayName);
  }
  return result;
}
