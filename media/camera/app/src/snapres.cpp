// The camera's English language library "Snapres.dll", installed beside
// the program that loads the camera; other languages are "Snapres<n>.dll".
#include <ce/module.h>

namespace {
const CeStringResource kTexts[] = {
    {3, u"Camera"},
    {15, u"Review"},
    {16, u"Play"},
    {33, u"Video camera"},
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
