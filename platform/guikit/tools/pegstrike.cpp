// Strike maker, run at build time: renders a TrueType face with FreeType
// into a kit font of 1 or 4 bits a pixel (pages of character codes linked
// as continuation pages) and writes the fonts as wire-form blobs in a C++
// source file that the kit decodes at start-up.
//
//   peg_strike [--table NAME] [--greek] OUT.cpp ID:FACE.ttf:PIXELS:BITS ...
//
// The kit's own strikes are the table kPegStrikes; a program's fonts name
// their table (NAME and NAMECount, of peg/pegstrikeblob.h). --greek adds
// the page of the Greek and Coptic letters.
//
// Each glyph gets a cell as wide as its advance and as tall as the face's
// ascent plus descent at that size; ink left of the origin or past the
// advance is cut. Codes the face lacks take no room.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "peg/pegrecords.h"

namespace {

struct PageRange {
  uint16_t first, last;
};
// Printable ASCII, Latin-1 and Latin Extended-A, general punctuation.
constexpr PageRange kPages[] = {{0x20, 0x7E}, {0xA0, 0x17F}, {0x2010, 0x2026}};
constexpr PageRange kGreekPage = {0x370, 0x3FF};

struct Page {
  PegFont font{};
  std::vector<uint16_t> offsets;
  std::vector<uint8_t> rows;
};

bool RenderPage(FT_Face face, int bits, int ascent, int height, PageRange range, Page* out) {
  struct Cell {
    int width;
    std::vector<uint8_t> coverage;  // width × height, 0..255
  };
  std::vector<Cell> cells;
  for (uint32_t c = range.first; c <= range.last; ++c) {
    Cell cell{0, {}};
    if (FT_Get_Char_Index(face, c) != 0 &&
        FT_Load_Char(face, c,
                     FT_LOAD_RENDER | (bits == 1 ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)) ==
            0) {
      const FT_GlyphSlot g = face->glyph;
      cell.width = static_cast<int>((g->advance.x + 32) >> 6);
      cell.coverage.assign(static_cast<size_t>(cell.width) * height, 0);
      const FT_Bitmap& bm = g->bitmap;
      for (unsigned row = 0; row < bm.rows; ++row) {
        const int y = ascent - g->bitmap_top + static_cast<int>(row);
        if (y < 0 || y >= height) continue;
        const uint8_t* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
          const int x = g->bitmap_left + static_cast<int>(col);
          if (x < 0 || x >= cell.width) continue;
          const uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                ? ((src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0)
                                : src[col];
          cell.coverage[static_cast<size_t>(y) * cell.width + x] = v;
        }
      }
    }
    cells.push_back(std::move(cell));
  }
  int total = 0;
  for (const Cell& c : cells) total += c.width;
  const int perByte = bits == 1 ? 8 : 2;
  const int bytesPerRow = std::max(1, (total + perByte - 1) / perByte);
  if (total > 0xFFFF || bytesPerRow > 0xFFFF) return false;
  out->rows.assign(static_cast<size_t>(bytesPerRow) * height, 0);
  out->offsets.clear();
  int x = 0;
  for (const Cell& c : cells) {
    out->offsets.push_back(static_cast<uint16_t>(x));
    for (int y = 0; y < height; ++y) {
      uint8_t* row = out->rows.data() + static_cast<size_t>(y) * bytesPerRow;
      for (int i = 0; i < c.width; ++i) {
        const uint8_t v = c.coverage[static_cast<size_t>(y) * c.width + i];
        const int px = x + i;
        if (bits == 1) {
          if (v >= 128) row[px >> 3] |= static_cast<uint8_t>(0x80 >> (px & 7));
        } else {
          const uint8_t nibble = static_cast<uint8_t>((v * 15 + 127) / 255);
          row[px >> 1] |= static_cast<uint8_t>((px & 1) ? nibble : nibble << 4);
        }
      }
    }
    x += c.width;
  }
  out->offsets.push_back(static_cast<uint16_t>(x));
  int widest = 0;
  for (const Cell& c : cells) widest = std::max(widest, c.width);
  PegFont& f = out->font;
  f.type = bits == 4 ? kPegFont4Bit : 0;
  f.height = static_cast<BYTE>(height);
  f.widest = static_cast<BYTE>(std::min(widest, 255));
  f.bytesPerRow = static_cast<WORD>(bytesPerRow);
  f.first = range.first;
  f.last = range.last;
  return true;
}

// The font as one blob: page records, then offset tables, then glyph rows;
// every offset is from the start of the blob.
std::vector<uint8_t> Blob(std::vector<Page>& pages) {
  size_t at = pages.size() * kPegFontWireSize;
  std::vector<uint32_t> offsetsAt, dataAt;
  for (const Page& p : pages) {
    offsetsAt.push_back(static_cast<uint32_t>(at));
    at += p.offsets.size() * 2;
  }
  for (const Page& p : pages) {
    dataAt.push_back(static_cast<uint32_t>(at));
    at += p.rows.size();
  }
  std::vector<uint8_t> blob(at, 0);
  for (size_t i = 0; i < pages.size(); ++i) {
    const uint32_t next =
        i + 1 < pages.size() ? static_cast<uint32_t>((i + 1) * kPegFontWireSize) : 0;
    PegFontToWire(pages[i].font, offsetsAt[i], next, dataAt[i], blob.data() + i * kPegFontWireSize);
    for (size_t k = 0; k < pages[i].offsets.size(); ++k)
      ce::put_le16(blob.data() + offsetsAt[i] + 2 * k, pages[i].offsets[k]);
    std::copy(pages[i].rows.begin(), pages[i].rows.end(), blob.begin() + dataAt[i]);
  }
  return blob;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tableName = "kPegStrikes";
  bool ownTable = false, greek = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-' && argv[first][1] == '-'; ++first) {
    const std::string flag = argv[first];
    if (flag == "--greek") {
      greek = true;
    } else if (flag == "--table" && first + 1 < argc) {
      tableName = argv[++first];
      ownTable = true;
    } else {
      std::fprintf(stderr, "peg_strike: unknown flag \"%s\"\n", flag.c_str());
      return 2;
    }
  }
  if (argc - first < 2) {
    std::fprintf(stderr, "usage: %s [--table NAME] [--greek] OUT.cpp ID:FACE.ttf:PIXELS:BITS ...\n",
                 argv[0]);
    return 2;
  }
  std::vector<PageRange> ranges(std::begin(kPages), std::end(kPages));
  if (greek) ranges.push_back(kGreekPage);
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) {
    std::fprintf(stderr, "peg_strike: FreeType does not start\n");
    return 1;
  }
  std::string out = "// Written by peg_strike at build time from DejaVu faces; do not edit.\n";
  out += ownTable ? "#include \"peg/pegstrikeblob.h\"\n\n" : "#include \"pegstrikes.h\"\n\n";
  if (ownTable)
    out += "extern const PegStrikeBlob " + tableName + "[];\nextern const size_t " + tableName +
           "Count;\n\n";
  std::string table = "const PegStrikeBlob " + tableName + "[] = {\n";
  for (int a = first + 1; a < argc; ++a) {
    unsigned id = 0, pixels = 0, bits = 0;
    std::string arg = argv[a];
    const size_t c1 = arg.find(':'), c3 = arg.rfind(':'), c2 = arg.rfind(':', c3 - 1);
    if (c1 == std::string::npos || c2 <= c1 || c3 <= c2 ||
        std::sscanf(arg.c_str(), "%u", &id) != 1 ||
        std::sscanf(arg.c_str() + c2 + 1, "%u:%u", &pixels, &bits) != 2 ||
        (bits != 1 && bits != 4) || pixels == 0 || pixels > 100) {
      std::fprintf(stderr, "peg_strike: bad font arg \"%s\"\n", arg.c_str());
      return 2;
    }
    const std::string path = arg.substr(c1 + 1, c2 - c1 - 1);
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, pixels) != 0) {
      std::fprintf(stderr, "peg_strike: cannot load face \"%s\" at %u px\n", path.c_str(), pixels);
      return 1;
    }
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    std::vector<Page> pages;
    for (const PageRange& r : ranges) {
      Page p;
      if (!RenderPage(face, static_cast<int>(bits), ascent, ascent + descent, r, &p)) {
        std::fprintf(stderr, "peg_strike: page %04X too wide in \"%s\"\n", r.first, path.c_str());
        return 1;
      }
      p.font.ascent = static_cast<BYTE>(ascent);
      p.font.descent = static_cast<BYTE>(descent);
      pages.push_back(std::move(p));
    }
    FT_Done_Face(face);
    const std::vector<uint8_t> blob = Blob(pages);
    const std::string name = "kStrike" + std::to_string(id);  // file-local
    out += "alignas(4) static const uint8_t " + name + "[] = {";
    for (size_t i = 0; i < blob.size(); ++i) {
      if (i % 24 == 0) out += "\n ";
      out += " " + std::to_string(blob[i]) + ",";
    }
    out += "\n};\n\n";
    table += "    {" + std::to_string(id) + ", " + name + ", sizeof(" + name + ")},\n";
  }
  FT_Done_FreeType(lib);
  const std::string count = ownTable ? tableName + "Count" : "kPegStrikeCount";
  table += "};\nconst size_t " + count + " = sizeof(" + tableName + ") / sizeof(" + tableName +
           "[0]);\n";
  out += table;
  std::ofstream f(argv[first], std::ios::binary | std::ios::trunc);
  f << out;
  if (!f.good()) {
    std::fprintf(stderr, "peg_strike: cannot write \"%s\"\n", argv[first]);
    return 1;
  }
  return 0;
}
