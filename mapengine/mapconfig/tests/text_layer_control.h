// Layer control lists that keep their entries as written: what the readers
// hand to the layer control, without parsing it. The entry "refuse" is
// refused, as the layer control refuses an entry whose layers are not the
// map's.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kx/mapconfig/engineservices.h"

class TextLayerControl : public kxCLayerControlArray {
 public:
  struct List : kxCLayerControlList {
    bool Add(const char* entry, bool isExtended, uint16_t) override {
      if (entries.size() >= capacity || std::strcmp(entry, "refuse") == 0) return false;
      entries.emplace_back(entry);
      extended = isExtended;
      return true;
    }
    uint16_t Count() const override { return static_cast<uint16_t>(entries.size()); }
    const kxMapInfo_t* info = nullptr;
    uint16_t capacity = 0;
    bool screenCentre = false, extended = false;
    std::vector<std::string> entries;
  };
  kxCLayerControlList* CreateList(const kxMapInfo_t* info, uint16_t, uint16_t capacity,
                                  bool screenCentre) override {
    auto* list = new List();
    list->info = info;
    list->capacity = capacity;
    list->screenCentre = screenCentre;
    return list;
  }
  List* At(size_t i) const { return static_cast<List*>(lists.at(i)); }
};
