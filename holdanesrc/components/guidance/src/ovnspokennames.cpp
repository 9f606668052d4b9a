// Spoken road names: the names along the route are handed to text-to-speech
// once per route, as phoneme transcriptions or prepared plain text
// (shortened when the map cut them off, abbreviations of the voice's
// language expanded, slashes read as pauses), then the destination texts.
// Every step works in 256-byte buffers and never writes past them.
#include <cctype>
#include <cstring>

#include "abbrev/ovnabbreviations.h"
#include "guidance/ovnguidancecomponent.h"
#include "guidance/ovnspokennames.h"

namespace {

// Both members point at string literals, which live as long as the program, so a built table can
// keep the bare pointers. Keys such as "DR " include the blank after the word and their expansions
// end in one too, so the swap keeps the gap to the next word. A placeholder name such as "Unnamed"
// expands to a single blank.
struct Pair {
  const char* abbreviation;
  const char* expansion;
};

// Tables in table order: entries beginning with another character than a
// letter first, then by the upper-case first letter.
const Pair kEnglish[] = {{"& ", "And "},
                         {"ARPT ", "Airport "},
                         {"CEN ", "Centre "},
                         {"DR ", "Doctor "},
                         {"E ", "East "},
                         {"HOSP ", "Hospital "},
                         {"IND ", "Industrial "},
                         {"INFO ", "Information "},
                         {"INT'L ", "International "},
                         {"IOM ", "Isle of Man "},
                         {"IOW ", "Isle of Wight "},
                         {"N ", "North "},
                         {"NAT'L ", "National "},
                         {"NO ", "Number "},
                         {"REG ", "Regional "},
                         {"S ", "South "},
                         {"SCH ", "School "},
                         {"ST ", "Saint "},
                         {"STN ", "Station "},
                         {"SVC ", "Service "},
                         {"Unnamed", " "},
                         {"UNIV ", "University "},
                         {"W ", "West "}};

// Seven keys here begin with a blank or an ampersand, so the A entries start at index 7. The keys
// with a slash, such as " S/", can match only while the text still has its slashes, which is why
// ovnPrepareSpokenName expands before it turns slashes into pauses.
const Pair kFrench[] = {{"& ", "Et "},
                        {" S/", " Sur "},
                        {" s/", " Sur "},
                        {" S/S ", " Sous "},
                        {" S/s ", " Sous "},
                        {" s/S ", " Sous "},
                        {" s/s ", " Sous "},
                        {"A.F.N ", "Afrique Française du Nord "},
                        {"AERODR ", "Aérodrome "},
                        {"AEROP ", "Aéroport "},
                        {"ANC ", "Ancien "},
                        {"CCIAL ", "Commercial "},
                        {"CCIAL ", "Commercial "},
                        {"CHAT ", "Chateau "},
                        {"COMM ", "Communal "},
                        {"CTRE ", "Centre "},
                        {"D.B ", "Division blindée "},
                        {"D.F.L ", "Division Française libre "},
                        {"DEPART ", "Départementale "},
                        {"DOM ", "Domaine "},
                        {"DR ", "Docteur "},
                        {"ECH ", "Echangeur "},
                        {"LT ", "Lieutenant "},
                        {"MAL ", "Maréchal "},
                        {"N.-D ", "Notre-Dame "},
                        {"NAT ", "National "},
                        {"O.N.U ", "Organisation des Nations-Unies "},
                        {"PROF ", "Professeur "},
                        {"PTE ", "Porte "},
                        {"Pte ", "Porte "},
                        {"R.A ", "Régiment d'artillerie "},
                        {"R.I ", "Régiment d'infantrie "},
                        {"R.T.M ", "Régiment des tirailleurs marocains "},
                        {"REG ", "Régionale "},
                        {"SC ", "Sciences "},
                        {"St ", "Saint "},
                        {"ST ", "Saint"},
                        {"Sans nom", " "},
                        {"STE ", "Sainte "},
                        {"SUP ", "Supérieur "},
                        {"UNIV ", "Université "},
                        {"Z.A ", "Zone d'Activités "},
                        {"Z.A.C ", "Zone d'Aménagement Concerté "},
                        {"Z.I ", "Zone Industrielle "}};

// A mixed-case key is filed by its upper-cased first letter: "Ohne Namen" stands among the O
// entries. A new key must go into its letter's group, because Build takes the groups from the
// order given here and does not sort.
const Pair kGerman[] = {{"ARCHAOL ", "Archäologisch "},
                        {"AS ", "Anschlussstelle "},
                        {"CHIN ", "Chinesisch"},
                        {"CHIR ", "Chirugische "},
                        {"DR ", "Doktor "},
                        {"E.T.A.-HOFFMANN ", "Emst-Theodor-Amadeus-Hoffmann "},
                        {"EHEM ", "Ehemalige "},
                        {"EUROP ", "Europäisch "},
                        {"EV ", "Evangelische "},
                        {"FIL ", "Filiale "},
                        {"FLUGH ", "Flughafen "},
                        {"FLUGPL ", "Flugplatz "},
                        {"FORSCH ", "Forschung "},
                        {"FORSTGUTSBEZ ", "Forstgutsbezirk "},
                        {"FRANK ", "Frankisch "},
                        {"FURSTL ", "Fürstliche "},
                        {"GEBR ", "Gebrüder "},
                        {"GEMFR. GEBIET ", "Gemeindefreies gebiet "},
                        {"GEOL ", "Geologisches "},
                        {"GEWERBEGEB ", "Gewerbegebiet "},
                        {"HAMBURG ", "Hamburgische "},
                        {"HIST ", "Historische "},
                        {"HOCHSCH ", "Hochschule "},
                        {"INST ", "Institut "},
                        {"INT ", "International "},
                        {"JUN ", "Junior "},
                        {"KATH ", "Katholische "},
                        {"KONIGL ", "Königlich "},
                        {"KUR ", "Kuratorium "},
                        {"NAT ", "National "},
                        {"NIEDERL ", "Niederländisch "},
                        {"NIEDERS ", "Niedersächsisches "},
                        {"NL ", "Niederlassung "},
                        {"OBERHESS ", "Oberhessischer "},
                        {"OFFENTL ", "Öffentliche "},
                        {"Ohne Namen", " "},
                        {"OSTFR ", "Ostfriesisch "},
                        {"PADAG ", "Pädagogisch "},
                        {"PALAONT ", "Paläontologisch "},
                        {"PFARRK ", "Pfarrkirche "},
                        {"PROF ", "Professor "},
                        {"RHEIN ", "Rheinisch "},
                        {"SCHL.-HOL ", "Schleswig-Holsteinisch "},
                        {"SCHWAB ", "Schwabisch "},
                        {"SEN ", "Senior "},
                        {"ST ", "Sankt "},
                        {"STAATL ", "Staatlich "},
                        {"STADT ", "Städtische "},
                        {"TECHN ", "Technisch "},
                        {"U ", "Und "},
                        {"UNIV ", "Universität "},
                        {"VOGTLAND ", "Vogtlandisch "},
                        {"WESTF ", "Westfälische "},
                        {"WIRTSCH ", "Witschaft "},
                        {"WISS ", "Wissenschaft "},
                        {"ZENTR ", "Zentrum "},
                        {"ZOOL ", "Zoologisch "}};

// The order runs across each row, then down. No key begins with A, so A and B both start at index
// 0 and A's range is empty; C, also without a key, starts at 1 together with D.
const Pair kDutch[] = {{"BURG ", "Burgemeester "},   {"DR ", "Dokter "},
                       {"DRS ", "Docterandes "},     {"FAC ", "Faculteit "},
                       {"ING ", "Ingenieur "},       {"INST ", "Instituut "},
                       {"INT ", "International "},   {"IR ", "Ingenieur "},
                       {"JHR ", "Jonkheer "},        {"JKVR ", "Jonkvrouw "},
                       {"KON ", "Koning "},          {"LOK ", "Locatie "},
                       {"LUCHTHVN ", "Luchthaven "}, {"MGR ", "Monseigneur "},
                       {"MR ", "Meester "},          {"Naamloos", " "},
                       {"NAT ", "Nationaal "},       {"P.C.HOOFT ", "Pieter Cornelis Hooft "},
                       {"PAST ", "Pastoor "},        {"PROF ", "Professor "},
                       {"PSYCH ", "Psychiatrisch "}, {"ST ", "Sint "},
                       {"V.D ", "Van De "}};

// Some keys span two words. The blank that ends "DOTT " keeps it from being a prefix of "DOTT. SSA
// ", and the same holds for "PROF " and "SIG " beside their longer forms, so those blanks must
// stay.
const Pair kItalian[] = {{"AEROP ", "Aeroporto "},
                         {"ARCH ", "Architetto "},
                         {"CAP ", "Capitano "},
                         {"CAV ", "Cavaliere "},
                         {"COL ", "Colonello "},
                         {"DOTT ", "Dottor "},
                         {"DOTT. SSA ", "Dottoressa "},
                         {"ECC ", "Eccellenza "},
                         {"F. LLI ", "Fratelli "},
                         {"GEN ", "General "},
                         {"GR. CR ", "Gran Croce "},
                         {"GR. UFF ", "Grand'ufficiale "},
                         {"ING ", "Ingegnere "},
                         {"NAT ", "Naturale "},
                         {"NAZ ", "Nazionale "},
                         {"OFF ", "Officina "},
                         {"ON ", "Onorevole "},
                         {"PROC ", "Procuratore "},
                         {"PROF ", "Professore "},
                         {"PROF. SSA ", "Professoressa "},
                         {"PROV ", "Provinciale "},
                         {"RAG ", "Ragioniere "},
                         {"S. S ", "Sua Santità "},
                         {"Senza nome", " "},
                         {"SIG ", "Signorie "},
                         {"SIG. NA ", "Signorina "},
                         {"SS ", "Santi "},
                         {"ST ", "Santa "},
                         {"UFF ", "Ufficiale "}};

// Only the first letter decides the grouping; within a letter Build accepts any order, as with
// "Sin nombre" standing before "SERV ".
const Pair kSpanish[] = {{"AEROP ", "Aeropuerto "},
                         {"ARQ ", "Arquitecto "},
                         {"CDAD ", "Ciudad "},
                         {"CEM ", "Cementerio "},
                         {"DCHO ", "Derecho "},
                         {"DCHOA ", "Derechoa "},
                         {"DNA ", "Doña "},
                         {"DR ", "Doctor "},
                         {"GDORA ", "Gobemadora "},
                         {"GOB ", "Gobemador "},
                         {"GRAL ", "General "},
                         {"HNO ", "Hermano "},
                         {"HNOA ", "Hermanoa "},
                         {"HOSP ", "Hospital "},
                         {"IND ", "Industrial "},
                         {"INSTAL ", "Instalación "},
                         {"IZDO ", "Izquierdo "},
                         {"IZDOA ", "Izquierdoa "},
                         {"MPAL ", "Municipal "},
                         {"N ", "Norte "},
                         {"NAT ", "National "},
                         {"NTRA. SRA ", "Nuestra Señora "},
                         {"OF ", "Oficina "},
                         {"P ", "Parque "},
                         {"REG ", "Regional "},
                         {"S ", "San "},
                         {"S ", "Sur "},
                         {"Sin nombre", " "},
                         {"SERV ", "Servicio "},
                         {"SGDA ", "Segunda "},
                         {"STA ", "Santa "},
                         {"UNIV ", "Universitario "}};

// Letters without a key take the start of the next letter that has one: nothing begins with F, so
// F and G both start at index 9, at "GEN ".
const Pair kPortuguese[] = {{"AEROP ", "Aeroporto "},
                            {"AERQ ", "Arquitecto "},
                            {"CMDT ", "Avenida "},
                            {"COR ", "Coronel "},
                            {"D ", "Dom "},
                            {"DIR ", "Direita "},
                            {"DR ", "Doutor "},
                            {"ENG ", "Engenheiro "},
                            {"ESQ ", "Esquerdo "},
                            {"GEN ", "General "},
                            {"GOV ", "Governador "},
                            {"IGR ", "Igreja "},
                            {"INS ", "Instituto "},
                            {"LG ", "Largo "},
                            {"MAJ ", "Major "},
                            {"N ", "Norte "},
                            {"N. SRA ", "Nossa Senhora "},
                            {"P ", "Polígono "},
                            {"PART ", "Particular "},
                            {"PE ", "Padre "},
                            {"PROF ", "Professor "},
                            {"PROFA ", "Professora "},
                            {"PROJ ", "Projectada "},
                            {"Sem nome", " "},
                            {"STA ", "Santa "},
                            {"STO ", "Santo "},
                            {"TRAV ", "Travessa "},
                            {"Z.I ", "Zona Industrial "}};

// Copies the pairs into the fixed-size form that ExpandAbbreviations takes and derives the letter
// index from their order. N comes from the array itself, so adding a pair needs no count to be
// changed.
template <size_t N>
ovnAbbreviationTable_t Build(const Pair (&pairs)[N]) {
  // Without this check a longer list would write past m_Entries in the copy loop below.
  static_assert(N <= OVN_ABBREV_ENTRIES, "a table holds 100 entries");
  ovnAbbreviationTable_t t{};
  for (size_t i = 0; i < N; ++i) t.m_Entries[i] = {pairs[i].abbreviation, pairs[i].expansion};
  // The first entry of each letter: the entries before it begin with
  // another character or an earlier letter.
  for (int k = 0; k <= 26; ++k) {
    // The search begins again at the front for each letter. The cost is small, as a table is short
    // and is built once.
    uint16_t start = 0;
    while (start < N) {
      // The cast matters because toupper is undefined for negative values, which a plain char
      // above 127 can have.
      const int c = std::toupper(static_cast<unsigned char>(pairs[start].abbreviation[0]));
      // The upper bound passes over keys whose first character sorts after Z, and the lower bound
      // passes over blanks and ampersands. With k at 26 the loop never stops early, so the last
      // slot gets N.
      if (k < 26 && c >= 'A' + k && c <= 'Z') break;
      ++start;
    }
    // The keys of letter k lie from m_nStart[k] up to, but not including, m_nStart[k + 1]. In the
    // English table A starts at 1 and B at 2, so A holds just "ARPT "; B and C both start at 2, so
    // B is empty. The slot at 26 closes the range of Z.
    t.m_nStart[k] = start;
  }
  return t;
}

// Pairs a voice language code with its table; ovnSpokenNameTable searches by the code.
struct Table {
  uint8_t code;
  ovnAbbreviationTable_t table;
};

// The tables are built on the first call, and the language guarantees that this happens once even
// if several threads arrive together. The pointers handed out stay valid afterwards because the
// array is static.
const Table* Tables() {
  static const Table tables[] = {
      {39, Build(kEnglish)}, {45, Build(kFrench)},  {51, Build(kGerman)},    {29, Build(kDutch)},
      {62, Build(kItalian)}, {85, Build(kSpanish)}, {73, Build(kPortuguese)}};
  return tables;
}
// Must equal the number of rows in Tables, since the returned pointer no longer carries the
// array's length. Change both together when a language is added or removed.
constexpr int kTableCount = 7;

// Maneuver types whose phoneme text is used only for the voices that read
// it natively.
bool PhonemeLimited(int32_t type, int32_t detail) {
  // Type 14 is the one case that looks at the detail: with detail 7 it is not limited, with any
  // other detail it is. Types not listed may use their phoneme text with every voice.
  switch (type) {
    case 4:
    case 6:
    case 10:
    case 11:
    case 12:
    case 13:
    case 15:
    case 16:
    case 17: return true;
    case 14: return detail != 7;
    default: return false;
  }
}

}  // namespace

// Returns null for a language without a table, such as code 40; the caller then leaves the
// abbreviations as they are. The result points into static storage and must not be freed.
const ovnAbbreviationTable_t* ovnSpokenNameTable(uint8_t code) {
  const Table* tables = Tables();
  for (int i = 0; i < kTableCount; ++i)
    if (tables[i].code == code) return &tables[i].table;
  return nullptr;
}

// Turns a map name into text ready to be spoken. The order of the steps matters: the cut relies on
// the length of the name as delivered, which expansion would change, and expansion needs the
// slashes that the last step removes. A null name gives an empty text.
void ovnPrepareSpokenName(char (&text)[OVN_SPOKEN_NAME_BYTES], const char* name, bool expand,
                          uint8_t code) {
  std::strncpy(text, name != nullptr ? name : "", sizeof(text) - 1);
  // strncpy writes no terminator when the name fills all the bytes it may copy, so the last byte
  // is set by hand.
  text[sizeof(text) - 1] = 0;
  size_t n = std::strlen(text);
  // A name the map cut at 41 characters ends at its last separator.
  if (n == 41 || (n >= 3 && std::strcmp(text + n - 3, "...") == 0)) {
    // Searches backwards through the first 41 bytes at most. "Main St/High St/Lon..." has 22
    // characters; the last separator is at index 15, which leaves "Main St/High St". A name
    // without a separator keeps its full text, dots included.
    for (size_t i = n < 41 ? n : 41; i > 0; --i)
      if (text[i - 1] == '/' || text[i - 1] == ',') {
        text[i - 1] = 0;
        break;
      }
  }
  // Expansion can lengthen the text, so the call is given the buffer size as its limit.
  if (expand)
    if (const ovnAbbreviationTable_t* table = ovnSpokenNameTable(code))
      ExpandAbbreviations(text, sizeof(text), *table);
  if (std::strchr(text, '/') == nullptr) return;
  // Each slash becomes two characters, so writing back into the same buffer would overwrite
  // characters not yet read.
  char out[OVN_SPOKEN_NAME_BYTES];
  size_t o = 0;
  for (size_t i = 0; text[i] != 0; ++i) {
    if (text[i] != '/') {
      // Keeps one byte free for the terminator; a text that grows too long loses its end.
      if (o + 1 >= sizeof(out)) break;
      out[o++] = text[i];
      continue;
    }
    // The comma, the blank and the terminator need three bytes, so both characters of a pause are
    // written or neither. "Main St/High St" becomes "Main St, High St", growing from 15 to 16
    // characters.
    if (o + 2 >= sizeof(out)) break;
    out[o++] = ',';
    out[o++] = ' ';
  }
  out[o] = 0;
  std::memcpy(text, out, o + 1);
}

// Works through the maneuvers from start and then adds the destination texts. m_nLastSpoken moves
// forward when SpeakText returns 0 or when a maneuver has no road name to speak; a failed request
// leaves it unchanged and the loop goes on.
void ovnCGuidanceThread::BuildSpokenNames(uint16_t start) {
  if (m_pManeuvers == nullptr) return;
  const uint32_t n = m_pManeuvers->GetSize();
  uint32_t i = start;
  for (; i < n; ++i) {
    ovnCManListElement m;
    // A maneuver that cannot be read is passed over without touching m_nLastSpoken.
    if (m_pManeuvers->GetManeuver(&m, i) != 0) continue;
    const uint16_t index = static_cast<uint16_t>(i);
    // A limited maneuver type may still use its phonemes when the voice language is 40, 47 or 95.
    // Otherwise the code falls through to the plain road name.
    const bool usable = !PhonemeLimited(m.GetManeuverType(), m.GetManeuverDetail()) ||
                        m_nNameLanguage == 40 || m_nNameLanguage == 47 || m_nNameLanguage == 95;
    const char* phoneme = m.GetRoadPhoneme();
    // Serves two decisions: whether the phonemes suit the voice, and whether abbreviations in the
    // plain name are expanded. The second also rests on the phoneme language, so a name tagged
    // with another language is not expanded by this voice's rules.
    const bool sameLanguage = m.GetPhonemeLanguage() == m_nNameLanguage;
    if (usable && phoneme != nullptr && phoneme[0] != 0 && sameLanguage) {
      // Flag 1 goes with phoneme text and flag 0 with plain text. If the request fails, the plain
      // name is not tried in its place.
      if (SpeakText(phoneme, index, 1) == 0) m_nLastSpoken = index;
      continue;
    }
    const char* road = m.GetRoadName();
    if (road == nullptr || road[0] == 0) {
      // Nothing needs to be spoken here, so the maneuver counts as done.
      m_nLastSpoken = index;
      continue;
    }
    char text[OVN_SPOKEN_NAME_BYTES];
    ovnPrepareSpokenName(text, road, sameLanguage, m_nNameLanguage);
    if (SpeakText(text, index, 0) == 0) m_nLastSpoken = index;
  }
  // The loop has no early exit, so i differs from n only when start was already beyond the end.
  // With 5 maneuvers, start 5 skips the loop but still reaches the destination texts, while start
  // 7 returns here.
  if (i != n || m_TripStatus.m_nExplicated != 1) return;
  const ovnDestInfo_t dest = m_pManeuvers->GetDestInfo();
  // Destination texts are numbered on from the last maneuver, so they never share an index with a
  // road name.
  uint32_t a = n;
  // The index advances only on success. With 5 maneuvers the place name, house number and road
  // take 5, 6 and 7; if the house number fails, the road takes 6.
  auto say = [&](const char* text, uint8_t flag) {
    if (SpeakText(text, static_cast<uint16_t>(a), flag) != 0) return;
    m_nLastSpoken = static_cast<uint16_t>(a);
    ++a;
  };
  // At most one form of the place is spoken, the phonemes before the plain name. The road below
  // follows the same choice, and the order of these calls fixes which index each text gets.
  if (dest.poiPhoneme != nullptr)
    say(dest.poiPhoneme, 1);
  else if (dest.poiName != nullptr)
    say(dest.poiName, 0);
  if (dest.houseNumber != nullptr) say(dest.houseNumber, 0);
  if (dest.roadPhoneme != nullptr)
    say(dest.roadPhoneme, 1);
  else if (dest.roadName != nullptr)
    say(dest.roadName, 0);
}
