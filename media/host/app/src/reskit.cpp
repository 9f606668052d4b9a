// The media application's language library: the kit dialogs' template
// and the host's texts.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

const char kTemplate[] = "DIALOG 240 296 \"\"\n";

const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

const CeStringResource kStrings[] = {
    {148, u"Media"},
    {163, u"OK"},
    {200, u"Music"},
    {201, u"Audiobooks"},
    {202, u"Recordings"},
    {203, u"Music Settings"},
    {238, u"Choose what to play"},
    {239, u"Music"},
    {314, u"Camera"},
    {315, u"Video"},
    {316, u"Voice Recorder"},
    {317, u"Photos & Videos"},
    {318, u"Music"},
    {324, u"Capture"},
    {325, u"Play"},
    {328, u"The file cannot be found."},
    {400, u"Shuffle"},
    {401, u"Off"},
    {402, u"On"},
    {403, u"Repeat"},
    {404, u"Off"},
    {405, u"One"},
    {406, u"Equalizer"},
    {407, u"Normal"},
    {408, u"Rock"},
    {409, u"Pop"},
    {410, u"Jazz"},
    {411, u"Classical"},
    {509, u"The memory card is locked."},
    {510, u"The memory card is full."},
    {515, u"Please insert a memory card"},
    {527, u"Music"},
    {528, u"Stop the music?"},
    {532, u"All"},
};

}  // namespace

CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
