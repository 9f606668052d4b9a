// A language resource library for the kit's tests: the plain dialog
// template 103 the kit dialogs run from, and strings 163 and 515.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

const char kTemplate[] = "DIALOG 100 60 \"\"\n";

const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

const CeStringResource kStrings[] = {
    {163, u"OK"},
    {515, u"Please insert a memory card"},
};

}  // namespace

CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
