// The image writers moved to platform/testimages (testimages/writers.h);
// this name stays for the tests that still find them through this folder.
#pragma once

#include "../../testimages/include/testimages/writers.h"
