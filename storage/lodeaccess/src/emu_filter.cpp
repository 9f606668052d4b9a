// Row filters of database handles: a caller's row test, given as postfix
// terms over the database's columns, becomes a condition that the
// handle's ordered moves add to their statements, so that SQLite passes
// over the rows the test rejects without their ever being built. Values
// are bound, never written into the text; column names come from the
// catalogue.
#include <lodeaccess/uda.h>

#include "emu_internal.h"

namespace lodeaccess::emu {

namespace {

struct Expr {
  std::string sql;
  std::vector<Val> binds;
};

const char* CompareSql(WORD compare) {
  switch (compare) {
    case UDA_COMPARE_LT: return " < ?";
    case UDA_COMPARE_LE: return " <= ?";
    case UDA_COMPARE_GT: return " > ?";
    case UDA_COMPARE_GE: return " >= ?";
    case UDA_COMPARE_EQ: return " = ?";
    case UDA_COMPARE_NE: return " <> ?";
    default: return nullptr;
  }
}

// The number of code points of a UTF-16 text, or -1 when it holds a lone
// surrogate (no text a read hands out could be matched against it).
int64_t CodePoints(const WCHAR* s, size_t n) {
  int64_t points = 0;
  for (size_t i = 0; i < n; ++i, ++points) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return -1;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return -1;
    }
  }
  return points;
}

// A value term: false when the column or value does not make one. Every
// condition made here is true or false, never NULL, so NOT and OR over
// them mean what the terms say.
bool ValueTerm(const DbDesc& d, const UdaRowTerm& t, Expr& out) {
  if (t.ordinal == 0 || t.ordinal > d.cols.size()) return false;
  const WORD type = d.cols[t.ordinal - 1u].type;
  const std::string col = QuoteIdent(d.cols[t.ordinal - 1u].name);
  if (t.value.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) return false;
  if (TypeFromPropID(t.value.propid) != type) return false;
  if (t.op == UDA_TERM_PREFIX) {
    if (type != CEVT_LPWSTR || !t.value.val.lpwstr) return false;
    const WCHAR* text = t.value.val.lpwstr;
    const size_t n = WideLen(text);
    const int64_t points = CodePoints(text, n);
    if (points < 0) return false;
    Val v;
    v.kind = Val::Text;
    v.bytes.assign(reinterpret_cast<const char*>(text), n * sizeof(WCHAR));
    // A read hands the text out as SQLite's UTF-16 form of it, so code
    // units at the start match exactly when code points do.
    out.sql =
        "(typeof(" + col + ")='text' AND substr(" + col + ",1," + std::to_string(points) + ")=?)";
    out.binds.push_back(std::move(v));
    return true;
  }
  const char* cmp = CompareSql(t.compare);
  if (!cmp) return false;
  Val v;
  if (type == CEVT_I4) {
    // A read cuts an integer to 32 bits: only those within range are the
    // number the caller sees.
    v.kind = Val::Int;
    v.i = t.value.val.lVal;
    out.sql = "(typeof(" + col + ")='integer' AND " + col +
              " BETWEEN -2147483648 AND 2147483647 AND " + col + cmp + ")";
  } else if (type == CEVT_R8) {
    if (std::isnan(t.value.val.dblVal)) return false;
    v.kind = Val::Real;
    v.d = t.value.val.dblVal;
    out.sql = "(typeof(" + col + ")='real' AND " + col + cmp + ")";
  } else {
    return false;
  }
  out.binds.push_back(std::move(v));
  return true;
}

// True for a row whose column a read refuses (see ReadRow): such a row is
// never passed over, so its read still fails where the caller meets it.
bool UnreadableSql(const DbDesc& d, std::string& out) {
  out.clear();
  for (const Column& c : d.cols) {
    const std::string t = "typeof(" + QuoteIdent(c.name) + ")";
    std::string cond;
    switch (c.type) {
      case CEVT_LPWSTR: cond = t + " IN ('integer','real','blob')"; break;
      case CEVT_BLOB:
      case CEVT_STREAM:
      case CEVT_RECID: cond = t + " IN ('integer','real')"; break;
      case CEVT_R8: cond = t + " IN ('text','blob')"; break;
      case CEVT_I2:
      case CEVT_UI2:
      case CEVT_I4:
      case CEVT_UI4:
      case CEVT_BOOL:
      case CEVT_FILETIME:
        cond = t + " IN ('text','blob') OR (" + t + "='real' AND abs(" + QuoteIdent(c.name) +
               ") > 1.7976931348623157e308)";
        break;
      default: cond = t + " <> 'null'"; break;
    }
    out += " OR " + cond;
  }
  return true;
}

}  // namespace

BOOL EmuSetRowFilter(HANDLE raw, const void* data, DWORD count) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  const auto* terms = static_cast<const UdaRowTerm*>(data);
  if (count && !terms) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  constexpr DWORD kMaxTerms = 256;
  if (count > kMaxTerms) return FailW(ERROR_NOT_SUPPORTED), FALSE;
  std::vector<Expr> stack;
  for (DWORD i = 0; i < count; ++i) {
    const UdaRowTerm& t = terms[i];
    Expr e;
    switch (t.op) {
      case UDA_TERM_FALSE: e.sql = "0"; break;
      case UDA_TERM_TRUE: e.sql = "1"; break;
      case UDA_TERM_NULL:
        if (t.ordinal == 0 || t.ordinal > d->cols.size())
          return FailW(ERROR_INVALID_PARAMETER), FALSE;
        e.sql = "(" + QuoteIdent(d->cols[t.ordinal - 1u].name) + " IS NULL)";
        break;
      case UDA_TERM_COMPARE:
      case UDA_TERM_PREFIX:
        if (!ValueTerm(*d, t, e)) return FailW(ERROR_INVALID_PARAMETER), FALSE;
        break;
      case UDA_TERM_NOT:
        if (stack.empty()) return FailW(ERROR_INVALID_PARAMETER), FALSE;
        stack.back().sql = "(NOT " + stack.back().sql + ")";
        continue;
      case UDA_TERM_AND:
      case UDA_TERM_OR: {
        if (stack.size() < 2) return FailW(ERROR_INVALID_PARAMETER), FALSE;
        Expr right = std::move(stack.back());
        stack.pop_back();
        Expr& left = stack.back();
        left.sql = "(" + left.sql + (t.op == UDA_TERM_AND ? " AND " : " OR ") + right.sql + ")";
        for (Val& v : right.binds) left.binds.push_back(std::move(v));
        continue;
      }
      default: return FailW(ERROR_INVALID_PARAMETER), FALSE;
    }
    stack.push_back(std::move(e));
  }
  if (stack.size() > 1 || (count && stack.empty())) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  std::string unreadable;
  if (count) UnreadableSql(*d, unreadable);
  h->filterSql = count ? "NOT " + stack.back().sql + unreadable : std::string();
  h->filterBinds = count ? std::move(stack.back().binds) : std::vector<Val>();
  // Entries read ahead under the old filter answer no longer.
  h->ahead.clear();
  h->aheadPos = 0;
  h->aheadFrom = 0;
  h->aheadEnd = false;
  return TRUE;
}

}  // namespace lodeaccess::emu
