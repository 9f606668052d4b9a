// The camera's emitter: words of single instructions and of the constant
// sequences against hand-encoded words, the sizing pass, moving a word
// back, and the multiply and divide sequences run in the interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "armexec/armexec.h"
#include "camimg/emit.h"

namespace camimg {
namespace {

using Words = std::vector<uint32_t>;
using Calls = std::function<void(int32_t*, uint32_t**)>;

// Sizing pass, then the writing pass into exactly the counted words.
Words emit(const Calls& calls) {
  int32_t count = 0;
  uint32_t* cursor = nullptr;
  calls(&count, &cursor);
  const int32_t counted = count;
  Words out(static_cast<size_t>(counted) + 1, 0xDEADBEEF);
  count = 0;
  cursor = out.data();
  calls(&count, &cursor);
  EXPECT_EQ(count, counted);
  EXPECT_EQ(cursor, out.data() + counted);
  EXPECT_EQ(out.back(), 0xDEADBEEFu) << "written past the counted words";
  out.pop_back();
  return out;
}

struct Case {
  const char* legend;
  Calls calls;
  Words words;
};

std::vector<Case> cases() {
  return {
      {"load 0: one MOV",
       [](int32_t* n, uint32_t** w) { EmitLoadConst(0, 0, n, w); },
       {0xE3A00000}},
      {"load 0x10000: value 1, rotation 8",
       [](int32_t* n, uint32_t** w) { EmitLoadConst(1, 0x10000, n, w); },
       {0xE3A01801}},
      {"load 0x1234: start 2, span 11",
       [](int32_t* n, uint32_t** w) { EmitLoadConst(2, 0x1234, n, w); },
       {0xE3A02F8D, 0xE2822B04}},
      {"load 0xFFFFFFFF: four chunks, never MVN",
       [](int32_t* n, uint32_t** w) { EmitLoadConst(0, 0xFFFFFFFF, n, w); },
       {0xE3A000FF, 0xE2800CFF, 0xE28008FF, 0xE28004FF}},
      {"add 0x10001: the zero middle chunk is emitted too",
       [](int32_t* n, uint32_t** w) { EmitAddConst(1, 2, 0x10001, n, w); },
       {0xE2821001, 0xE2811C00, 0xE2811801}},
      {"add 0 in place: nothing",
       [](int32_t* n, uint32_t** w) { EmitAddConst(3, 3, 0, n, w); },
       {}},
      {"add -4: SUB #4 as chunk 1, half-shift 1",
       [](int32_t* n, uint32_t** w) { EmitAddConst(3, 4, 0xFFFFFFFC, n, w); },
       {0xE2443F01}},
      {"sub -4: ADD #4 as chunk 1, half-shift 1",
       [](int32_t* n, uint32_t** w) { EmitSubConst(3, 4, 0xFFFFFFFC, n, w); },
       {0xE2843F01}},
      {"and 0xFF0000: one chunk",
       [](int32_t* n, uint32_t** w) { EmitAndConst(6, 6, 0xFF0000, n, w); },
       {0xE20668FF}},
      {"mul 1 in place: nothing",
       [](int32_t* n, uint32_t** w) { EmitMulConst(5, 5, 1, 12, n, w); },
       {}},
      {"mul 0: MOV #0",
       [](int32_t* n, uint32_t** w) { EmitMulConst(5, 6, 0, 12, n, w); },
       {0xE3A05000}},
      {"mul 10: load into Rd, MUL Rd, Rn, Rd",
       [](int32_t* n, uint32_t** w) { EmitMulConst(5, 6, 10, 12, n, w); },
       {0xE3A0500A, 0xE0050596}},
      {"mul 40 in place: load into scratch, MUL Rd, scratch, Rn",
       [](int32_t* n, uint32_t** w) { EmitMulConst(5, 5, 40, 12, n, w); },
       {0xE3A0CF0A, 0xE005059C}},
      {"mul 6: the MUL form",
       [](int32_t* n, uint32_t** w) { EmitMulConst(1, 2, 6, 12, n, w); },
       {0xE3A01006, 0xE0010192}},
      {"mul 20: shift then shifted add",
       [](int32_t* n, uint32_t** w) { EmitMulConst(1, 2, 20, 12, n, w); },
       {0xE1A01102, 0xE0811202}},
      {"mul 12: 3 x 2^2",
       [](int32_t* n, uint32_t** w) { EmitMulConst(1, 2, 12, 12, n, w); },
       {0xE1A01102, 0xE0811182}},
      {"mul 12 in place",
       [](int32_t* n, uint32_t** w) { EmitMulConst(1, 1, 12, 12, n, w); },
       {0xE1A01101, 0xE0811081}},
      {"mul 3: one shifted add",
       [](int32_t* n, uint32_t** w) { EmitMulConst(1, 2, 3, 12, n, w); },
       {0xE0821082}},
      {"mul 8: one shift",
       [](int32_t* n, uint32_t** w) { EmitMulConst(1, 2, 8, 12, n, w); },
       {0xE1A01182}},
      {"div 2: ASR #1",
       [](int32_t* n, uint32_t** w) { EmitDivConst(4, 5, 2, 12, n, w); },
       {0xE1A040C5}},
      {"div 1 in place: nothing",
       [](int32_t* n, uint32_t** w) { EmitDivConst(4, 4, 1, 12, n, w); },
       {}},
      {"div 0 as 1: plain MOV",
       [](int32_t* n, uint32_t** w) { EmitDivConst(4, 5, 0, 12, n, w); },
       {0xE1A04005}},
      {"div 3: (n + 1) x 0x5555 >> 16",
       [](int32_t* n, uint32_t** w) { EmitDivConst(4, 5, 3, 12, n, w); },
       {0xE2854001, 0xE0844104, 0xE0844204, 0xE0844404, 0xE1A04844}},
      {"div 5: reciprocal 0x3333, MLA, SUB, ASR",
       [](int32_t* n, uint32_t** w) { EmitDivConst(4, 5, 5, 12, n, w); },
       {0xE3A04033, 0xE2844C33, 0xE0244495, 0xE2444001, 0xE1A04844}},
      {"div 5 in place: through the scratch register",
       [](int32_t* n, uint32_t** w) { EmitDivConst(4, 4, 5, 12, n, w); },
       {0xE3A0C033, 0xE28CCC33, 0xE02CCC94, 0xE24C4001, 0xE1A04844}},
      {"CMP r9, r10 with S 0 still sets S",
       [](int32_t* n, uint32_t** w) { EmitDpShiftImm(kCmp, kAl, 0, 0, 9, 10, kLsl, 0, n, w); },
       {0xE159000A}},
      {"CMP r5, #255",
       [](int32_t* n, uint32_t** w) { EmitDpImm(kCmp, kAl, 0, 0, 5, 255, 0, n, w); },
       {0xE35500FF}},
      {"MOVGT r9, r12",
       [](int32_t* n, uint32_t** w) { EmitDpShiftImm(kMov, kGt, 0, 9, 0, 12, kLsl, 0, n, w); },
       {0xC1A0900C}},
      {"MOV r1, r2, LSL r3",
       [](int32_t* n, uint32_t** w) { EmitDpRegShiftReg(kMov, kAl, 0, 1, 0, 2, kLsl, 3, n, w); },
       {0xE1A01312}},
      {"MULS r1, r2, r3",
       [](int32_t* n, uint32_t** w) { EmitMul(kMul, kAl, 1, 1, 2, 3, 0, n, w); },
       {0xE0110392}},
      {"LDRB r6, [r0, r9]",
       [](int32_t* n, uint32_t** w) { EmitLdrStrReg(kLdr, kAl, kByte, 6, 0, 9, kLsl, 0, n, w); },
       {0xE7D06009}},
      {"LDRH r11, [r0, r10]",
       [](int32_t* n, uint32_t** w) { EmitLdrStrReg(kLdr, kAl, kHalf, 11, 0, 10, kLsl, 0, n, w); },
       {0xE190B0BA}},
      {"LDR r1, [r2, -r3, LSL #2]",
       [](int32_t* n, uint32_t** w) { EmitLdrStrReg(kLdr, kAl, kWord, 1, 2, -3, kLsl, 2, n, w); },
       {0xE7121103}},
      {"STRH r3, [r1, #-0x24]: offset nibbles around 0xB0",
       [](int32_t* n, uint32_t** w) { EmitLdrStrImm(kStr, kAl, kHalf, 3, 1, -0x24, n, w); },
       {0xE14132B4}},
      {"LDR r0, [r1], #4 post-indexed",
       [](int32_t* n, uint32_t** w) { EmitLdrStrImm(kLdr, kAl, kWord | kPost, 0, 1, 4, n, w); },
       {0xE4910004}},
      {"LDRB r2, [r1, #1]! pre-indexed write-back",
       [](int32_t* n, uint32_t** w) {
         EmitLdrStrImm(kLdr, kAl, kByte | kWriteBack, 2, 1, 1, n, w);
       },
       {0xE5F12001}},
      {"PLD [r0, #32]",
       [](int32_t* n, uint32_t** w) { EmitLdrStrImm(kPld, kAl, 0, 0, 0, 32, n, w); },
       {0xF5D0F020}},
      {"STMFD sp!, {r3-r11, lr}",
       [](int32_t* n, uint32_t** w) { EmitLdmStm(kStm, kAl, kFd | 16, kSp, 0x4FF8, n, w); },
       {0xE92D4FF8}},
      {"LDMFD sp!, {r3-r11, pc}",
       [](int32_t* n, uint32_t** w) { EmitLdmStm(kLdm, kAl, kFd | 16, kSp, 0x8FF8, n, w); },
       {0xE8BD8FF8}},
      {"LDMIA r0, {r4-r7}",
       [](int32_t* n, uint32_t** w) { EmitLdmStm(kLdm, kAl, 1, 0, 0xF0, n, w); },
       {0xE89000F0}},
      {"STMDB r1, {r0}",
       [](int32_t* n, uint32_t** w) { EmitLdmStm(kStm, kAl, 2, 1, 1, n, w); },
       {0xE9010001}},
      {"backward B from index 20 to 10: -48",
       [](int32_t* n, uint32_t** w) { EmitBranch(kB, kAl, (10 - 20 - 2) * 4, n, w); },
       {0xEAFFFFF4}},
      {"forward BNE from 0 to 5",
       [](int32_t* n, uint32_t** w) { EmitBranch(kB, kNe, (5 - 0 - 2) * 4, n, w); },
       {0x1A000003}},
      {"BL +8", [](int32_t* n, uint32_t** w) { EmitBranch(kBl, kAl, 8, n, w); }, {0xEB000002}},
      {"BLX +6: condition 15, offset bit 1 in bit 24",
       [](int32_t* n, uint32_t** w) { EmitBranch(kBlx, kEq, 6, n, w); },
       {0xFB000001}},
  };
}

TEST(CamEmit, WordsAreThoseOfTheHandEncodedTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(emit(c.calls), c.words);
  }
}

// Each table word read back by the outside disassembler, when installed:
// it must decode (no "undefined") to the mnemonic the legend names.
TEST(CamEmit, WordsDisassembleWithBinutils) {
#ifndef CAMIMG_OBJDUMP
  GTEST_SKIP() << "needs arm-linux-gnueabi-objdump (binutils-arm-linux-gnueabi)";
#else
  Words all;
  for (const Case& c : cases())
    for (uint32_t w : c.words) all.push_back(w);
  const std::string bin = ::testing::TempDir() + "camemit_words.bin";
  // Gone at the end, also when an assertion below stops the case.
  struct Remove {
    const std::string& path;
    ~Remove() { std::remove(path.c_str()); }
  } remove{bin};
  {
    std::ofstream out(bin, std::ios::binary);
    out.write(reinterpret_cast<const char*>(all.data()),
              static_cast<std::streamsize>(all.size() * 4));
  }
  const std::string cmd = std::string(CAMIMG_OBJDUMP) + " -D -b binary -marm " + bin;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) text += buf;
  pclose(p);
  EXPECT_EQ(text.find("undefined"), std::string::npos) << text;
  for (const char* m : {"mov", "add", "sub", "mul", "mla", "cmp", "ldrb", "ldrh", "strh", "pld",
                        "push", "pop", "ldm", "blx", "bne", "movgt"})
    EXPECT_NE(text.find(m), std::string::npos) << m << "\n" << text;
#endif
}

TEST(CamEmit, SizingPassOnlyCountsAndMoveBackDoesNothingThere) {
  int32_t count = 0;
  uint32_t* cursor = nullptr;
  EmitLoadConst(2, 0x1234, &count, &cursor);
  EmitMoveBack(1, &count, &cursor);
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  EmitData(bytes, sizeof bytes, &count, &cursor);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(cursor, nullptr);
}

TEST(CamEmit, MoveBackHoistsTheLastWordAndDataPadsToWords) {
  const Words w = emit([](int32_t* n, uint32_t** c) {
    EmitDpImm(kMov, kAl, 0, 1, 0, 1, 0, n, c);
    EmitDpImm(kMov, kAl, 0, 2, 0, 2, 0, n, c);
    EmitDpImm(kMov, kAl, 0, 3, 0, 3, 0, n, c);
    EmitMoveBack(2, n, c);
    EmitMoveBack(0, n, c);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    EmitData(bytes, sizeof bytes, n, c);
  });
  EXPECT_EQ(w, (Words{0xE3A03003, 0xE3A01001, 0xE3A02002, 0x04030201, 0x00000005}));
}

// Runs words with r0 = n and answers r1.
uint32_t run(const Words& body, uint32_t n) {
  Words w = body;
  w.push_back(0xE1A0F00E);  // MOV pc, lr
  armexec::Machine m;
  const uint32_t entry = m.load_code(w.data(), w.size());
  EXPECT_TRUE(m.call(entry, {n})) << m.error;
  return m.reg[1];
}

TEST(CamEmit, MultiplyAndDivideSequencesComputeTheirValues) {
  for (uint32_t k :
       {0u, 1u, 2u, 3u, 5u, 6u, 9u, 10u, 12u, 20u, 24u, 36u, 40u, 255u, 1000u, 0x10000u}) {
    SCOPED_TRACE("k " + std::to_string(k));
    const Words apart = emit([k](int32_t* n, uint32_t** c) { EmitMulConst(1, 0, k, 12, n, c); });
    const Words inPlace = emit([k](int32_t* n, uint32_t** c) {
      EmitDpShiftImm(kMov, kAl, 0, 1, 0, 0, kLsl, 0, n, c);
      EmitMulConst(1, 1, k, 12, n, c);
    });
    for (uint32_t x : {0u, 1u, 7u, 239u, 1599u}) {
      EXPECT_EQ(run(apart, x), x * k);
      EXPECT_EQ(run(inPlace, x), x * k);
    }
  }
  // The divisions are exact for coordinates and row byte counts.
  for (uint32_t d : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 10u, 12u}) {
    SCOPED_TRACE("d " + std::to_string(d));
    const Words apart = emit([d](int32_t* n, uint32_t** c) { EmitDivConst(1, 0, d, 12, n, c); });
    for (uint32_t x = 0; x < 4800; x += 7) EXPECT_EQ(run(apart, x), x / d) << x;
  }
}

}  // namespace
}  // namespace camimg
