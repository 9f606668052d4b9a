// The shell's texts: the library table, each language's own block through
// the kit's lookup, the built-in English table and libraries kept loaded.
#include "shell/shelltexts.h"

#include <gtest/gtest.h>

#include <ce/utf.h>
#include <peg/pegstring.h>

#include <string>

namespace {

std::string U8(const char16_t* t) { return t ? ce::to_utf8(t) : "(null)"; }

TEST(LocaleLibraryName, EveryIdItsOwnEntryAndNoneOutside) {
  const char* files[] = {"Eng", "Fra", "Spn", "Grm", "Dut", "Fin",
                         "Itl", "Prt", "Dan", "Swd", "Nrw", "Gre"};
  for (int32_t id = 0; id < 12; ++id)
    EXPECT_EQ(U8(LocaleLibraryName(id)), std::string("Decklang") + files[id] + ".dll");
  EXPECT_EQ(LocaleLibraryName(12), nullptr);
  EXPECT_EQ(LocaleLibraryName(-1), nullptr);
}

TEST(ShellTextLoader, EachLanguageReachesTheKitInItsOwnWords) {
  PegClearStringTables();
  ShellTextLoader loader;
  loader.RegisterWithKit();
  const struct {
    int32_t language;
    const char* about;      // 1000
    const char* connected;  // 1009
  } cases[] = {
      {0, "About", "Connected to\rBrimstead\r\r\r"},
      {1, "\xC3\x80 propos", "Connect\xC3\xA9 \xC3\xA0\rBrimstead\r\r\r"},
      {2, "Acerca de", "Conectado a\rBrimstead\r\r\r"},
      {3, "Info", "Verbunden mit\rBrimstead\r\r\r"},
      {7, "Acerca de", "Ligado a\rBrimstead\r\r\r"},
      {10, "Om", "Koblet til\rBrimstead\r\r\r"},
      {11, "About", "Connected to\rBrimstead\r\r\r"},  // Greek: no library, built-in English
      {12, "About", "Connected to\rBrimstead\r\r\r"},
      {-1, "About", "Connected to\rBrimstead\r\r\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(loader.Load(c.language), 1);
    EXPECT_EQ(U8(PegLookupString(1000)), c.about);
    EXPECT_EQ(U8(PegLookupString(1009)), c.connected);
    EXPECT_EQ(loader.Library() != nullptr, c.language >= 0 && c.language <= 10);
  }
  EXPECT_EQ(U8(loader.Text(1095)), "Zoom +");
  EXPECT_EQ(U8(loader.Text(1096)), "");
  EXPECT_EQ(U8(loader.Text(999)), "");
}

TEST(ShellTextLoader, TextsHandedOutStayValidAcrossLanguageChanges) {
  // The kit may still hold a text of the previous language while the next
  // one loads: no library is freed under it.
  ShellTextLoader loader;
  loader.Load(1);
  const char16_t* french = loader.Text(1024);
  loader.Load(3);
  loader.Load(0);
  loader.Load(1);
  loader.Load(3);
  EXPECT_EQ(U8(french),
            "Transfert de fichiers en cours. Ne d\xC3\xA9"
            "connectez pas l'appareil.");
  EXPECT_EQ(loader.LoadedLibraries(), 3u) << "one per language, reused";
}

}  // namespace
