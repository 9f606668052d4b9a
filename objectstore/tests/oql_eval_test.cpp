// Evaluation of parsed conditions over an evaluation context of plain field
// maps: null handling, errors, parameters, unbound and absent entities,
// short-circuit logic and per-evaluation caches; index candidates.
#include <gtest/gtest.h>

#include <vector>

#include "oqlutil.h"

namespace {

struct Evaluated {
  int32_t status;
  std::string value;
};

Evaluated Eval(const char16_t* text, MapEvalContext& ctx) {
  ovnCUDSObjectPtr<ovnCOQLParseResult> r;
  if (!ParseText(text, r)) return {-1, "parse error"};
  ovnCStdVariant v;
  const int32_t s = r->GetTree()->Evaluate(v, &ctx);
  return {s, s == 0 ? ValueText(v) : ""};
}

void Fill(MapEvalContext& ctx) {
  auto& f = ctx.records[""];
  f["Name"] = ovnCStdVariant();  // null
  f["Name2"] = ovnCStdVariant();
  f["Title"] = VText(u"abc");
  f["Flag"] = VInt(1);
  f["x"] = VInt(0);
  f["y"] = VInt(10);
  f["Age"] = VInt(30);
  f["OID"] = VInt(5);
}

struct EvalCase {
  const char* legend;
  const char16_t* text;
  int32_t status;
  const char* value;
};

TEST(ovnCOQLTree, EvaluatesConditionsOverBoundFields) {
  const EvalCase cases[] = {
      {"null equals text is false", u"Name == 'x'", 0, "false"},
      {"null differs from text", u"Name != 'x'", 0, "true"},
      {"text differs from null", u"'x' != Name", 0, "true"},
      {"two nulls are equal", u"Name == Name2", 0, "true"},
      {"null is not less", u"Name < 'x'", 0, "false"},
      {"two nulls are <=", u"Name <= Name2", 0, "true"},
      {"incomparable values fail", u"Title < 5", UDS_E_OQL_BINARY, ""},
      {"divide by zero constant", u"y / 0", UDS_E_OQL_DIVZERO, ""},
      {"divide by null reaches Apply", u"y / Name", UDS_E_OQL_BINARY, ""},
      {"arithmetic", u"y * 2 + Age", 0, "50"},
      {"LIKE prefix", u"Title LIKE 'ab%'", 0, "true"},
      {"LIKE on a number is false", u"Age LIKE '3%'", 0, "false"},
      {"minus on null stays null", u"-Name", 0, "null"},
      {"not on a string fails", u"!Title", UDS_E_OQL_UNARY, ""},
      {"missing field", u"Nope == 1", UDS_E_NOFIELDNAME, ""},
      {"&& short-circuits a division by zero", u"x != 0 && y / x > 1", 0, "false"},
      {"|| short-circuits a division by zero", u"x == 0 || y / x > 1", 0, "true"},
      {"&& evaluates the right side when needed", u"Flag == 1 && y / x > 1", UDS_E_OQL_DIVZERO, ""},
      {"|| of two false sides", u"Flag == 2 || Age > 40", 0, "false"},
      {"unbound entity asks for a join", u"Owner.Name == 'x'", UDS_S_FALSE, ""},
      {"no record behind the entity gives 0", u"Gone.Name == 'x'", 0, "0"},
      {"|| with no record takes the other side", u"Gone.Name == 'x' || Flag == 1", 0, "true"},
      {"unary over no record passes the status on", u"-Gone.Age", UDS_E_OQL_EVAL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    MapEvalContext ctx;
    Fill(ctx);
    ctx.noRecord["Gone"] = true;
    const Evaluated e = Eval(c.text, ctx);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.value, c.value);
  }
}

TEST(ovnCOQLTree, ParametersMustHoldExactlyOneValue) {
  MapEvalContext ctx;
  Fill(ctx);
  ctx.SetParam("P0", {VInt(30)});
  EXPECT_EQ(Eval(u"Age == @P0", ctx).value, "true");
  ctx.SetParam("P0", {VInt(1), VInt(2)});
  EXPECT_EQ(Eval(u"Age == @P0", ctx).status, UDS_E_OQL_PARAMTYPE);
  ctx.SetParam("P0", {});
  EXPECT_EQ(Eval(u"Age == @P0", ctx).status, UDS_E_OQL_PARAMTYPE2);
  EXPECT_EQ(Eval(u"Age == @p0", ctx).status, UDS_E_OQL_PARAMNOTFOUND);
}

TEST(ovnCOQLTree, CachedValuesLastUntilReset) {
  MapEvalContext ctx;
  Fill(ctx);
  ovnCUDSObjectPtr<ovnCOQLParseResult> r;
  ASSERT_TRUE(ParseText(u"Age + 1", r));
  ovnCStdVariant v;
  ASSERT_EQ(r->GetTree()->Evaluate(v, &ctx), 0);
  EXPECT_EQ(ValueText(v), "31");
  ctx.records[""]["Age"] = VInt(40);
  ASSERT_EQ(r->GetTree()->Evaluate(v, &ctx), 0);
  EXPECT_EQ(ValueText(v), "31");
  r->GetTree()->ResetCaches();
  ASSERT_EQ(r->GetTree()->Evaluate(v, &ctx), 0);
  EXPECT_EQ(ValueText(v), "41");
}

TEST(ovnCOQLParameterMap, NamesAreExactAndReplaceable) {
  ovnCUDSObjectPtr<ovnCOQLParameterMap> map(ovnCOQLParameterMap::Create());
  map->SetParam(u"P0", nullptr);
  ovnCUDSObjectPtr<ovnCOQLParameter> p;
  EXPECT_FALSE(map->GetParameter(u"P0", p.Receive()));
  ASSERT_TRUE(map->SetParamValue(u"P0", VInt(1)));
  ASSERT_TRUE(map->SetParamValue(u"P0", VInt(2)));
  ASSERT_TRUE(map->GetParameter(u"P0", p.Receive()));
  ovnCStdVariant v;
  ASSERT_TRUE(p->GetValueAt(0, v));
  EXPECT_EQ(ValueText(v), "2");
  EXPECT_FALSE(p->GetValueAt(1, v));
  EXPECT_EQ(ValueText(v), "2");
  map->DeleteParam(u"P0");
  EXPECT_FALSE(map->GetParameter(u"P0", p.Receive()));
}

struct CandidateCase {
  const char* legend;
  const char16_t* text;
  std::vector<std::string> candidates;  // "field op value"
};

TEST(ovnCOQLTree, CollectsIndexCandidatesFromTopLevelAnds) {
  const CandidateCase cases[] = {
      {"equality", u"Name == 'x'", {"Name == 'x'"}},
      {"constant on the left is mirrored", u"'x' == Name", {"Name == 'x'"}},
      {"less mirrored to greater", u"5 < Age", {"Age > 5"}},
      {"a range", u"Age >= 18 && Age < 65", {"Age >= 18", "Age < 65"}},
      {"prefix pattern", u"Name LIKE 'ab%'", {"Name LIKE 'ab'"}},
      {"exact pattern becomes equality", u"Name LIKE 'abc'", {"Name == 'abc'"}},
      {"leading wildcard", u"Name LIKE '%ab'", {}},
      {"inner wildcard", u"Name LIKE 'a%b'", {}},
      {"single-unit wildcard", u"Name LIKE 'a?'", {}},
      {"pattern on the left", u"'ab%' LIKE Name", {}},
      {"parameter", u"Name == @P0", {}},
      {"field behind a reference", u"Owner.Name == 'x'", {}},
      {"not-equal", u"Name != 'x'", {}},
      {"nested ands in text order",
       u"(A == 1 && B == 2) && C == 3",
       {"A == 1", "B == 2", "C == 3"}},
      {"or gives none", u"A == 1 || B == 2", {}},
      {"nothing under an or", u"A == 1 && (B == 2 || C == 3)", {"A == 1"}},
      {"object id", u"OID == 7", {"OID == 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSObjectPtr<ovnCOQLParseResult> r;
    ASSERT_TRUE(ParseText(c.text, r));
    ovnCOQLIdxCandidateList list;
    const int32_t n = r->GetTree()->CollectIndexCandidates(list);
    ASSERT_EQ(n, static_cast<int32_t>(list.size()));
    std::vector<std::string> got;
    for (auto& cand : list)
      got.push_back(Narrow(cand->GetFieldName().c_str()) + " " + OpText(cand->GetOperator()) + " " +
                    ValueText(cand->GetValue()));
    EXPECT_EQ(got, c.candidates);
  }
}

}  // namespace
