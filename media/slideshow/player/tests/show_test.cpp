#include "slidetest.h"
