// The library-backed converters, made by PegMakeImageConverter.
#pragma once

#include <memory>

#include "peg/pegimage.h"

std::unique_ptr<PegImageConverter> PegMakeGifConverter();
std::unique_ptr<PegImageConverter> PegMakeJpegConverter();
std::unique_ptr<PegImageConverter> PegMakePngConverter();
