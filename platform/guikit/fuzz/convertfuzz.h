// The check every converter fuzz target runs: a refusal leaves an error and
// no bitmap; whatever converts has sides within the limit and renders in
// every depth at its own size.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "peg/pegimage.h"

inline int FuzzOneConversion(PegImageFormat format, const uint8_t* data, size_t size) {
  auto conv = PegMakeImageConverter(format);
  if (!conv->Convert(data, size)) {
    if (conv->Frame() || conv->Error().empty()) std::abort();
    return 0;
  }
  if (conv->Width() <= 0 || conv->Height() <= 0 || conv->Width() > kPegImageMaxSide ||
      conv->Height() > kPegImageMaxSide)
    std::abort();
  conv->UseImageTransparency();
  for (int depth : {8, 16, 24}) {
    conv->SetOutputDepth(depth);
    if (!conv->Render(depth == 8)) std::abort();
    const PegBitmap* b = conv->Frame();
    if (b->width != conv->Width() || b->height != conv->Height() || b->bpp != depth) std::abort();
  }
  return 0;
}
