// A layout tag whose builder the shell's GUI engine replaces while it runs
// and gives back at its shutdown. UI thread only.
#pragma once

#include <cstdint>

#include "ui/layoutloader.h"

class LayoutTagOverride {
 public:
  explicit LayoutTagOverride(uint32_t tag) : tag_(tag) {}
  void Install(LayoutBuilder builder) {
    if (!saved_) {
      for (const LayoutTagInfo& t : LayoutLoader::TagTable())
        if (t.tag == tag_) previous_ = t.builder;
      saved_ = true;
    }
    LayoutLoader::SetBuilder(tag_, builder);
  }
  void Restore() {
    if (!saved_) return;
    LayoutLoader::SetBuilder(tag_, previous_);
    saved_ = false;
  }
  // The builder the tag had before (null when none or not installed).
  LayoutBuilder Previous() const { return previous_; }

 private:
  uint32_t tag_;
  LayoutBuilder previous_ = nullptr;
  bool saved_ = false;
};
