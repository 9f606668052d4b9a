// A language library for the add-media tests: dialog template 103 and the
// texts the library's screens load by id; built a second time with every
// text in another wording, for the language change.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

#ifdef IMPORTLY_SECOND_LANGUAGE
#define AM_TEXT(text) u"Le " text
#else
#define AM_TEXT(text) text
#endif

const char kTemplate[] = "DIALOG 100 60 \"\"\n";

const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

const CeStringResource kStrings[] = {
    {102, AM_TEXT(u"Photos and videos")},
    {109, AM_TEXT(u"Pick a photo")},
    {111, AM_TEXT(u"By name")},
    {112, AM_TEXT(u"By date")},
    {113, AM_TEXT(u"By distance")},
    {148, AM_TEXT(u"Note")},
    {154, AM_TEXT(u"Recording")},
    {155, AM_TEXT(u"Save recording")},
    {156, AM_TEXT(u"Voice recorder")},
    {158, AM_TEXT(u"Save")},
    {159, AM_TEXT(u"Show item")},
    {160, AM_TEXT(u"Show place")},
    {161, AM_TEXT(u"Recording name")},
    {163, AM_TEXT(u"OK")},
    {164, AM_TEXT(u"Recording")},
    {234, AM_TEXT(u"A recording of this name exists")},
    {238, AM_TEXT(u"Existing media")},
    {241, AM_TEXT(u"The recording did not start")},
    {243, AM_TEXT(u"Options")},
    {245, AM_TEXT(u"Ready")},
    {249, AM_TEXT(u"Please enter a name")},
    {250, AM_TEXT(u"Name:")},
    {274, AM_TEXT(u"Add media")},
    {275, AM_TEXT(u"New media")},
    {276, AM_TEXT(u"Voice recordings")},
    {277, AM_TEXT(u"Take photo")},
    {278, AM_TEXT(u"Record video")},
    {279, AM_TEXT(u"Record voice")},
    {280, AM_TEXT(u"Attach photo")},
    {281, AM_TEXT(u"Attach and add more")},
    {282, AM_TEXT(u"Back")},
    {294, AM_TEXT(u"By distance")},
    {295, AM_TEXT(u"By name")},
    {296, AM_TEXT(u"By date")},
    {308, AM_TEXT(u"Recorder settings")},
    {309, AM_TEXT(u"Record limit")},
    {310, AM_TEXT(u"One minute")},
    {311, AM_TEXT(u"Free space")},
    {313, AM_TEXT(u"Attach recording")},
    {508, AM_TEXT(u"No memory card")},
    {509, AM_TEXT(u"The card is read-only")},
    {510, AM_TEXT(u"Not enough room for a recording")},
    {515, AM_TEXT(u"Please insert a memory card")},
    {527, AM_TEXT(u"Music")},
    {528, AM_TEXT(u"Stop the music?")},
    {530, AM_TEXT(u"This name is taken")},
    {531, AM_TEXT(u"Attach video")},
    {536, AM_TEXT(u"The new file is not on the card")},
    {537, AM_TEXT(u"The new file could not be added to the media library")},
};

}  // namespace

CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
