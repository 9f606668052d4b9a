// The record tags of the layout loader's two containers: the group (28)
// and the notebook (36) in the UI layer's own tables. A program whose
// layout tables number them otherwise sets its tags before it loads a
// screen. UI thread only.
#pragma once

#include <cstdint>

struct LayoutContainerTags {
  uint32_t group;
  uint32_t notebook;
};

void SetLayoutContainerTags(uint32_t group, uint32_t notebook);
LayoutContainerTags GetLayoutContainerTags();
