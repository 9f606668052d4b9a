// ARM words from the emitters, compared as words with encodings assembled
// by hand from the architecture's tables; the sizing pass counts exactly
// what the emitting pass writes.
#include "codegen_testing.h"
#include "media/armemit.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using codegen_testing::emit;
using codegen_testing::Words;

TEST(ArmEmit, SingleInstructionsEncodeAsTheArchitectureGivesThem) {
  struct Case {
    const char* what;
    std::function<void(ArmCodeGen*)> calls;
    uint32_t word;
  } cases[] = {
      {"add r0, r1, r2", [](ArmCodeGen* g) { ArmEmitDp(kArmAdd, 0, 1, 2, g); }, 0xE0810002},
      {"mov r0, r1, asr #3", [](ArmCodeGen* g) { ArmEmitDpShift(kArmMov, 0, 0, 1, 2, 3, g); },
       0xE1A001C1},
      {"mov r0, r1, lsr r2", [](ArmCodeGen* g) { ArmEmitDpRegShift(kArmMov, 0, 0, 1, 1, 2, g); },
       0xE1A00231},
      {"cmp r3, #4", [](ArmCodeGen* g) { ArmEmitDpImm(kArmCmp, 0, 3, 4, 0, g); }, 0xE3530004},
      {"mov r1, #0x278", [](ArmCodeGen* g) { ArmEmitDpImm(kArmMov, 1, 0, 0x9E, 1, g); },
       0xE3A01F9E},
      {"qadd r0, r1, r2", [](ArmCodeGen* g) { ArmEmitDpRegShift(kArmQadd, 0, 2, 1, 0, 0, g); },
       0xE1020051},
      {"qsub r0, r1, r2", [](ArmCodeGen* g) { ArmEmitDpRegShift(kArmQsub, 0, 2, 1, 0, 0, g); },
       0xE1220051},
      {"qdsub r0, r1, r2", [](ArmCodeGen* g) { ArmEmitDpRegShift(kArmQdsub, 0, 2, 1, 0, 0, g); },
       0xE1620051},
      {"mul r0, r1, r2", [](ArmCodeGen* g) { ArmEmitMul(kArmMul, 0, 1, 2, 0, g); }, 0xE0000291},
      {"mla r0, r1, r2, r3", [](ArmCodeGen* g) { ArmEmitMul(kArmMla, 0, 1, 2, 3, g); }, 0xE0203291},
      {"smlawb r0, r1, r2, r3",
       [](ArmCodeGen* g) { ArmEmitDspMul(kArmSmlaw, 0, 1, 2, 3, 1, 0, g); }, 0xE1203281},
      {"smulbb r0, r1, r2", [](ArmCodeGen* g) { ArmEmitDspMul(kArmSmul, 0, 1, 2, 9, 0, 0, g); },
       0xE1600281},
      {"smulwb r0, r1, r2", [](ArmCodeGen* g) { ArmEmitDspMul(kArmSmulw, 0, 1, 2, 9, 0, 0, g); },
       0xE12002A1},
      {"smlatt r0, r1, r2, r3", [](ArmCodeGen* g) { ArmEmitDspMul(kArmSmla, 0, 1, 2, 3, 1, 1, g); },
       0xE10032E1},
      {"ldr r0, [r1, #4]", [](ArmCodeGen* g) { ArmEmitLdrStr(kArmLdr, 0, 1, 4, g); }, 0xE5910004},
      {"str r0, [r1, #-4]", [](ArmCodeGen* g) { ArmEmitLdrStr(kArmStr, 0, 1, -4, g); }, 0xE5010004},
      {"ldr r0, [r1, #4]!",
       [](ArmCodeGen* g) {
         ArmSetModifier(1, g);
         ArmEmitLdrStr(kArmLdr, 0, 1, 4, g);
       },
       0xE5B10004},
      {"ldrb r0, [r1], #1",
       [](ArmCodeGen* g) {
         ArmSetModifier(0x12, g);
         ArmEmitLdrStr(kArmLdr, 0, 1, 1, g);
       },
       0xE4D10001},
      {"ldrh r0, [r1, #0x12]",
       [](ArmCodeGen* g) {
         ArmSetModifier(0x20, g);
         ArmEmitLdrStr(kArmLdr, 0, 1, 0x12, g);
       },
       0xE1D101B2},
      {"strh r0, [r1], #2",
       [](ArmCodeGen* g) {
         ArmSetModifier(0x22, g);
         ArmEmitLdrStr(kArmStr, 0, 1, 2, g);
       },
       0xE0C100B2},
      {"ldrsh r0, [r1, #-2]",
       [](ArmCodeGen* g) {
         ArmSetModifier(0x60, g);
         ArmEmitLdrStr(kArmLdr, 0, 1, -2, g);
       },
       0xE15100F2},
      {"ldrsb r0, [r1, #1] (signed)",
       [](ArmCodeGen* g) {
         ArmSetModifier(4, g);
         ArmEmitLdrStr(kArmLdr, 0, 1, 1, g);
       },
       0xE1D100D1},
      {"pld [r1, #32]", [](ArmCodeGen* g) { ArmEmitLdrStr(kArmPld, 0, 1, 32, g); }, 0xF5D1F020},
      {"ldr r0, [r1, r2, lsl #2]",
       [](ArmCodeGen* g) { ArmEmitLdrStrReg(kArmLdr, 0, 1, 2, 0, 2, g); }, 0xE7910102},
      {"ldr r0, [r1, -r2]", [](ArmCodeGen* g) { ArmEmitLdrStrReg(kArmLdr, 0, 1, -2, 0, 0, g); },
       0xE7110002},
      {"ldrh r0, [r1, r2]",
       [](ArmCodeGen* g) {
         ArmSetModifier(0x20, g);
         ArmEmitLdrStrReg(kArmLdr, 0, 1, 2, 0, 0, g);
       },
       0xE19100B2},
      {"ldmia r0!, {r1, r2}",
       [](ArmCodeGen* g) {
         ArmSetModifier(0x11, g);
         ArmEmitLdmStm(kArmLdm, 0, 6, g);
       },
       0xE8B00006},
      {"stmdb sp!, {r4, lr}",
       [](ArmCodeGen* g) {
         ArmSetModifier(0x14, g);
         ArmEmitLdmStm(kArmStm, 13, 0x4010, g);
       },
       0xE92D4010},
      {"ldmia sp!, {r4, pc}",
       [](ArmCodeGen* g) {
         ArmSetModifier(0x14, g);
         ArmEmitLdmStm(kArmLdm, 13, 0x8010, g);
       },
       0xE8BD8010},
      {"b . (to itself)", [](ArmCodeGen* g) { ArmEmitBranch(kArmB, -8, g); }, 0xEAFFFFFE},
      {"bl +8", [](ArmCodeGen* g) { ArmEmitBranch(kArmBl, 0, g); }, 0xEB000000},
      {"blx +10", [](ArmCodeGen* g) { ArmEmitBranch(kArmBlx, 2, g); }, 0xFB000000},
      {"addeqs r0, r1, r2",
       [](ArmCodeGen* g) {
         ArmSetCond(0, g);
         ArmSetModifier(1, g);
         ArmEmitDp(kArmAdd, 0, 1, 2, g);
       },
       0x00910002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(emit(c.calls), Words{c.word});
  }
}

TEST(ArmEmit, ConditionsAndModifiersApplyToOneInstructionAndNotInTheSizingPass) {
  EXPECT_EQ(emit([](ArmCodeGen* g) {
              ArmSetCond(1, g);
              ArmSetModifier(1, g);
              ArmEmitDp(kArmSub, 0, 0, 1, g);
              ArmEmitDp(kArmSub, 0, 0, 1, g);
            }),
            (Words{0x10500001, 0xE0400001}));
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  ArmSetCond(0, &g);
  ArmSetModifier(1, &g);
  EXPECT_EQ(g.cond, kArmAlways);
  EXPECT_EQ(g.modifier, 0);
  ArmEmitDp(kArmAdd, 0, 1, 2, &g);
  EXPECT_EQ(g.count, 1);
}

TEST(ArmEmit, ConstantSequencesTakeTheirChunks) {
  struct Case {
    const char* what;
    std::function<void(ArmCodeGen*)> calls;
    Words words;
  } cases[] = {
      {"load 0", [](ArmCodeGen* g) { ArmEmitLoadConst(0, 0, g); }, {0xE3A00000}},
      {"load -256", [](ArmCodeGen* g) { ArmEmitLoadConst(0, -256, g); }, {0xE3E000FF}},
      {"load 0x12345678",
       [](ArmCodeGen* g) { ArmEmitLoadConst(1, 0x12345678, g); },
       {0xE3A01F9E, 0xE2811B15, 0xE281178D, 0xE2811304}},
      {"load 0x10001 keeps its zero chunk",
       [](ArmCodeGen* g) { ArmEmitLoadConst(2, 0x10001, g); },
       {0xE3A02001, 0xE2822C00, 0xE2822801}},
      {"add 0 to itself", [](ArmCodeGen* g) { ArmEmitAddConst(0, 0, 0, g); }, {}},
      {"add 0 elsewhere", [](ArmCodeGen* g) { ArmEmitAddConst(0, 1, 0, g); }, {0xE2810000}},
      {"add -4", [](ArmCodeGen* g) { ArmEmitAddConst(0, 0, -4, g); }, {0xE2400F01}},
      {"sub -4", [](ArmCodeGen* g) { ArmEmitSubConst(0, 0, -4, g); }, {0xE2800F01}},
      {"add 0x1234",
       [](ArmCodeGen* g) { ArmEmitAddConst(0, 1, 0x1234, g); },
       {0xE2810F8D, 0xE2800B04}},
      {"and 0xF800", [](ArmCodeGen* g) { ArmEmitAndConst(0, 1, 0xF800, g); }, {0xE2010B3E}},
      {"cmp 255", [](ArmCodeGen* g) { ArmEmitCmpConst(1, 2, 255, g); }, {0xE35100FF}},
      {"cmp 256", [](ArmCodeGen* g) { ArmEmitCmpConst(1, 2, 256, g); }, {0xE3510C01}},
      {"cmp 257 through r2",
       [](ArmCodeGen* g) { ArmEmitCmpConst(1, 2, 257, g); },
       {0xE3A02001, 0xE2822C01, 0xE1510002}},
      {"pc + 0x40 in 8 bits", [](ArmCodeGen* g) { ArmEmitPcAddr(0, 0x40, 8, g); }, {0xE28F0D01}},
      {"pc + 0x1234 in 16 bits",
       [](ArmCodeGen* g) { ArmEmitPcAddr(0, 0x1234, 16, g); },
       {0xE28F0F8D, 0xE2800B04}},
      {"pc + 4 in 16 bits: still two",
       [](ArmCodeGen* g) { ArmEmitPcAddr(0, 4, 16, g); },
       {0xE28F0F01, 0xE2800B00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(emit(c.calls), c.words);
  }
}

TEST(ArmEmit, DividesAndMultipliesByConstants) {
  struct Case {
    const char* what;
    std::function<void(ArmCodeGen*)> calls;
    Words words;
  } cases[] = {
      {"r1 /= 1", [](ArmCodeGen* g) { ArmEmitDivConst(1, 1, 2, 1, 65535, g); }, {}},
      {"r0 = r1 / 1", [](ArmCodeGen* g) { ArmEmitDivConst(0, 1, 2, 1, 65535, g); }, {0xE1A00001}},
      {"r0 = r1 / 8", [](ArmCodeGen* g) { ArmEmitDivConst(0, 1, 2, 8, 65535, g); }, {0xE1A001C1}},
      {"r0 = r1 / 2", [](ArmCodeGen* g) { ArmEmitDivConst(0, 1, 2, 2, 65535, g); }, {0xE1A000C1}},
      {"r0 = r1 / 3",
       [](ArmCodeGen* g) { ArmEmitDivConst(0, 1, 2, 3, 65535, g); },
       {0xE2810001, 0xE0800100, 0xE0800200, 0xE0800400, 0xE1A00840}},
      {"r0 = r1 / 5",
       [](ArmCodeGen* g) { ArmEmitDivConst(0, 1, 2, 5, 65534, g); },
       // mov r0, #13107 (two chunks), mla r0, r1, r0, r0, sub, asr
       {0xE3A00033, 0xE2800C33, 0xE0200091, 0xE2400001, 0xE1A00840}},
      {"r1 = r1 / 7 through r2",
       [](ArmCodeGen* g) { ArmEmitDivConst(1, 1, 2, 7, 32766, g); },
       {0xE3A02092, 0xE2822C24, 0xE0222291, 0xE2421001, 0xE1A01841}},
      {"* -4", [](ArmCodeGen* g) { ArmEmitMulConst(0, 1, 2, -4, g); }, {0xE1A00101, 0xE2600000}},
      {"* 10", [](ArmCodeGen* g) { ArmEmitMulConst(0, 1, 2, 10, g); }, {0xE3A0000A, 0xE0000091}},
      {"* 6 in place",
       [](ArmCodeGen* g) { ArmEmitMulConst(0, 0, 2, 6, g); },
       {0xE3A02006, 0xE0000092}},
      {"* 12 in place",
       [](ArmCodeGen* g) { ArmEmitMulConst(0, 0, 2, 12, g); },
       {0xE1A00100, 0xE0800080}},
      {"* 12", [](ArmCodeGen* g) { ArmEmitMulConst(0, 1, 2, 12, g); }, {0xE1A00101, 0xE0800181}},
      {"* 5", [](ArmCodeGen* g) { ArmEmitMulConst(0, 1, 2, 5, g); }, {0xE0810101}},
      {"* -1", [](ArmCodeGen* g) { ArmEmitMulConst(1, 1, 2, -1, g); }, {0xE2611000}},
      {"* 0", [](ArmCodeGen* g) { ArmEmitMulConst(0, 1, 2, 0, g); }, {0xE3A00000}},
      {"* 2", [](ArmCodeGen* g) { ArmEmitMulConst(0, 1, 2, 2, g); }, {0xE1A00081}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(emit(c.calls), c.words);
  }
}

// The reciprocal sequences go wrong past a divisor's exact range: the
// emitter refuses a bound beyond it instead of a wrong quotient.
TEST(ArmEmit, DivisionRefusesDividendsBeyondItsExactRange) {
  EXPECT_EQ(ArmDivConstExactUpTo(6), 16385);
  EXPECT_EQ(ArmDivConstExactUpTo(3), 65535);
  EXPECT_EQ(ArmDivConstExactUpTo(5), 65534);
  EXPECT_EQ(ArmDivConstExactUpTo(16), 0x7FFFFFFF);
  EXPECT_EQ(ArmDivConstExactUpTo(0), -1);
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  EXPECT_EQ(ArmEmitDivConst(0, 1, 2, 6, 16386, &g), 1);
  EXPECT_EQ(ArmEmitDivConst(0, 1, 2, 0, 10, &g), 1);
  EXPECT_EQ(g.count, 0);
  EXPECT_EQ(ArmEmitDivConst(0, 1, 2, 6, 16385, &g), 0);
  EXPECT_EQ(g.count, 5);  // two chunks of 10922, mla, sub, asr
}

TEST(ArmEmit, BytesRoundToWordsAndHoistingMovesTheLastWord) {
  const uint8_t table[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  ArmEmitBytes(table, sizeof table, &g);
  EXPECT_EQ(g.count, 3);
  Words out(3, 0xAABBCCDD);
  ArmCodeGenInit(&g);
  g.cursor = out.data();
  ArmEmitBytes(table, sizeof table, &g);
  EXPECT_EQ(out, (Words{0x04030201, 0x08070605, 0xAABB0A09}));
  EXPECT_EQ(g.cond, kArmAlways);

  EXPECT_EQ(emit([](ArmCodeGen* g) {
              ArmEmitDp(kArmAdd, 0, 1, 2, g);
              ArmEmitDp(kArmSub, 0, 1, 2, g);
              ArmEmitDp(kArmOrr, 0, 1, 2, g);
              ArmHoistLast(2, g);
            }),
            (Words{0xE1810002, 0xE0810002, 0xE0410002}));
}

TEST(ArmEmit, PcAddressesKeepTheirLengthOrRefuse) {
  ArmCodeGen g;
  ArmCodeGenInit(&g);
  EXPECT_EQ(ArmEmitPcAddr(0, 0x12345, 8, &g), 0);  // sizing: the offset is not known yet
  EXPECT_EQ(g.count, 1);
  EXPECT_EQ(ArmEmitPcAddr(0, 4, 12, &g), 1);
  EXPECT_EQ(g.count, 1);
  uint32_t word = 0;
  ArmCodeGenInit(&g);
  g.cursor = &word;
  EXPECT_EQ(ArmEmitPcAddr(0, 0x1234, 8, &g), 1);
  EXPECT_EQ(g.count, 0);
  EXPECT_EQ(ArmEmitPcAddr(0, 0x3FC, 8, &g), 0);
  EXPECT_EQ(word, 0xE28F0FFFu);
}

TEST(ArmEncode, SpansOfConstants) {
  struct Case {
    uint32_t v;
    int32_t start, span;
  } cases[] = {{0, 0, 1},     {1, 0, 1},       {0xFF, 0, 8},         {0x1FE, 0, 9},
               {0x3FC, 2, 8}, {0xF800, 10, 6}, {0x80000000u, 30, 2}, {0x12345678, 2, 27}};
  for (const Case& c : cases) {
    int32_t start = -1;
    EXPECT_EQ(ImmChunkSpan(c.v, &start), c.span) << c.v;
    EXPECT_EQ(start, c.start) << c.v;
    int32_t rot = -1;
    EXPECT_EQ(ArmImmSpan(c.v, &rot), c.span);
    EXPECT_EQ(rot, c.start);
  }
}

}  // namespace
