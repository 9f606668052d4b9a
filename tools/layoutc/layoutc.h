// Compiler of layout text files into the C++ source of the program's
// layout tables (ui/layoutreader.h): one text file per screen, a tag table
// giving each tag's body length, bodies laid out byte by byte at the
// offsets their builders read, references as 32-bit handles.
//
// Text (one directive a line; '#' starts a comment; numbers decimal or 0x):
//   tag TAG LENGTH                       a tag and its body length
//   screen ID                            a screen, up to its `end`
//     frame L T R B [landscape N] [background N] [fixed N] [multiple N]
//     listed N                           screen-table entries (default 1)
//     record TAG [length N]              a record, up to its `end`; the
//                                        length is needed for a tag that
//                                        is not in the tag table
//       u8|i8|u16|i16|u32|i32 AT V...    values of that width from byte AT
//       text AT SIZE "chars"             8-bit text, zero-filled to SIZE
//       list AT                          handle of a nested list whose
//                                        records follow, up to its `end`
//       layout AT ID                     handle of screen ID's descriptor
//       rect AT L T R B                  a rectangle: four i16 from AT
//       data AT SIZE                     handle of a block of SIZE zero
//                                        bytes (an array, a chain of
//                                        records) whose fields follow, up
//                                        to its `end`; blocks may nest
//       NAME VALUES                      a named field of the built-in
//                                        records (`id 62`, `rect L T R B`,
//                                        `text "A"`, `children`, `data 8`)
//     end
//   end
#pragma once

#include <string>
#include <vector>

struct LayoutText {
  std::string name;  // for messages
  std::string text;
};

// Compiles every file into one translation unit defining
//   void FUNCTION(LayoutTables* tables);
// which fills the tables. False with "file:line: reason" in *error at the
// first fault; nothing is written to *cpp then.
bool CompileLayouts(const std::vector<LayoutText>& files, const std::string& function,
                    std::string* cpp, std::string* error);
