// Recursive-descent parser of the object query language: one method per
// production, each taking the position by reference. A failing production
// leaves the position where the error is to be reported; nodes built on a
// failed path are detached before they are released (parents and children
// hold each other).
#include "ovnoql.h"

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Releases a partly built subtree.
void Drop(ovnCUDSObjectPtr<ovnBCOQLNode>& node) {
  if (node) node->ClearTree();
  node.Release();
}

}  // namespace

ovnCOQLParseResult::~ovnCOQLParseResult() {
  m_pError.Release();
  m_pEntities.Release();
  m_pTree.Release();
}

void ovnCOQLParser::SkipBlanks(const char16_t*& pos) {
  while (*pos == u' ' || *pos == u'\t') ++pos;
}

bool ovnCOQLParser::IsIdentChar(char16_t c) { return IsAsciiLetter(c) || IsDigit(c) || c == u'_'; }

// Gives the order of binding from loosest to tightest: or, and, comparison, LIKE, add, multiply.
// LIKE therefore binds tighter than "==". The result 0 tells ParseLevel that operands come from
// ParsePrimary.
int32_t ovnCOQLParser::NextLevel(int32_t mask) {
  switch (mask) {
    case ovnOqlLevelOr: return ovnOqlLevelAnd;
    case ovnOqlLevelAnd: return ovnOqlLevelCompare;
    case ovnOqlLevelCompare: return ovnOqlLevelLike;
    case ovnOqlLevelLike: return ovnOqlLevelAdd;
    case ovnOqlLevelAdd: return ovnOqlLevelMul;
    default: return 0;
  }
}

bool ovnCOQLParser::IsLogicalLevel(int32_t mask) { return (mask & (ovnbopAnd | ovnbopOr)) != 0; }

// The count keeps rising after the limit is passed, so further calls in the same parse fail as
// well. Each operator of a chain such as x && y && z makes the tree one level deeper, so the limit
// also bounds the depth for code that walks it recursively.
bool ovnCOQLParser::CountNode() { return ++m_nNodes <= kMaxNodes; }

// Hands out a result object on failure too, with the unread text and its offset in place of a
// tree. "Speed >" fails at offset 7, where the right operand should begin. Without memory for the
// result, *out stays null.
bool ovnCOQLParser::Parse(const char16_t* text, ovnCOQLParseResult** out) {
  if (out) *out = nullptr;
  static const char16_t kEmpty[] = u"";
  const char16_t* start = text ? text : kEmpty;
  ovnCUDSObjectPtr<ovnCOQLParseResult> result(new ovnCOQLParseResult());
  ovnCUDSObjectPtr<ovnCEntityTree> entities(new ovnCEntityTree());
  if (!result) return false;
  // Both counters start afresh, so one parser can be used for several texts.
  m_nDepth = 0;
  m_nNodes = 0;
  const char16_t* pos = start;
  ovnCUDSObjectPtr<ovnBCOQLNode> root;
  // The whole text must be used up. Trailing spaces and tabs do not matter, because the last
  // attempt to read an operator has skipped them.
  bool ok = entities && entities->IsValid() &&
            ParseLevel(pos, entities, root.Receive(), ovnOqlLevelOr) && *pos == 0;
  if (ok) {
    result->m_pTree = new ovnCOQLTree(root);
    ok = result->m_pTree.get() != nullptr;
    if (ok) result->m_pEntities = entities;
  }
  if (!ok) {
    // Reached with a complete tree as well, for example when text is left over after a valid
    // condition.
    Drop(root);
    result->m_pError = new ovnCOQLParseError(ovnstring_t(pos), static_cast<int32_t>(pos - start));
  }
  if (out) *out = result.Detach();
  return ok;
}

// Parses a chain of operators of one level, with operands from the next tighter level. acc holds
// the tree so far, and each new operator takes it as its left child, so 8 - 3 - 2 becomes (8 - 3)
// - 2.
bool ovnCOQLParser::ParseLevel(const char16_t*& pos, ovnCEntityTree* entities, ovnBCOQLNode** out,
                               int32_t mask) {
  *out = nullptr;
  ovnCUDSObjectPtr<ovnBCOQLNode> acc;
  const int32_t next = NextLevel(mask);
  for (;;) {
    ovnCUDSObjectPtr<ovnBCOQLNode> operand;
    const bool got = next != 0 ? ParseLevel(pos, entities, operand.Receive(), next)
                               : ParsePrimary(pos, entities, operand.Receive());
    if (!got) {
      Drop(acc);
      return false;
    }
    // From the second round on acc is an operator that has only its left child, and this operand
    // completes it.
    if (!acc)
      acc = operand;
    else
      acc->AddChild(operand);

    const char16_t* before = pos;
    ovnCUDSObjectPtr<ovnBCOQLOpNode> op;
    if (!ParseOperator(pos, op.Receive())) {
      *out = acc.Detach();
      return true;
    }
    if ((op->GetOperator() & mask) == 0) {
      // An operator of another level is put back for the caller, which reads it again with its own
      // mask. The outermost level has nobody to hand it to, so there it is an error.
      if (mask != ovnOqlLevelOr) {
        pos = before;
        *out = acc.Detach();
        return true;
      }
      Drop(acc);
      return false;
    }
    if (!CountNode()) {
      pos = before;
      Drop(acc);
      return false;
    }
    // The operator takes hold of the old tree before acc lets go of it; the other way round the
    // tree could be freed.
    op->AddChild(acc);
    acc = op.get();
  }
}

// Reads an operator of any level; ParseLevel decides whether it belongs there. Blanks stay skipped
// even when none is found.
bool ovnCOQLParser::ParseOperator(const char16_t*& pos, ovnBCOQLOpNode** out) {
  *out = nullptr;
  // The first match wins, so ">=" and "<=" must stand before ">" and "<". LIKE is upper case only,
  // and its space is part of the token.
  static const struct {
    const char16_t* token;
    int32_t code;
  } kTokens[] = {
      {u"*", ovnbopMul},      {u"/", ovnbopDiv},  {u"+", ovnbopAdd},  {u"-", ovnbopSub},
      {u">=", ovnbopGeq},     {u">", ovnbopGe},   {u"<=", ovnbopLeq}, {u"<", ovnbopLe},
      {u"==", ovnbopEq},      {u"&&", ovnbopAnd}, {u"||", ovnbopOr},  {u"!=", ovnbopNeq},
      {u"LIKE ", ovnbopLike},
  };
  SkipBlanks(pos);
  for (const auto& t : kTokens) {
    const char16_t* p = pos;
    const char16_t* k = t.token;
    while (*k && *p == *k) ++p, ++k;
    if (*k) continue;
    ovnBCOQLOpNode* node = ovnOqlNewBinaryNode(t.code);
    if (!node) return false;
    node->_AddRef();
    *out = node;
    pos = p;
    return true;
  }
  return false;
}

// Takes one sign only, so "--1" is an error. The prefix applies to the next operand alone: !x == 1
// means (!x) == 1.
bool ovnCOQLParser::ParseUnaryPrefix(const char16_t*& pos, ovnBCOQLOpNode** out) {
  *out = nullptr;
  SkipBlanks(pos);
  ovnBCOQLOpNode* node = nullptr;
  switch (*pos) {
    case u'-': node = new ovnCOQLUnaryOpNode<ovnCOQLMinus>(); break;
    case u'+': node = new ovnCOQLUnaryOpNode<ovnCOQLPlus>(); break;
    case u'!': node = new ovnCOQLUnaryOpNode<ovnCOQLNot>(); break;
    default: return false;
  }
  if (!node) return false;
  node->_AddRef();
  *out = node;
  ++pos;
  return true;
}

// The first character decides the kind of operand: a quote, a digit, a letter, "@" or "(". The
// readers that fail move past blanks at most, so the next one starts at the same place.
bool ovnCOQLParser::ParsePrimary(const char16_t*& pos, ovnCEntityTree* entities,
                                 ovnBCOQLNode** out) {
  *out = nullptr;
  if (!CountNode()) return false;
  ovnCUDSObjectPtr<ovnBCOQLOpNode> unary;
  ParseUnaryPrefix(pos, unary.Receive());
  if (unary && !CountNode()) return false;

  ovnCUDSObjectPtr<ovnBCOQLNode> operand;
  if (!ParseString(pos, operand.Receive()) && !ParseNumber(pos, operand.Receive()) &&
      !ParseFieldPath(pos, entities, operand.Receive()) &&
      !ParseParameter(pos, operand.Receive())) {
    if (!MatchToken(pos, u"(")) return false;
    // Deep nesting would exhaust the stack; the error stands at the "(".
    if (m_nDepth >= kMaxNesting) {
      // MatchToken has just moved one past the parenthesis, so one step back points at it again.
      --pos;
      return false;
    }
    ++m_nDepth;
    const bool inner = ParseLevel(pos, entities, operand.Receive(), ovnOqlLevelOr);
    --m_nDepth;
    if (!inner) return false;
    // Without the closing parenthesis the position stays where it was expected, and the inner tree
    // is dropped.
    if (!MatchToken(pos, u")")) {
      Drop(operand);
      return false;
    }
  }
  if (unary) {
    unary->AddChild(operand);
    *out = unary.Detach();
  } else {
    *out = operand.Detach();
  }
  return true;
}

// There are no escapes: the text runs to the next quote of the same kind, so "it's" in double
// quotes keeps its apostrophe. An unclosed string fails with the position at its opening quote.
bool ovnCOQLParser::ParseString(const char16_t*& pos, ovnBCOQLNode** out) {
  *out = nullptr;
  SkipBlanks(pos);
  const char16_t quote = *pos;
  if (quote != u'\'' && quote != u'"') return false;
  const char16_t* end = pos + 1;
  while (*end && *end != quote) ++end;
  if (*end != quote) return false;
  ovnstring_t text;
  text.assign(u"");
  text.append(pos + 1, static_cast<int32_t>(end - pos - 1));
  ovnCStdVariant value;
  if (!value.VariantSetString(text.c_str() ? text.c_str() : u"", true)) return false;
  ovnBCOQLNode* node = new ovnCOQLValueNode(value);
  if (!node) return false;
  node->_AddRef();
  *out = node;
  pos = end + 1;
  return true;
}

// A number must begin with a digit, so .5 is refused; a leading sign belongs to ParseUnaryPrefix.
// "42" stays in S1 and becomes an int32, while "1.5" goes S1, S3, S1 and becomes a double. pos
// moves only on success, so errors point at the start of the number.
bool ovnCOQLParser::ParseNumber(const char16_t*& pos, ovnBCOQLNode** out) {
  *out = nullptr;
  SkipBlanks(pos);
  const char16_t* start = pos;
  enum { S0, S1, S2, S3, S4, S5 } state = S0;
  bool real = false;
  const char16_t* p = pos;
  for (;; ++p) {
    const char16_t c = *p;
    const bool digit = IsDigit(c);
    const bool point = c == u'.';
    const bool exp = c == u'e' || c == u'E';
    const bool sign = c == u'+' || c == u'-';
    bool end = false;
    switch (state) {
      case S0:
        if (!digit) return false;
        state = S1;
        break;
      case S1:
        if (digit)
          state = S1;
        else if (point)
          state = S3, real = true;
        else if (exp)
          state = S2, real = true;
        else
          end = true;
        break;
      case S2:
        if (digit)
          state = S5;
        else if (sign)
          state = S4;
        else if (point || exp)
          return false;
        else
          end = true;
        break;
      case S3:
        if (digit)
          state = S1;
        else if (exp)
          state = S2, real = true;
        else if (point || sign)
          return false;
        else
          end = true;
        break;
      case S4:
      case S5:
        if (digit)
          state = state == S4 ? S5 : S1;
        else if (point || exp || sign)
          return false;
        else
          end = true;
        break;
    }
    if (end) break;
  }
  ovnstring_t text;
  text.assign(u"");
  text.append(start, static_cast<int32_t>(p - start));
  ovnCStdVariant value;
  if (!value.VariantSetString(text.c_str(), true)) return false;
  if (!value.VariantConvertTo(real ? stdvt_double : stdvt_int32, nullptr)) return false;
  ovnBCOQLNode* node = new ovnCOQLValueNode(value);
  if (!node) return false;
  node->_AddRef();
  *out = node;
  pos = p;
  return true;
}

bool ovnCOQLParser::ParseFieldPath(const char16_t*& pos, ovnCEntityTree* entities,
                                   ovnBCOQLNode** out) {
  *out = nullptr;
  SkipBlanks(pos);
  if (!IsAsciiLetter(*pos) || !entities) return false;
  const char16_t* p = pos;
  while (IsIdentChar(*p) || (*p == u'.' && IsAsciiLetter(p[1]))) ++p;
  ovnstring_t path;
  path.assign(u"");
  path.append(pos, static_cast<int32_t>(p - pos));
  ovnCUDSObjectPtr<ovnCEntityNode> entity;
  ovnstring_t field;
  if (!entities->SplitPath(path.c_str(), entity.Receive(), &field)) return false;
  ovnCOQLLiteralNode* node = new ovnCOQLLiteralNode();
  if (!node) return false;
  node->SetEntity(entity);
  node->SetFieldName(field);
  node->_AddRef();
  *out = node;
  pos = p;
  return true;
}

// The name is stored without the "@" and may hold letters and digits but no underscore: "@track_1"
// stops after "track" and is reported at offset 6.
bool ovnCOQLParser::ParseParameter(const char16_t*& pos, ovnBCOQLNode** out) {
  *out = nullptr;
  SkipBlanks(pos);
  if (*pos != u'@') return false;
  const char16_t* p = pos + 1;
  while (IsAsciiLetter(*p) || IsDigit(*p)) ++p;
  if (p == pos + 1) return false;
  ovnstring_t name;
  name.assign(u"");
  name.append(pos + 1, static_cast<int32_t>(p - pos - 1));
  ovnBCOQLNode* node = new ovnCOQLParameterNode(name);
  if (!node) return false;
  node->_AddRef();
  *out = node;
  pos = p;
  return true;
}

// Skips blanks in either case, but moves past the token only when all of it matches.
bool ovnCOQLParser::MatchToken(const char16_t*& pos, const char16_t* token) {
  SkipBlanks(pos);
  const char16_t* p = pos;
  while (*token && *p == *token) ++p, ++token;
  if (*token) return false;
  pos = p;
  return true;
}
