// The place searches that the place-name code (kxdb/placenames.h) and the
// point-of-interest callers (kxdb/placesearch.h) reach when the engine
// interface object brings none of its own: the map engine's searches over
// the handle's loaded maps (kx/search/mapsetsource.h), held in the service
// set's slot A and made on first use.
//
// Over the loaded maps a place database is one database of a search map; its
// word search, name index and name browser read the database's street entry
// (the place table of its search list's street category, rows in name
// order). A row is the road identifier, area and raw-name handle of its
// name; the name index over a map image counts (database << 24 | row).
//
// Where the street table links zip/city rows (the fourth text the state,
// the main names the city, the second text the postcode) the word search
// also lists states (type 1) and cities (type 2; raw name "CITY" 0x09
// "STATE") as areas 0x30000000 | state and 0x20000000 | city in name
// order; a city or state area scopes a road search (type 3); the name
// browser within a road lists the road's cities as (street row, city
// area); postal ranges are given for a city and for a street (its rows of
// one name and city), and the address operations take a street row: house
// numbers are placed on the street's map objects through the place record
// reader, and an address found is 0x40000000 | row, whose name texts are
// its zip/city texts. Without zip/city rows these searches answer
// 0x80040003.
//
// A database's point-of-interest searches read the first search group of
// its map whose place table is a record set (categories and subcategories);
// the image-wide and set-wide searches run one search per database and
// select a category or group in each by its name. Points of interest may be
// point objects of their own (record type 16, whose codes and inline name
// the searches read); their media items come from the media files each
// map's configuration names ("MULTIMEDIA_DATA"). A database's region code
// and VSDK mark are its image's description ("REGION_ID", "IS_VSDK_MAP");
// its name-word tables are the image's member "namewords.txt" (see
// kxParseNameWords).
//
// A database's name search (the cross roads of a street) walks the street
// rows' map lines: a line's pieces between its shape points are its
// segments, a point shared with another line of the layer joins them, and
// a line's name identifier is its label's name reference (the rows' name
// reference). Its segment attributes carry points in 1e-5 degrees.
#pragma once

#include <cstdint>
#include <string>

#include "kxdb/placenames.h"

class kxCDbInterface;

// The interface object's own place search factory, else the engine's one
// over its loaded maps; null without an interface or a service set.
kxIPlaceSearchFactory* kxGetPlaceSearchFactory(kxCDbInterface* itf);

// The image member that holds the name-word tables of its maps.
#define KX_NAME_WORDS_MEMBER "namewords.txt"
#define KX_NAME_WORDS_MAX_BYTES (64u << 10)
#define KX_NAME_WORDS_MAX 1024  // words per table

// The name-word tables of a map image, one line each: "PREFIX word",
// "SUFFIX word", "TYPE word" (the street types a name ends with),
// "word=main" naming the main word of the same table, and "SPLIT n" the
// prefix table's split index. Blank lines, lines beginning with '#' and
// other kinds are skipped; words are upper-cased, longer than 45
// characters or beyond the table's limit are dropped, and a main word not
// in the table leaves the word its own. False when the text holds no word.
bool kxParseNameWords(const std::string& text, kxWordTable_t* prefixWords,
                      kxWordTable_t* suffixWords, kxWordTable_t* typeWords = nullptr);

// Splits a name without control bytes at its blanks into prefix, suffix,
// type and base name (parts in that order): the first word is the prefix
// when it is a prefix word, the last word the suffix when it is a suffix
// word, then the last word left the type when it is a type word; the base
// name keeps at least one word. Words compare upper-cased; a missing table
// recognises nothing.
void kxSplitNameWords(const std::string& name, const kxWordTable_t* prefixWords,
                      const kxWordTable_t* suffixWords, const kxWordTable_t* typeWords,
                      std::string parts[4]);

// The cursor rule of the engine's place lists: 0 current, 1 next, 2
// previous, 3 first, 4 last; false past either end (the position stays).
bool kxPlaceListMove(int32_t* at, int32_t count, int32_t cursor);
// The part of a raw stored name after a control byte, up to the next
// control byte; empty when the name has no such part.
std::string kxRawNamePart(const std::string& raw, char control);
