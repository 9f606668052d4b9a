// The tests' language library for the audiobook view: template 103 and
// the texts the screens load, two of them formats.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

const char kTemplate[] = "DIALOG 100 60 \"\"\n";

const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

const CeStringResource kStrings[] = {
    {137, u"Mark"},
    {138, u"Delete"},
    {139, u"Delete all"},
    {140, u"Delete marked"},
    {142, u"Cancel marking"},
    {143, u"Options"},
    {144, u"The book is read-only. Delete it?"},
    {145, u"Delete the book?"},
    {146, u"The file cannot be deleted"},
    {147, u"Delete"},
    {148, u"Error"},
    {149, u"Delete all books?"},
    {150, u"marked"},
    {151, u"Delete the marked books?"},
    {163, u"OK"},
    {188, u"Audiobooks"},
    {189, u"Albums"},
    {190, u"Genres"},
    {191, u"Authors"},
    {192, u"All books"},
    {197, u"Where do you want to start?"},
    {198, u"Bookmark"},
    {199, u"Resume"},
    {204, u"Bookmarks"},
    {205, u"New bookmark"},
    {207, u"Information"},
    {208, u"Bookmarks"},
    {209, u"Close"},
    {210, u"Show map"},
    {213, u"Delete all"},
    {219, u"Section %d"},
    {243, u"Options"},
    {246, u"Bookmarks"},
    {286, u"Narrator"},
    {287, u"Duration"},
    {288, u"Size"},
    {289, u"Publisher"},
    {290, u"Rights"},
    {291, u"Book information"},
    {292, u"Unknown"},
    {337, u"00:00"},
    {338, u"00:00"},
    {501, u"Now playing"},
    {509, u"The card is read-only"},
    {515, u"Please insert a memory card"},
    {526, u"Audiobooks"},
    {527, u"Audiobooks"},
    {528, u"Stop the book that plays?"},
    {529, u"%s is playing"},
    {50010, u"Sections"},
};

}  // namespace

CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
