// What the settings pages built from a layout share: their texts by id,
// the factory's maker and the layout step.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "navcommon/navtexts.h"
#include "ui/basecontrol.h"
#include "ui/layoutloader.h"

namespace settingspages {

inline std::vector<std::u16string> Texts(std::initializer_list<WORD> ids) {
  std::vector<std::u16string> out;
  for (WORD id : ids) out.emplace_back(NavText(id));
  return out;
}

template <typename Page>
MadeControl Make(const ControlArgs& a) {
  return {new Page(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

inline bool LoadLayout(CBaseControl* page, const LayoutNode* node) {
  if (node == nullptr) return false;
  LayoutLoader loader(page);
  return loader.Load(node, page->ObjectMap());
}

}  // namespace settingspages
