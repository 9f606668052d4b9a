// The tests' language library for the audiobook view: template 103 and
// the texts the screens load, two of them formats. Built twice: the second
// build ("TalebookTexts2.dll") words the titles, lists and buttons
// otherwise, for the language change.
#include "ce/module.h"
#include "ce/resources.h"

namespace {

#ifdef TALEBOOK_SECOND_LANGUAGE
// The empty u literal turns the plain literal after it into a char16_t one by concatenation, so
// both arguments have to be string literals, not variables. The wording that is not chosen is
// dropped by the preprocessor.
#define TB_TEXT(first, second) u"" second
#else
#define TB_TEXT(first, second) u"" first
#endif

const char kTemplate[] = "DIALOG 100 60 \"\"\n";

// The length leaves out the terminating zero that sizeof counts. This holds only while kTemplate
// is an array; for a pointer, sizeof would give the pointer's own size.
const CeResource kResources[] = {
    {RT_DIALOG, 103, reinterpret_cast<const BYTE*>(kTemplate), sizeof kTemplate - 1},
};

// Both builds carry the same ids, so a screen can ask either library for the same number. An entry
// without TB_TEXT reads alike in both. The placeholders have to agree between the two wordings:
// 219 takes one %d in each.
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
    {188, TB_TEXT("Audiobooks", "Livres audio")},
    {189, TB_TEXT("Albums", "Recueils")},
    {190, TB_TEXT("Genres", "Sortes")},
    {191, TB_TEXT("Authors", "Auteurs")},
    {192, TB_TEXT("All books", "Tous les livres")},
    {197, TB_TEXT("Where do you want to start?", "Reprendre ou?")},
    {198, TB_TEXT("Bookmark", "Signet")},
    {199, TB_TEXT("Resume", "Reprendre")},
    {204, u"Bookmarks"},
    {205, u"New bookmark"},
    {207, u"Information"},
    {208, u"Bookmarks"},
    {209, u"Close"},
    {210, u"Show map"},
    {213, TB_TEXT("Delete all", "Tout effacer")},
    {219, TB_TEXT("Section %d", "Chapitre %d")},
    {243, u"Options"},
    {246, TB_TEXT("Bookmarks", "Signets")},
    {286, TB_TEXT("Narrator", "Lecteur")},
    {287, TB_TEXT("Duration", "Duree")},
    {288, TB_TEXT("Size", "Taille")},
    {289, TB_TEXT("Publisher", "Editeur")},
    {290, TB_TEXT("Rights", "Droits")},
    {291, TB_TEXT("Book information", "Le livre")},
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
    {50010, TB_TEXT("Sections", "Chapitres")},
};

}  // namespace

CE_RESOURCE_TABLE(kResources);
CE_STRING_TABLE(kStrings);
