// A translation whose formats do not fit the wizard's arguments: one asks
// for a number where a text comes, one for more texts than are given, one
// writes through %n.
#include <ce/module.h>

#include "upliftids.h"

namespace {
const CeStringResource kTexts[] = {
    {kTextTargetModel, u"Opdatering til %d"},
    {kTextAttachedModel, u"Tilsluttet: %s %s"},
    {kTextPlugIn, u"Tilslut %s%n"},
    {kTextNote, u"Hold enheden tilsluttet."},
};
}  // namespace

CE_STRING_TABLE(kTexts);
