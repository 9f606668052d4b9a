// The music views' language library for the tests: dialog template 103
// and the texts the windows load, in plain English; the second build
// marks every text, for the language-change tests.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

#ifdef MUSIC_SECOND_LANGUAGE
#define T u"~ "
#else
#define T u""
#endif

const char kTemplate[] = "DIALOG 100 60 \"\"\n";

const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

const CeStringResource kStrings[] = {
    {108, T u"Delete this playlist?"},
    {116, T u"New playlist"},
    {136, T u"Song information"},
    {137, T u"Mark songs"},
    {138, T u"Delete song"},
    {139, T u"Delete all"},
    {140, T u"Delete marked"},
    {142, T u"Done marking"},
    {143, T u"Options"},
    {144, T u"Delete this read-only song?"},
    {145, T u"Delete this song?"},
    {146, T u"The song cannot be deleted."},
    {147, T u"Delete"},
    {148, T u"Error"},
    {149, T u"Delete all songs?"},
    {150, T u"marked"},
    {151, T u"Delete the marked songs?"},
    {160, T u"Show on map"},
    {163, T u"OK"},
    {164, T u"Recordings"},
    {165, T u"Remove every song from the list?"},
    {174, T u"The playlist cannot be made."},
    {175, T u"A playlist of that name exists."},
    {176, T u"Add to playlist"},
    {177, T u"Information"},
    {179, T u"Shuffle on"},
    {180, T u"Home"},
    {181, T u"Navigation"},
    {182, T u"Remove song"},
    {183, T u"Edit playlist"},
    {184, T u"Clear playlist"},
    {185, T u"New playlist..."},
    {186, T u"Added to"},
    {194, T u"That name is reserved."},
    {195, T u"New playlist"},
    {200, T u"Music"},
    {240, T u"Songs"},
    {243, T u"Options"},
    {244, T u"/"},
    {249, T u"Please type a name."},
    {251, T u"Duration"},
    {252, T u"Size"},
    {253, T u"Genre"},
    {254, T u"Format"},
    {255, T u"Channels"},
    {256, T u"Track"},
    {272, T u"Shuffle off"},
    {292, T u"(not known)"},
    {294, T u"By distance"},
    {295, T u"By name"},
    {296, T u"By date"},
    {301, T u"Artists"},
    {302, T u"Albums"},
    {303, T u"Genres"},
    {304, T u"Playlists"},
    {323, T u"Albums"},
    {326, T u"Delete playlist"},
    {336, T u"Artists"},
    {337, T u"Genres"},
    {338, T u"Songs"},
    {500, T u"Playlists"},
    {501, T u"Now playing"},
    {502, T u"Favourites"},
    {305, T u"Recorded at"},
    {307, T u"Details"},
    {328, T u"The recording is not there."},
    {329, T u"The recording cannot be renamed."},
    {331, T u"East"},
    {332, T u"West"},
    {333, T u"South"},
    {334, T u"North"},
    {509, T u"The card is write-protected."},
    {515, T u"Please insert a memory card"},
    {517, T u"Add to"},
    {519, T u"Add all"},
    {521, T u"All songs"},
    {522, T u"Add songs"},
    {523, T u"Albums"},
    {524, T u"Artists"},
    {525, T u"Genres"},
    {527, T u"Music"},
    {528, T u"Stop the music that plays?"},
    {529, T u"%s is in use."},
    {533, T u"Remove"},
    {534, T u"Remove this song from the list?"},
    {540, T u"Not every song could be added."},
};

}  // namespace

CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
