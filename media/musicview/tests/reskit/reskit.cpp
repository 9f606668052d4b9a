// The music views' language library for the tests: dialog template 103
// and the texts the windows load, in plain English.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

const char kTemplate[] = "DIALOG 100 60 \"\"\n";

const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

const CeStringResource kStrings[] = {
    {108, u"Delete this playlist?"},
    {116, u"New playlist"},
    {136, u"Song information"},
    {137, u"Mark songs"},
    {138, u"Delete song"},
    {139, u"Delete all"},
    {140, u"Delete marked"},
    {142, u"Done marking"},
    {143, u"Options"},
    {144, u"Delete this read-only song?"},
    {145, u"Delete this song?"},
    {146, u"The song cannot be deleted."},
    {147, u"Delete"},
    {148, u"Error"},
    {149, u"Delete all songs?"},
    {150, u"marked"},
    {151, u"Delete the marked songs?"},
    {160, u"Show on map"},
    {163, u"OK"},
    {164, u"Recordings"},
    {165, u"Remove every song from the list?"},
    {174, u"The playlist cannot be made."},
    {175, u"A playlist of that name exists."},
    {176, u"Add to playlist"},
    {177, u"Information"},
    {179, u"Shuffle on"},
    {180, u"Home"},
    {181, u"Navigation"},
    {182, u"Remove song"},
    {183, u"Edit playlist"},
    {184, u"Clear playlist"},
    {185, u"New playlist..."},
    {194, u"That name is reserved."},
    {195, u"New playlist"},
    {200, u"Music"},
    {240, u"Songs"},
    {243, u"Options"},
    {244, u"/"},
    {249, u"Please type a name."},
    {251, u"Duration"},
    {252, u"Size"},
    {253, u"Genre"},
    {254, u"Format"},
    {255, u"Channels"},
    {256, u"Track"},
    {272, u"Shuffle off"},
    {292, u"(not known)"},
    {294, u"By distance"},
    {295, u"By name"},
    {296, u"By date"},
    {301, u"Artists"},
    {302, u"Albums"},
    {303, u"Genres"},
    {304, u"Playlists"},
    {323, u"Albums"},
    {326, u"Delete playlist"},
    {336, u"Artists"},
    {337, u"Genres"},
    {338, u"Songs"},
    {500, u"Playlists"},
    {501, u"Now playing"},
    {502, u"Favourites"},
    {328, u"The recording is not there."},
    {329, u"The recording cannot be renamed."},
    {509, u"The card is write-protected."},
    {515, u"Please insert a memory card"},
    {517, u"Add to"},
    {519, u"Add all"},
    {521, u"All songs"},
    {522, u"Add songs"},
    {523, u"Albums"},
    {524, u"Artists"},
    {525, u"Genres"},
    {527, u"Music"},
    {528, u"Stop the music that plays?"},
    {529, u"%s is in use."},
    {533, u"Remove"},
    {534, u"Remove this song from the list?"},
    {540, u"Not every song could be added."},
};

}  // namespace

CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
