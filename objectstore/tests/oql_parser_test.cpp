// Query-language parser: texts that parse and the trees they give, and bad
// texts with the position and rest-of-text the error reports.
#include <gtest/gtest.h>

#include <string>

#include "oqlutil.h"

namespace {

struct GoodCase {
  const char* legend;
  const char16_t* text;
  const char* tree;
};

TEST(ovnCOQLParser, ConditionsParseIntoTrees) {
  const GoodCase cases[] = {
      {"no blanks", u"a==1", "(== a 1)"},
      {"leading and trailing blanks and tabs", u" \t a == 1 \t ", "(== a 1)"},
      {"parameter", u"Attached == @P0", "(== Attached @P0)"},
      {"parameter starting with a digit", u"x==@1", "(== x @1)"},
      {"subtraction left-associative", u"a - b - c", "(- (- a b) c)"},
      {"comparisons chain left to right", u"a < b < c", "(< (< a b) c)"},
      {"&& binds tighter than ||", u"a || b && c", "(|| a (&& b c))"},
      {"&& binds tighter than || on the left", u"a && b || c", "(|| (&& a b) c)"},
      {"LIKE binds tighter than ==", u"a == b LIKE c", "(== a (LIKE b c))"},
      {"LIKE with two spaces", u"Name LIKE  'x%'", "(LIKE Name 'x%')"},
      {"product before sum", u"a + b * c", "(+ a (* b c))"},
      {"unary minus on one primary", u"-a * b", "(* (-a) b)"},
      {"not on one primary", u"!a == b", "(== (!a) b)"},
      {"minus before a number is a prefix", u"-5", "(-5)"},
      {"nested prefixes through parentheses", u"-(-a)", "(-(-a))"},
      {"parentheses regroup", u"(a || b) && c", "(&& (|| a b) c)"},
      {"exponent mark upper case", u"x == 1E5", "(== x 100000d)"},
      {"trailing point", u"x == 1.", "(== x 1d)"},
      {"second point ends the number value", u"x == 1.2.3", "(== x 1.2d)"},
      {"large integer clamps", u"x == 99999999999", "(== x 2147483647)"},
      {"other quote inside a string", u"n == \"it's\"", "(== n 'it's')"},
      {"empty string", u"n == ''", "(== n '')"},
      {"reference path", u"Owner.Name == 'x'", "(== Owner:Name 'x')"},
      {"path ends before a dot without a letter", u"a.b1 != 2", "(!= a:b1 2)"},
      {"division and not-equal", u"x != 0 && y / x > 1", "(&& (!= x 0) (> (/ y x) 1))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSObjectPtr<ovnCOQLParseResult> r;
    ASSERT_TRUE(ParseText(c.text, r));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetError(), nullptr);
    ASSERT_NE(r->GetTree(), nullptr);
    ASSERT_NE(r->GetEntityTree(), nullptr);
    EXPECT_EQ(Dump(r->GetTree()->PeekRoot()), c.tree);
  }
}

struct BadCase {
  const char* legend;
  const char16_t* text;
  int32_t position;
  const char* rest;
};

TEST(ovnCOQLParser, BadTextsReportWhereParsingStopped) {
  const BadCase cases[] = {
      {"single equals", u"a = 1", 2, "= 1"},
      {"lower-case like", u"Name like 'x%'", 5, "like 'x%'"},
      {"LIKE without a space after it", u"Name LIKE'x%'", 5, "LIKE'x%'"},
      {"lower-case exponent fails conversion", u"x == 1e5", 5, "1e5"},
      {"exponent then letters", u"x == 1e5abc", 5, "1e5abc"},
      {"leading point", u"x == .5", 5, ".5"},
      {"unterminated string", u"'abc", 0, "'abc"},
      {"@ without a name", u"@", 0, "@"},
      {"two prefixes", u"--5", 1, "-5"},
      {"double dot in a path", u"a.b..c", 3, "..c"},
      {"dot then blank", u"a. b", 1, ". b"},
      {"missing closing parenthesis", u"(a", 2, ""},
      {"stray closing parenthesis", u"a)", 1, ")"},
      {"missing right operand", u"a + ", 4, ""},
      {"empty text", u"", 0, ""},
      {"blanks only", u"   ", 3, ""},
      {"line break is no blank", u"a ==\n1", 4, "\n1"},
      {"lone ampersand", u"a & b", 2, "& b"},
      {"underscore in a parameter name", u"a == @P_1", 7, "_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSObjectPtr<ovnCOQLParseResult> r;
    EXPECT_FALSE(ParseText(c.text, r));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetTree(), nullptr);
    EXPECT_EQ(r->GetEntityTree(), nullptr);
    ASSERT_NE(r->GetError(), nullptr);
    EXPECT_EQ(r->GetError()->GetPosition(), c.position);
    EXPECT_EQ(Narrow(r->GetError()->GetText().c_str()), c.rest);
  }
}

TEST(ovnCOQLParser, EntitiesAreSharedByExactNameOnly) {
  ovnCUDSObjectPtr<ovnCOQLParseResult> r;
  ASSERT_TRUE(ParseText(u"A.x == 1 && A.y == 2 && a.x == 3 && B.C.z == 4", r));
  ovnCEntityNode* root = r->GetEntityTree()->GetRoot();
  ASSERT_EQ(root->GetChildCount(), 3);  // A, a, B
  EXPECT_EQ(Narrow(root->ChildAt(0)->GetValue().c_str()), "A");
  EXPECT_EQ(Narrow(root->ChildAt(1)->GetValue().c_str()), "a");
  ovnCEntityNode* b = root->ChildAt(2);
  ASSERT_EQ(b->GetChildCount(), 1);
  EXPECT_EQ(Narrow(b->ChildAt(0)->GetValue().c_str()), "C");
  EXPECT_EQ(root->ChildAt(0)->GetChildCount(), 0);
}

// A self reference named twice must reach the grandparent, not fold back
// onto the parent's entity (found 2026-12, entity lookup compared the
// parent's own name first).
TEST(ovnCOQLParser, RepeatedReferenceNameReachesASecondLevel) {
  ovnCUDSObjectPtr<ovnCOQLParseResult> r;
  ASSERT_TRUE(ParseText(u"Parent.Parent.Name == 'x'", r));
  EXPECT_EQ(Dump(r->GetTree()->PeekRoot()), "(== Parent.Parent:Name 'x')");
}

TEST(ovnCOQLParser, HostileNestingFailsInsteadOfExhaustingTheStack) {
  std::u16string deep(10000, u'(');
  deep += u"a";
  ovnCUDSObjectPtr<ovnCOQLParseResult> r;
  EXPECT_FALSE(ParseText(deep.c_str(), r));
  ASSERT_NE(r->GetError(), nullptr);
  EXPECT_EQ(r->GetError()->GetPosition(), ovnCOQLParser::kMaxNesting);

  std::u16string longChain = u"a";
  for (int i = 0; i < 20000; ++i) longChain += u"+a";
  EXPECT_FALSE(ParseText(longChain.c_str(), r));

  std::u16string fine = u"a";
  for (int i = 0; i < 500; ++i) fine += u" + a";
  EXPECT_TRUE(ParseText(fine.c_str(), r));
}

TEST(ovnCOQLParser, LevelMasksStepFromLooseToTight) {
  EXPECT_EQ(ovnCOQLParser::NextLevel(ovnOqlLevelOr), ovnOqlLevelAnd);
  EXPECT_EQ(ovnCOQLParser::NextLevel(ovnOqlLevelAnd), 4127);
  EXPECT_EQ(ovnCOQLParser::NextLevel(4127), 32);
  EXPECT_EQ(ovnCOQLParser::NextLevel(32), 3072);
  EXPECT_EQ(ovnCOQLParser::NextLevel(3072), 768);
  EXPECT_EQ(ovnCOQLParser::NextLevel(768), 0);
  EXPECT_TRUE(ovnCOQLParser::IsLogicalLevel(ovnOqlLevelOr));
  EXPECT_TRUE(ovnCOQLParser::IsLogicalLevel(ovnOqlLevelAnd));
  EXPECT_FALSE(ovnCOQLParser::IsLogicalLevel(4127));
}

}  // namespace
