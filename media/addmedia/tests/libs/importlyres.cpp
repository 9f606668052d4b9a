// A language library for the add-media tests: dialog template 103 and the
// texts the library's screens load by id.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

const char kTemplate[] = "DIALOG 100 60 \"\"\n";

const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

const CeStringResource kStrings[] = {
    {102, u"Photos and videos"},
    {109, u"Pick a photo"},
    {111, u"By name"},
    {112, u"By date"},
    {113, u"By distance"},
    {148, u"Note"},
    {154, u"Recording"},
    {155, u"Save recording"},
    {156, u"Voice recorder"},
    {158, u"Save"},
    {159, u"Show item"},
    {160, u"Show place"},
    {161, u"Recording name"},
    {163, u"OK"},
    {164, u"Recording"},
    {234, u"A recording of this name exists"},
    {238, u"Existing media"},
    {241, u"The recording did not start"},
    {243, u"Options"},
    {245, u"Ready"},
    {249, u"Please enter a name"},
    {250, u"Name:"},
    {274, u"Add media"},
    {275, u"New media"},
    {276, u"Voice recordings"},
    {277, u"Take photo"},
    {278, u"Record video"},
    {279, u"Record voice"},
    {280, u"Attach photo"},
    {281, u"Attach and add more"},
    {282, u"Back"},
    {294, u"By distance"},
    {295, u"By name"},
    {296, u"By date"},
    {308, u"Recorder settings"},
    {309, u"Record limit"},
    {310, u"One minute"},
    {311, u"Free space"},
    {313, u"Attach recording"},
    {508, u"No memory card"},
    {509, u"The card is read-only"},
    {510, u"Not enough room for a recording"},
    {515, u"Please insert a memory card"},
    {527, u"Music"},
    {528, u"Stop the music?"},
    {530, u"This name is taken"},
    {531, u"Attach video"},
    {534, u"The new file is not on the card"},
    {535, u"The new file could not be added to the media library"},
};

}  // namespace

CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
