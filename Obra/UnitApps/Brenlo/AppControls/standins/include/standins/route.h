// The route object now lives with the routes; its callers' include.
#pragma once

#include "routes/route.h"
