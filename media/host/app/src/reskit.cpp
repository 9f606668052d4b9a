// The media application's language library: the kit dialogs' template
// and the texts of the host and of the libraries it loads (the add-media
// menu and its pick lists among them).
#include "ce/module.h"
#include "ce/resources.h"

namespace {

// Holds constant data only: one dialog template and a table of numbered texts, which the two macro
// lines at the end publish for the module. Nothing here picks a language. The host changes the
// language by loading another module of this kind, such as reskit5.dll for language 5, so the same
// ids have to find their texts in each of them.
const char kTemplate[] = "DIALOG 240 296 \"\"\n";

// The size comes from the array itself: sizeof counts 19 bytes, and taking off the closing null
// leaves the 18 of the text. Were kTemplate a pointer, sizeof would give the pointer's size
// instead.
const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

// The ids rise without repeats but with gaps. Equal texts keep separate ids, as "Off" does under
// 401 and 404, so changing one leaves the other as it was.
const CeStringResource kStrings[] = {
    {102, u"Photos and videos"},
    {109, u"Pick a photo"},
    {111, u"By name"},
    {112, u"By date"},
    {113, u"By distance"},
    {148, u"Media"},
    {154, u"Recording"},
    {155, u"Save recording"},
    {156, u"Voice recorder"},
    {158, u"Save"},
    {159, u"Show item"},
    {160, u"Show place"},
    {161, u"Recording name"},
    {163, u"OK"},
    {164, u"Recording"},
    {200, u"Music"},
    {201, u"Audiobooks"},
    {202, u"Recordings"},
    {203, u"Music Settings"},
    // The music menu's subtitle and the add-media menu's heading over the
    // files already on the card.
    {234, u"A recording of this name exists"},
    {238, u"Choose from the card"},
    {239, u"Music"},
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
    {508, u"No memory card"},
    {509, u"The memory card is locked."},
    {510, u"The memory card is full."},
    {515, u"Please insert a memory card"},
    {527, u"Music"},
    {528, u"Stop the music?"},
    {530, u"This name is taken"},
    {531, u"Attach video"},
    {532, u"All"},
    {534, u"The new file is not on the card"},
    {535, u"The new file could not be added to the media library"},
};

}  // namespace

// Both tables are local to this source, so they leave it only through these two lines.
CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
