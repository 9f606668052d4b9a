// The camera's language library as it ships beside the program
// ("Snapres.dll", the fallback of every language): the texts of the
// camera's screens, messages and settings dialog, and the settings
// dialog's template 101, whose controls the dialog replaces by its own.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

// 240 x 297 pixels; 1002, 1004 and 1005 are the label places, 1006-1008
// those of the drop-down boxes, 1 the OK button moved out of sight.
const char kSettingsTemplate[] =
    "DIALOG 160 183 \"Settings\"\n"
    "FONT 8 \"Tahoma\"\n"
    "LTEXT 1002 8 12 144 12 \"Settings\"\n"
    "LTEXT 1006 7 30 126 14 \"\"\n"
    "LTEXT 1004 8 54 144 12 \"\"\n"
    "LTEXT 1007 7 70 126 14 \"\"\n"
    "LTEXT 1005 8 92 144 12 \"\"\n"
    "LTEXT 1008 7 108 126 14 \"\"\n"
    "DEFPUSHBUTTON 1 55 160 50 14 \"OK\"\n";

const CeResource kResources[] = {
    {RT_DIALOG, 101, reinterpret_cast<const BYTE*>(kSettingsTemplate),
     sizeof kSettingsTemplate - 1},
};

const CeStringResource kTexts[] = {
    {3, u"Camera"},
    {4, u"800 x 600"},
    {5, u"1024 x 768"},
    {6, u"1280 x 1024"},
    {7, u"1600 x 1200"},
    {8, u"160 x 120"},
    {9, u"320 x 240"},
    {12, u"Time left"},
    {13, u"Time recorded"},
    {15, u"Review"},
    {16, u"Play"},
    {21, u"High"},
    {22, u"Normal"},
    {23, u"Economy"},
    {24, u"Tahoma"},
    {26, u"Size"},
    {27, u"Quality"},
    {31, u"Counter"},
    {32, u"Photo"},
    {33, u"Video camera"},
    {34, u"Camera settings"},
    {35, u"Not enough room on the card"},
    {50001, u"Keep"},
    {50002, u"Delete"},
    {50003, u"Use"},
    {50004, u"Use and close"},
    {50005, u"Send"},
    {50006, u"Send clip"},
    {50007, u"Save to item"},
    {50008, u"Discard"},
    {50009, u"Discard and exit"},
    {50010, u"The card is locked"},
    {50011, u"View"},
    {50012, u"Not enough memory"},
    {50013, u"The camera did not start"},
    {50014, u"Camera error"},
    {50016, u"Delete this photo?"},
    {50017, u"Delete this clip?"},
    {50018, u"Discard"},
    {50019, u"Discard the photo and close?"},
    {50020, u"Discard the clip and close?"},
    {50021, u"Saved"},
};

}  // namespace

CE_STRING_TABLE(kTexts);
CE_RESOURCE_TABLE(kResources);
