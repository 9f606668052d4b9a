// Query-language query: parse once, choose an index from the condition's
// candidates, evaluate per record and join through references by cloning
// the query for each child entity and filtering that entity's bound
// records. Clones share the evaluation context, so bindings made by the
// query that cloned them stay visible while they filter.
#include "ovnoqlquery.h"

#include <typeinfo>

#include <lodeaccess/uda.h>

#include "ovnprovider.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

// ---------------------------------------------------------------- condition

ovnCOQLCondition::ovnCOQLCondition(ovnCOQLIdxCandidate* candidate)
    : m_pCandidate(candidate), m_nPredicate(0) {
  const int32_t op = candidate ? candidate->GetOperator() : 0;
  if (op == ovnbopLe || op == ovnbopLeq || op == ovnbopGe || op == ovnbopGeq) m_nPredicate = op;
}

bool ovnCOQLCondition::IsLimitedRange(int32_t a, int32_t b) {
  const auto upper = [](int32_t op) { return op == ovnbopLe || op == ovnbopLeq; };
  const auto lower = [](int32_t op) { return op == ovnbopGe || op == ovnbopGeq; };
  return (upper(a) && lower(b)) || (lower(a) && upper(b));
}

int32_t ovnCOQLCondition::Filter(ovnCUDSRecord* record) {
  if (!record) return UDS_E_INVALIDARG;
  if (!m_nPredicate || !m_pCandidate) return UDS_E_INTERNAL;
  return FilterValue(record->GetFieldByName(m_pCandidate->GetFieldName().c_str()));
}

int32_t ovnCOQLCondition::FilterValue(const ovnCStdVariant* field) {
  if (!m_nPredicate || !m_pCandidate) return UDS_E_INTERNAL;
  if (!field) return UDS_E_NOFIELDNAME;
  ovnCStdVariant result;
  if (!ovnOqlApplyBinary(m_nPredicate, *field, m_pCandidate->GetValue(), result))
    return UDS_E_OQL_BINARY;
  return result.GetBool() ? 0 : UDS_S_REJECT_STOP;
}

// -------------------------------------------------------------------- query

ovnCOQLQuery::ovnCOQLQuery()
    : m_pParser(ovnCOQLParser::Create()), m_pContext(ovnCOQLEvalContext::Create()) {}

ovnCOQLQuery::~ovnCOQLQuery() {
  if (!m_bClone && m_pContext) m_pContext->ClearBindings();
}

void ovnCOQLQuery::SetQueryText(const char16_t* text) {
  m_pResult.Release();
  m_strText = text;
  m_bParsed = false;
  // The old text's range stop would cut the new text's scan short.
  m_pRange.Release();
  ForgetRowTest();
}

bool ovnCOQLQuery::Parse() {
  if (m_bParsed) return true;
  m_pResult.Release();
  ForgetRowTest();
  if (!m_pParser) return false;
  m_bParsed = m_pParser->Parse(m_strText.c_str(), m_pResult.Receive());
  if (m_bParsed && m_pResult->GetEntityTree()) m_pEntity = m_pResult->GetEntityTree()->GetRoot();
  return m_bParsed;
}

bool ovnCOQLQuery::GetParamMap(ovnCOQLParameterMap** out) {
  if (out) *out = nullptr;
  return m_pContext && m_pContext->GetParameterMap(out);
}

bool ovnCOQLQuery::Clone(ovnCEntityNode* entity, ovnCOQLQuery** out) {
  if (!out) return false;
  *out = nullptr;
  ovnCUDSObjectPtr<ovnCOQLQuery> q(new ovnCOQLQuery());
  if (!q) return false;
  q->m_pContext = m_pContext;
  q->m_pParser = m_pParser;
  q->m_pResult = m_pResult;
  q->m_pEntity = entity;
  q->m_strText = m_strText;
  q->m_bParsed = m_bParsed;
  q->m_join = m_join;
  q->m_bClone = true;
  *out = q.Detach();
  return true;
}

void ovnCOQLQuery::NullSubtree(ovnCEntityNode* entity) {
  if (!entity || !m_pContext) return;
  m_pContext->BindEntity(entity, nullptr);
  for (int32_t i = 0; i < entity->GetChildCount(); ++i) NullSubtree(entity->ChildAt(i));
}

int32_t ovnCOQLQuery::InitializeFilter(ovnCUDSContext*, int32_t tableId) {
  if (!m_bClone) {
    m_nTableId = tableId;
    // A range stop only holds along the index chosen with it: a new rowset
    // (another table, or a caller's pivot on another index) chooses anew.
    m_pRange.Release();
  }
  if (m_strText.empty() || m_bParsed) return 0;
  return Parse() ? 0 : UDS_E_OQL_INVALID;
}

bool ovnCOQLQuery::GetIndexForEntry(ovnCUDSContext* context, ovnCOQLIdxCandidate* candidate,
                                    ovnCDbIndexLayout** index, uint16_t* ordinal) {
  if (index) *index = nullptr;
  if (m_bClone || !context || !candidate) return false;
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (!context->QueryDbLayout(layout.Receive()) || !layout) return false;
  if (!layout->GetTable(m_nTableId, table.Receive()) || !table) return false;
  ovnCUDSObjectPtr<ovnCDbIndexEnum> indexes;
  if (!table->EnumIndexes(indexes.Receive()) || !indexes) return false;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> i;
  while (indexes->Next(i.Receive())) {
    if (!i || i->GetKeyCount() != 1) continue;
    const uint16_t key = i->GetKeyOrdinal(0);
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (!table->GetField(key, field.Receive()) || !field) continue;
    if (!field->GetName().compare_nocase(candidate->GetFieldName().c_str())) continue;
    if (ordinal) *ordinal = key;
    if (index) *index = i.Detach();
    return true;
  }
  return false;
}

namespace {

// The seek point in the key field's own kind, read as the condition's
// comparison reads the constant: a text against a number key is read as
// that number. A number against a text key, or a pattern on a number key,
// does not seek: the storage would order the point by another kind and
// miss rows that the condition takes.
bool KeyPoint(ovnCDbIndexLayout* index, uint16_t ordinal, int32_t op, const ovnCStdVariant& value,
              ovnCStdVariant* out) {
  ovnCDbTableLayout* table = index ? index->GetTable() : nullptr;
  ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
  if (!table || !table->GetField(ordinal, field.Receive()) || !field) return false;
  ovnCStdVariant typed;
  typed.propid = field->GetType();
  typed.wFlags = 0;
  const int32_t keyCode = typed.VariantGetType();
  typed.SetEmpty();
  const int32_t code = value.VariantGetType();
  if (keyCode == stdvt_text || op == ovnbopLike) {
    if (keyCode != stdvt_text || code != stdvt_text) return false;
    *out = value;
    return true;
  }
  if (code != stdvt_text) {
    *out = value;
    return true;
  }
  ovnCStdVariant text(value);
  return text.VariantConvertTo(keyCode, out);
}

// The object id seek reads its point as a 32-bit id.
bool OidPoint(const ovnCStdVariant& value, ovnCStdVariant* out) {
  if (value.VariantGetType() == stdvt_int32) {
    *out = value;
    return true;
  }
  ovnCStdVariant copy(value);
  return copy.VariantConvertTo(stdvt_int32, out);
}

bool SeekOf(int32_t op, ovnSeekType* seek) {
  switch (op) {
    case ovnbopLe: *seek = ovnSeekLess; return true;
    case ovnbopLeq: *seek = ovnSeekLessEqual; return true;
    case ovnbopGe: *seek = ovnSeekGreater; return true;
    case ovnbopGeq: *seek = ovnSeekGreaterEqual; return true;
    case ovnbopEq: *seek = ovnSeekEqual; return true;
    case ovnbopLike: *seek = ovnSeekPrefix; return true;
    default: return false;
  }
}

// The comparison of VariantCompare, with the usual kinds of constant read
// in place instead of copied.
int32_t CompareWithConstant(const ovnCStdVariant& l, const ovnCStdVariant& r) {
  switch (r.VariantGetType()) {
    case stdvt_text: return l.VariantCompareWithText(r.GetText());
    case stdvt_double: return l.VariantCompareWith<double>(r.VariantGetAs<double>());
    case stdvt_uint32: return l.VariantCompareWith<uint32_t>(r.VariantGetAs<uint32_t>());
    case stdvt_int32: return l.VariantCompareWith<int32_t>(r.VariantGetAs<int32_t>());
    case stdvt_uint16: return l.VariantCompareWith<uint16_t>(r.VariantGetAs<uint16_t>());
    case stdvt_int16: return l.VariantCompareWith<int16_t>(r.VariantGetAs<int16_t>());
    default: return l.VariantCompare(r);
  }
}

// A comparison operator applied as the tree's operators apply it (nulls
// first, then the three-way comparison): 1 true, 0 false, -1 the operator
// fails (the values are not comparable).
int32_t ApplyRowStep(int32_t op, const ovnCStdVariant& l, const ovnCStdVariant& r) {
  if (op == ovnbopLike) return l.VariantLike(r) ? 1 : 0;
  const bool lNull = l.IsNull(), rNull = r.IsNull();
  if (lNull || rNull) {
    switch (op) {
      case ovnbopLe:
      case ovnbopGe: return 0;
      case ovnbopNeq: return lNull != rNull ? 1 : 0;
      default: return lNull && rNull ? 1 : 0;  // <=, >=, ==
    }
  }
  const int32_t c = CompareWithConstant(l, r);
  if (c == ovnCmpNone) return -1;
  switch (op) {
    case ovnbopLe: return c == ovnCmpLess ? 1 : 0;
    case ovnbopLeq: return c == ovnCmpLess || c == ovnCmpEqual ? 1 : 0;
    case ovnbopGe: return c == ovnCmpGreater ? 1 : 0;
    case ovnbopGeq: return c == ovnCmpGreater || c == ovnCmpEqual ? 1 : 0;
    case ovnbopEq: return c == ovnCmpEqual ? 1 : 0;
    case ovnbopNeq: return c == ovnCmpLess || c == ovnCmpGreater ? 1 : 0;
    default: return -1;
  }
}

}  // namespace

bool ovnCOQLQuery::GetIndexInfo(ovnCUDSContext* context, ovnCDbIndexLayout** indexOut,
                                ovnSeekType* seekOut, ovnCDbVariantList** pointsOut) {
  if (indexOut) *indexOut = nullptr;
  if (pointsOut) *pointsOut = nullptr;
  if (!m_bParsed || m_bClone || !context || !m_pResult || !m_pResult->GetTree()) return false;
  ovnCOQLIdxCandidateList candidates;
  m_pResult->GetTree()->CollectIndexCandidates(candidates);
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  if (!context->QueryDbLayout(layout.Receive()) || !layout) return false;

  ovnCUDSObjectPtr<ovnCDbIndexLayout> chosen;
  ovnCUDSObjectPtr<ovnCDbVariantList> points;
  ovnCUDSObjectPtr<ovnCOQLIdxCandidate> first;
  uint16_t chosenOrdinal = 0;
  ovnSeekType seek = ovnSeekNone;
  for (auto& c : candidates) {
    ovnCStdVariant point;
    if (c->GetFieldName() == u"OID" && c->GetOperator() == ovnbopEq &&
        OidPoint(c->GetValue(), &point)) {
      chosen.Release();
      first.Release();
      m_pRange.Release();
      points = ovnCDbVariantList::Create();
      if (!points) return false;
      points->Add(point);
      seek = ovnSeekByOID;
      break;
    }
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
    uint16_t ordinal = 0;
    if (!chosen) {
      if (!GetIndexForEntry(context, c, index.Receive(), &ordinal)) continue;
      ovnSeekType cseek = ovnSeekNone;
      if (!SeekOf(c->GetOperator(), &cseek)) return false;
      if (!KeyPoint(index, ordinal, c->GetOperator(), c->GetValue(), &point)) continue;
      seek = cseek;
      chosen = index;
      chosenOrdinal = ordinal;
      first = c;
      points = ovnCDbVariantList::Create();
      if (!points) return false;
      point.propid = (static_cast<uint32_t>(ordinal) << 16) | (point.propid & 0xFFFFu);
      points->Add(point);
      continue;
    }
    if (GetIndexForEntry(context, c, index.Receive(), &ordinal) && index->IsEqual(chosen) &&
        ordinal == chosenOrdinal &&
        ovnCOQLCondition::IsLimitedRange(first->GetOperator(), c->GetOperator())) {
      m_pRange = new ovnCOQLCondition(c);
      break;
    }
  }
  if (!chosen && seek != ovnSeekByOID) return false;
  if (seekOut) *seekOut = seek;
  if (indexOut) *indexOut = chosen.Detach();
  if (pointsOut) *pointsOut = points.Detach();
  return true;
}

int32_t ovnCOQLQuery::Filter(ovnCUDSRecord* record) {
  if (m_strText.empty()) return 0;
  if (!m_bParsed || !m_pResult || !m_pResult->GetTree() || !m_pContext) return UDS_E_OQL_INVALID;
  if (m_bClone) return FilterBound(record);
  // The query that started the filtering starts from no bindings and
  // holds no record once done with it.
  const int32_t s = FilterBound(record);
  m_pContext->DropRecords();
  return s;
}

int32_t ovnCOQLQuery::FilterRow(const ovnCUDSRowValues& row) {
  // A derived query may filter records its own way: only the plain query
  // answers for a row.
  if (typeid(*this) != typeid(ovnCOQLQuery)) return UDS_S_PROCEED;
  if (m_strText.empty()) return 0;
  if (m_bClone || !m_bParsed || !m_pResult || !m_pResult->GetTree() || !m_pContext || !row.layout)
    return UDS_S_PROCEED;
  if (m_pRange) {
    const ovnCOQLIdxCandidate* c = m_pRange->PeekCandidate();
    if (!c) return UDS_S_PROCEED;
    const int32_t s = m_pRange->FilterValue(m_pContext->RowField(row, c->GetFieldName()));
    if (s != 0) return s;
  }
  ovnCOQLTree* tree = m_pResult->GetTree();
  if (RowTestFor(row.layout)) {
    const int32_t truth = RunRowStep(0, row);
    if (truth >= 0) return truth ? 0 : UDS_S_REJECT;
  }
  // The same evaluation as for the record, with the root entity's fields
  // read from the row; only a plain answer decides.
  m_pContext->BindOnly(m_pEntity, nullptr);
  m_pContext->SetRow(m_pEntity, &row);
  ovnCStdVariant value;
  const int32_t e = tree->Evaluate(value, m_pContext);
  tree->ResetCaches();
  m_pContext->ClearRow();
  if (e != 0) return UDS_S_PROCEED;
  ovnCStdVariant n;
  if (value.VariantConvertTo(stdvt_int32, &n) && n.VariantGetAs<int32_t>() != 0) return 0;
  return UDS_S_REJECT;
}

bool ovnCOQLQuery::RowTestFor(ovnCDbTableLayout* layout) {
  ovnCOQLTree* tree = m_pResult ? m_pResult->GetTree() : nullptr;
  if (m_pRowTree.get() != tree || m_pRowLayout.get() != layout) {
    m_bRowTest = CompileRowTest(layout);
    m_pRowTree = tree;
    m_pRowLayout = layout;
  }
  return m_bRowTest;
}

namespace {

// Conditions over a row's stored values, folded as they are made, that
// become storage terms. Each one is a certainty about the tree's answer:
// false means "not known", never "the opposite".
class RejectTest {
 public:
  static constexpr int32_t kFalse = 0, kTrue = 1;
  static constexpr size_t kMaxNodes = 200;

  RejectTest() { m_nodes.resize(2); }
  bool Overflowed() const { return m_nodes.size() > kMaxNodes; }

  int32_t Leaf(const UdaRowTerm& term) {
    Node n;
    n.term = term;
    return Add(n);
  }
  int32_t Not(int32_t a) {
    if (a == kFalse || a == kTrue) return a == kFalse ? kTrue : kFalse;
    Node n;
    n.term.op = UDA_TERM_NOT;
    n.a = a;
    return Add(n);
  }
  int32_t And(int32_t a, int32_t b) {
    if (a == kFalse || b == kFalse) return kFalse;
    if (a == kTrue) return b;
    if (b == kTrue) return a;
    return Pair(UDA_TERM_AND, a, b);
  }
  int32_t Or(int32_t a, int32_t b) {
    if (a == kTrue || b == kTrue) return kTrue;
    if (a == kFalse) return b;
    if (b == kFalse) return a;
    return Pair(UDA_TERM_OR, a, b);
  }
  // Shared conditions are written out again at each use: a budget keeps a
  // deep condition from growing without bound.
  static constexpr size_t kMaxTerms = 256;
  void Emit(int32_t at, std::vector<UdaRowTerm>& out) const {
    if (out.size() > kMaxTerms) return;
    if (at == kFalse || at == kTrue) {
      UdaRowTerm t{};
      t.op = at == kTrue ? UDA_TERM_TRUE : UDA_TERM_FALSE;
      out.push_back(t);
      return;
    }
    const Node& n = m_nodes[static_cast<size_t>(at)];
    if (n.a >= 0) Emit(n.a, out);
    if (n.b >= 0) Emit(n.b, out);
    out.push_back(n.term);
  }

 private:
  struct Node {
    UdaRowTerm term{};
    int32_t a = -1, b = -1;
  };
  int32_t Pair(WORD op, int32_t a, int32_t b) {
    Node n;
    n.term.op = op;
    n.a = a;
    n.b = b;
    return Add(n);
  }
  int32_t Add(const Node& n) {
    m_nodes.push_back(n);
    return static_cast<int32_t>(m_nodes.size() - 1);
  }
  std::vector<Node> m_nodes;
};

// What is certain about a node: it is false, it is true, it answers at
// all (no failure); each a condition of RejectTest.
struct Certain {
  int32_t isFalse = RejectTest::kFalse;
  int32_t isTrue = RejectTest::kFalse;
  int32_t answers = RejectTest::kFalse;
};

WORD StorageCompare(int32_t op) {
  switch (op) {
    case ovnbopLe: return UDA_COMPARE_LT;
    case ovnbopLeq: return UDA_COMPARE_LE;
    case ovnbopGe: return UDA_COMPARE_GT;
    case ovnbopGeq: return UDA_COMPARE_GE;
    case ovnbopEq: return UDA_COMPARE_EQ;
    case ovnbopNeq: return UDA_COMPARE_NE;
    default: return 0;
  }
}

// The comparison true exactly where `compare` is false, for numbers
// without NaN (storage holds none).
WORD Opposite(WORD compare) {
  switch (compare) {
    case UDA_COMPARE_LT: return UDA_COMPARE_GE;
    case UDA_COMPARE_LE: return UDA_COMPARE_GT;
    case UDA_COMPARE_GT: return UDA_COMPARE_LE;
    case UDA_COMPARE_GE: return UDA_COMPARE_LT;
    case UDA_COMPARE_EQ: return UDA_COMPARE_NE;
    default: return UDA_COMPARE_EQ;
  }
}

}  // namespace

bool ovnCOQLQuery::GetStorageRejectTest(ovnCDbTableLayout* layout, std::vector<UdaRowTerm>* out) {
  if (!out) return false;
  out->clear();
  m_rejectPrefixes.clear();
  // As FilterRow: only the plain query's own row test, without a range stop.
  if (typeid(*this) != typeid(ovnCOQLQuery) || m_strText.empty() || m_bClone || !m_bParsed ||
      !m_pResult || !m_pResult->GetTree() || !m_pContext || m_pRange || !layout)
    return false;
  if (!RowTestFor(layout) || m_rowSteps.empty()) return false;
  RejectTest test;
  std::vector<ovnCUDSObjectPtr<ovnCDbFieldLayout>> fields;
  // Post-order over the steps: a step's children come after it, so walk
  // from the end.
  std::vector<Certain> certain(m_rowSteps.size());
  for (size_t i = m_rowSteps.size(); i-- > 0;) {
    const RowStep& step = m_rowSteps[i];
    Certain& c = certain[i];
    if (step.op == ovnbopAnd || step.op == ovnbopOr) {
      const Certain& l = certain[static_cast<size_t>(step.left)];
      const Certain& r = certain[static_cast<size_t>(step.right)];
      // The left side decides alone where it is false (&&) or true (||);
      // else the right side answers, once the left has answered.
      if (step.op == ovnbopAnd) {
        c.isFalse = test.Or(l.isFalse, test.And(l.answers, r.isFalse));
        c.isTrue = test.And(l.isTrue, r.isTrue);
        c.answers = test.And(l.answers, test.Or(l.isFalse, r.answers));
      } else {
        c.isFalse = test.And(l.isFalse, r.isFalse);
        c.isTrue = test.Or(l.isTrue, test.And(l.answers, r.isTrue));
        c.answers = test.And(l.answers, test.Or(l.isTrue, r.answers));
      }
      continue;
    }
    if (step.oid || step.ordinal == 0 || !step.constant) continue;
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    // The storage column must be the row's value the step reads.
    if (!layout->GetField(step.ordinal, field.Receive()) || !field ||
        field->GetOrdinal() != step.ordinal)
      continue;
    const WORD type = static_cast<WORD>(field->GetType());
    const ovnCStdVariant& k = *step.constant;
    UdaRowTerm isNull{};
    isNull.op = UDA_TERM_NULL;
    isNull.ordinal = step.ordinal;
    const int32_t nullValue = test.Leaf(isNull);
    if (step.op == ovnbopLike) {
      // A pattern's leading literal text must start the value; with only
      // '%' after it, starting with it is enough.
      if (type != CEVT_LPWSTR || k.VariantGetType() != stdvt_text || !k.GetText()) continue;
      const char16_t* pattern = k.GetText();
      size_t n = 0;
      while (pattern[n] && pattern[n] != u'%' && pattern[n] != u'?') ++n;
      bool onlyAny = pattern[n] != 0;
      for (size_t j = n; pattern[j]; ++j) onlyAny = onlyAny && pattern[j] == u'%';
      // The prefix lives in the terms, the pattern in the parse result.
      UdaRowTerm text{};
      text.op = UDA_TERM_PREFIX;
      text.ordinal = step.ordinal;
      text.value.propid = static_cast<CEPROPID>(step.ordinal) << 16 | CEVT_LPWSTR;
      text.value.val.lpwstr = const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(u""));
      const int32_t isText = test.Leaf(text);
      int32_t starts = isText;
      if (n > 0) {
        m_rejectPrefixes.emplace_back(pattern, n);
        text.value.val.lpwstr =
            const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(m_rejectPrefixes.back().c_str()));
        starts = test.Leaf(text);
      }
      c.isFalse = test.Or(nullValue, test.And(isText, test.Not(starts)));
      c.isTrue = onlyAny ? starts : RejectTest::kFalse;
      c.answers = RejectTest::kTrue;
      continue;
    }
    const WORD compare = StorageCompare(step.op);
    if (!compare) continue;
    UdaRowTerm holds{};
    holds.op = UDA_TERM_COMPARE;
    holds.ordinal = step.ordinal;
    holds.compare = compare;
    holds.value.propid = static_cast<CEPROPID>(step.ordinal) << 16 | type;
    const int32_t kind = k.VariantGetType();
    if (type == CEVT_I4 && kind == stdvt_int32) {
      holds.value.val.lVal = k.VariantGetAs<int32_t>();
    } else if (type == CEVT_R8 && (kind == stdvt_int32 || kind == stdvt_double)) {
      const double d = kind == stdvt_int32 ? static_cast<double>(k.VariantGetAs<int32_t>())
                                           : k.VariantGetAs<double>();
      if (d != d) continue;
      holds.value.val.dblVal = d;
    } else {
      continue;
    }
    UdaRowTerm fails = holds;
    fails.compare = Opposite(compare);
    const int32_t yes = test.Leaf(holds), no = test.Leaf(fails);
    // A missing value is false to every comparison but "!=".
    c.isFalse = compare == UDA_COMPARE_NE ? no : test.Or(nullValue, no);
    c.isTrue = compare == UDA_COMPARE_NE ? test.Or(nullValue, yes) : yes;
    c.answers = test.Or(nullValue, test.Or(yes, no));
  }
  if (test.Overflowed() || certain[0].isFalse == RejectTest::kFalse) return false;
  test.Emit(certain[0].isFalse, *out);
  if (out->size() <= RejectTest::kMaxTerms) return true;
  out->clear();
  return false;
}

bool ovnCOQLQuery::GetReadAheadStop(ovnCDbTableLayout* layout, UdaRowTerm* out) {
  const ovnCOQLIdxCandidate* c = m_pRange ? m_pRange->PeekCandidate() : nullptr;
  if (!out || !layout || !c) return false;
  const WORD compare = StorageCompare(c->GetOperator());
  if (compare != UDA_COMPARE_LT && compare != UDA_COMPARE_LE && compare != UDA_COMPARE_GT &&
      compare != UDA_COMPARE_GE)
    return false;
  uint16_t ordinal = 0;
  ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
  if (!layout->GetFieldOrdinal(c->GetFieldName().c_str(), &ordinal) ||
      !layout->GetField(ordinal, field.Receive()) || !field || field->GetOrdinal() != ordinal)
    return false;
  UdaRowTerm stop{};
  stop.op = UDA_TERM_COMPARE;
  stop.ordinal = ordinal;
  stop.compare = compare;
  const WORD type = static_cast<WORD>(field->GetType());
  stop.value.propid = static_cast<CEPROPID>(ordinal) << 16 | type;
  const ovnCStdVariant& k = c->GetValue();
  const int32_t kind = k.VariantGetType();
  if (type == CEVT_I4 && kind == stdvt_int32) {
    stop.value.val.lVal = k.VariantGetAs<int32_t>();
  } else if (type == CEVT_R8 && (kind == stdvt_int32 || kind == stdvt_double)) {
    const double d = kind == stdvt_int32 ? static_cast<double>(k.VariantGetAs<int32_t>())
                                         : k.VariantGetAs<double>();
    if (d != d) return false;
    stop.value.val.dblVal = d;
  } else {
    return false;
  }
  *out = stop;
  return true;
}

void ovnCOQLQuery::ForgetRowTest() {
  m_rowSteps.clear();
  m_rejectPrefixes.clear();
  m_pRowTree.Release();
  m_pRowLayout.Release();
  m_bRowTest = false;
}

bool ovnCOQLQuery::CompileRowTest(ovnCDbTableLayout* layout) {
  m_rowSteps.clear();
  ovnCOQLTree* tree = m_pResult ? m_pResult->GetTree() : nullptr;
  if (!tree || !layout || !m_pEntity) return false;
  if (AddRowStep(tree->PeekRoot(), layout) != 0) {
    m_rowSteps.clear();
    return false;
  }
  return true;
}

// Appends the steps of `node` (its own first) and answers the index of its
// step, or -1 when the node is not one the row test takes.
int32_t ovnCOQLQuery::AddRowStep(ovnBCOQLNode* node, ovnCDbTableLayout* layout) {
  auto* op = dynamic_cast<ovnBCOQLOpNode*>(node);
  if (!op || op->GetNodeKind() != ovnOqlKindBinary || op->GetChildCount() != 2) return -1;
  const int32_t code = op->GetOperator();
  const int32_t at = static_cast<int32_t>(m_rowSteps.size());
  m_rowSteps.push_back(RowStep{});
  m_rowSteps.back().op = code;
  if (code == ovnbopAnd || code == ovnbopOr) {
    const int32_t left = AddRowStep(op->ChildNode(0), layout);
    if (left < 0) return -1;
    const int32_t right = AddRowStep(op->ChildNode(1), layout);
    if (right < 0) return -1;
    m_rowSteps[static_cast<size_t>(at)].left = left;
    m_rowSteps[static_cast<size_t>(at)].right = right;
    return at;
  }
  constexpr int32_t kCompare =
      ovnbopLe | ovnbopLeq | ovnbopGe | ovnbopGeq | ovnbopEq | ovnbopNeq | ovnbopLike;
  if (!(code & kCompare)) return -1;
  auto* field = dynamic_cast<ovnCOQLLiteralNode*>(op->ChildNode(0));
  const ovnBCOQLNode* right = op->ChildNode(1);
  const ovnCStdVariant* constant = right ? right->PeekConstant() : nullptr;
  if (!field || field->GetEntity() != m_pEntity.get() || !constant) return -1;
  RowStep& step = m_rowSteps[static_cast<size_t>(at)];
  step.constant = constant;
  // As the evaluation context reads a row: "OID" in any case is the object
  // id, any other name the layout's field (0: none, the tree's failure).
  step.oid = field->GetFieldName().compare_nocase(u"oid");
  if (!step.oid && !layout->GetFieldOrdinal(field->GetFieldName().c_str(), &step.ordinal))
    step.ordinal = 0;
  return at;
}

int32_t ovnCOQLQuery::RunRowStep(int32_t index, const ovnCUDSRowValues& row) const {
  const RowStep& step = m_rowSteps[static_cast<size_t>(index)];
  if (step.op == ovnbopAnd || step.op == ovnbopOr) {
    // Short-circuit as the tree does: a deciding left side leaves the right
    // side unread.
    const int32_t left = RunRowStep(step.left, row);
    if (left < 0) return -1;
    if (step.op == ovnbopAnd ? left == 0 : left == 1) return left;
    return RunRowStep(step.right, row);
  }
  ovnCStdVariant oid;
  const ovnCStdVariant* value = nullptr;
  if (step.oid) {
    oid.VariantSetInt32(row.oid);
    value = &oid;
  } else if (step.ordinal != 0 && step.ordinal <= row.count && row.values) {
    value = &row.values[step.ordinal - 1];
  }
  if (!value) return -1;
  return ApplyRowStep(step.op, *value, *step.constant);
}

int32_t ovnCOQLQuery::FilterBound(ovnCUDSRecord* record) {
  if (m_pRange) {
    const int32_t s = m_pRange->Filter(record);
    if (s != 0) return s;
  }
  ovnCOQLTree* tree = m_pResult->GetTree();
  if (m_bClone)
    m_pContext->BindEntity(m_pEntity, record);
  else
    m_pContext->BindOnly(m_pEntity, record);
  ovnCStdVariant value;
  int32_t e = tree->Evaluate(value, m_pContext);
  if (e == UDS_E_OQL_EVAL && m_join == ovnJoinAbsent) {
    tree->ResetCaches();
    return UDS_S_REJECT;
  }
  if (e < 0) {
    tree->ResetCaches();
    return e;
  }
  tree->ResetCaches();
  if (e == UDS_S_FALSE) {
    e = Join(record, value);
    if (e != UDS_S_PROCEED) return e;
  }
  ovnCStdVariant n;
  if (value.VariantConvertTo(stdvt_int32, &n) && n.VariantGetAs<int32_t>() != 0) return 0;
  return UDS_S_REJECT;
}

// Runs the join for a condition that needs child entities; answers a filter
// status, or 100103 with `value` re-evaluated for the caller to convert.
int32_t ovnCOQLQuery::Join(ovnCUDSRecord* record, ovnCStdVariant& value) {
  ovnCOQLTree* tree = m_pResult->GetTree();
  if (!m_pEntity || m_pEntity->GetChildCount() == 0) return UDS_E_OQL_NOENTITY;
  bool evaluated = false;
  for (int32_t i = 0; i < m_pEntity->GetChildCount(); ++i) {
    ovnCEntityNode* child = m_pEntity->ChildAt(i);
    if (!child) continue;
    ovnCUDSObjectPtr<ovnCUDSRecord> bound;
    if (m_pContext->GetEntityRecord(child, bound.Receive()) && !bound) continue;
    ovnCUDSObjectPtr<ovnCOQLQuery> clone;
    if (!Clone(child, clone.Receive())) return UDS_E_INTERNAL;
    ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
    int32_t s = record->EnumBoundRecords(child->GetValue(), clone, rowset.Receive());
    if (s < 0) return s;
    if (!rowset) return UDS_E_INTERNAL;
    s = rowset->MoveFirst();
    rowset->MakePoolAccessible();
    if (s == UDS_S_NOMOREROWS) {
      if (m_join == ovnJoinReject) return UDS_S_REJECT;
      NullSubtree(child);
      const int32_t again = tree->Evaluate(value, m_pContext);
      tree->ResetCaches();
      if (again < 0) return again;
      if (again == 0) {
        evaluated = true;
        break;
      }
      continue;
    }
    if (s == UDS_E_OQL_NOENTITY) continue;
    return s;
  }
  if (!evaluated && m_join == ovnJoinAbsent)
    return m_bClone ? UDS_E_OQL_NOENTITY : UDS_E_CATASTROPHIC;
  return UDS_S_PROCEED;
}
