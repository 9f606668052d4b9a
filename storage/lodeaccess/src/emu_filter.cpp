// Row filters of database handles: a caller's row test, given as postfix
// terms over the database's columns, becomes a condition that the
// handle's ordered moves add to their statements, so that SQLite passes
// over the rows the test rejects without their ever being built. Values
// are bound, never written into the text; column names come from the
// catalogue.
#include <lodeaccess/uda.h>

#include <cmath>
#include <cstring>
#include <memory>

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

// A value term: false when the column or value does not make one. The
// condition made is TRUE or FALSE as the term says, or NULL where the
// stored value does not tell; NOT, AND and OR keep that (a test that comes
// out TRUE is TRUE whatever the unknown values are). A value of a kind a
// read refuses may answer anything: such rows are never passed over.
// A text's bytes in the volume's own text encoding.
bool StoredBytes(Volume* vol, const WCHAR* text, size_t n, std::string& out) {
  Stmt st(vol, "SELECT CAST(? AS BLOB)");
  if (st.rc() != SQLITE_OK) return false;
  sqlite3_bind_text16(st.get(), 1, text, static_cast<int>(n * sizeof(WCHAR)), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const void* p = sqlite3_column_blob(st.get(), 0);
  const int size = sqlite3_column_bytes(st.get(), 0);
  out.assign(p ? static_cast<const char*>(p) : "", static_cast<size_t>(size > 0 ? size : 0));
  return true;
}

// One step of a row test as the row test function runs it (see KeepFn):
// the term's kind, its column (0-based), its comparison and its value.
// A prefix's bytes follow the steps in the program; `i` is their offset and
// `n` their count.
struct Step {
  uint8_t op = 0;
  uint8_t compare = 0;
  uint16_t column = 0;
  uint32_t n = 0;
  int64_t i = 0;
  double d = 0;
};

bool ValueTerm(Volume* vol, const DbDesc& d, const UdaRowTerm& t, Expr& out, Step& step,
               std::string& bytes) {
  step.op = static_cast<uint8_t>(t.op);
  step.column = static_cast<uint16_t>(t.ordinal - 1u);
  if (t.ordinal == 0 || t.ordinal > d.cols.size()) return false;
  const WORD type = d.cols[t.ordinal - 1u].type;
  const std::string col = QuoteIdent(d.cols[t.ordinal - 1u].name);
  if (t.value.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) return false;
  if (TypeFromPropID(t.value.propid) != type) return false;
  if (t.op == UDA_TERM_PREFIX) {
    if (type != CEVT_LPWSTR || !t.value.val.lpwstr) return false;
    const WCHAR* text = t.value.val.lpwstr;
    const size_t n = WideLen(text);
    if (CodePoints(text, n) < 0) return false;
    // The prefix as the volume stores texts: a read hands a text out as
    // SQLite's UTF-16 form of it, so code units at the start match exactly
    // where the stored bytes do. The texts that start with it are the
    // bytes from it up to its successor; bytes compare without converting
    // any row's text.
    Val lo;
    lo.kind = Val::Blob;
    if (!StoredBytes(vol, text, n, lo.bytes)) return false;
    step.i = static_cast<int64_t>(bytes.size());
    step.n = static_cast<uint32_t>(lo.bytes.size());
    bytes += lo.bytes;
    if (lo.bytes.empty()) {
      out.sql = "(" + col + " IS NOT NULL)";
      return true;
    }
    Val hi = lo;
    while (!hi.bytes.empty() && static_cast<unsigned char>(hi.bytes.back()) == 0xFF)
      hi.bytes.pop_back();
    out.sql = "(CAST(" + col + " AS BLOB) >= ?";
    out.binds.push_back(std::move(lo));
    if (!hi.bytes.empty()) {
      hi.bytes.back() = static_cast<char>(static_cast<unsigned char>(hi.bytes.back()) + 1);
      out.sql += " AND CAST(" + col + " AS BLOB) < ?";
      out.binds.push_back(std::move(hi));
    }
    out.sql += ")";
    return true;
  }
  const char* cmp = CompareSql(t.compare);
  if (!cmp) return false;
  step.compare = static_cast<uint8_t>(t.compare);
  Val v;
  // Where the stored value is not the number a read gives (a real or an
  // integer past 32 bits in an integer column, which a read cuts; an
  // integer past 2^53 in a real column, which a read rounds) the term is
  // NULL: unknown, never the opposite.
  if (type == CEVT_I4) {
    v.kind = Val::Int;
    v.i = t.value.val.lVal;
    step.i = v.i;
    out.sql = "(CASE WHEN " + col + " BETWEEN -2147483648 AND 2147483647 AND " + col + " = CAST(" +
              col + " AS INTEGER) THEN " + col + cmp + " END)";
  } else if (type == CEVT_R8) {
    if (std::isnan(t.value.val.dblVal)) return false;
    v.kind = Val::Real;
    v.d = t.value.val.dblVal;
    step.d = v.d;
    step.n = 1;  // a real's comparison
    out.sql = "(CASE WHEN " + col + " BETWEEN -9007199254740992 AND 9007199254740992 OR " + col +
              " <> CAST(" + col + " AS INTEGER) THEN " + col + cmp + " END)";
  } else {
    return false;
  }
  out.binds.push_back(std::move(v));
  return true;
}

// True for a row whose column a read refuses (see ReadRow): such a row is
// never passed over, so its read still fails where the caller meets it.
// Kinds tell apart by order alone (numbers < texts < blobs, whatever the
// column's affinity): typeof() would hand back a UTF-8 text that the
// volume's UTF-16 comparisons convert for every row. Used where the kind
// check below cannot be registered or take every column.
bool UnreadableSql(const DbDesc& d, std::string& out) {
  out.clear();
  for (const Column& c : d.cols) {
    const std::string q = QuoteIdent(c.name);
    switch (c.type) {
      case CEVT_LPWSTR: out += " OR " + q + " < '' OR " + q + " >= x''"; break;
      case CEVT_BLOB:
      case CEVT_STREAM:
      case CEVT_RECID: out += " OR " + q + " < ''"; break;
      case CEVT_R8: out += " OR " + q + " >= ''"; break;
      case CEVT_I2:
      case CEVT_UI2:
      case CEVT_I4:
      case CEVT_UI4:
      case CEVT_BOOL:
      case CEVT_FILETIME:
        out += " OR " + q + " >= '' OR " + q + " > 1.7976931348623157e308 OR " + q +
               " < -1.7976931348623157e308";
        break;
      default: out += " OR " + q + " IS NOT NULL"; break;
    }
  }
  return true;
}

// What a column of each type takes, one letter a column in the kind
// check's first argument.
constexpr char kKindText = 't';     // texts
constexpr char kKindBytes = 'b';    // blobs and texts (read as bytes)
constexpr char kKindReal = 'r';     // numbers
constexpr char kKindInteger = 'i';  // integers and finite reals (cut to the column's width)
constexpr char kKindNone = 'x';     // nothing but NULL

char KindOf(WORD type) {
  switch (type) {
    case CEVT_LPWSTR: return kKindText;
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID: return kKindBytes;
    case CEVT_R8: return kKindReal;
    case CEVT_I2:
    case CEVT_UI2:
    case CEVT_I4:
    case CEVT_UI4:
    case CEVT_BOOL:
    case CEVT_FILETIME: return kKindInteger;
    default: return kKindNone;
  }
}

// Whether a read refuses any of the `n` values (the same rule as ReadRow),
// `kinds` holding one letter a value and `types` their SQLite types.
bool Refuses(const unsigned char* kinds, const int* types, sqlite3_value** values, int n) {
  for (int i = 0; i < n; ++i) {
    const char kind = static_cast<char>(kinds[i]);
    bool taken;
    switch (types[i]) {
      case SQLITE_NULL: taken = true; break;
      case SQLITE_INTEGER: taken = kind == kKindReal || kind == kKindInteger; break;
      case SQLITE_FLOAT:
        taken = kind == kKindReal ||
                (kind == kKindInteger && std::isfinite(sqlite3_value_double(values[i])));
        break;
      case SQLITE_TEXT: taken = kind == kKindText || kind == kKindBytes; break;
      default: taken = kind == kKindBytes; break;
    }
    if (!taken) return true;
  }
  return false;
}

// The most columns the row functions type at once on the stack.
constexpr int kStackColumns = 64;

bool Refuses(const unsigned char* kinds, sqlite3_value** values, int n) {
  int stackTypes[kStackColumns];
  std::vector<int> heapTypes;
  int* types = stackTypes;
  if (n > kStackColumns) {
    heapTypes.resize(static_cast<size_t>(n));
    types = heapTypes.data();
  }
  for (int i = 0; i < n; ++i) types[i] = sqlite3_value_type(values[i]);
  return Refuses(kinds, types, values, n);
}

// uda_refused(kinds, column...): 1 when a read refuses any of the row's
// values, else 0. Malformed arguments answer 1: the row is met and its
// read decides.
void RefusedFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const auto* kinds =
      argc > 0 ? static_cast<const unsigned char*>(sqlite3_value_blob(argv[0])) : nullptr;
  if (!kinds || sqlite3_value_bytes(argv[0]) != argc - 1) return sqlite3_result_int(ctx, 1);
  sqlite3_result_int(ctx, Refuses(kinds, argv + 1, argc - 1) ? 1 : 0);
}

// The row test's program, bound as one blob: the step count, the count of
// the columns the call takes, their kind letters, the steps (their columns
// counted among those taken), then the prefixes' bytes.
std::string Program(const std::vector<Step>& steps, const std::string& kinds,
                    const std::string& bytes) {
  std::string p;
  const uint32_t counts[2] = {static_cast<uint32_t>(steps.size()),
                              static_cast<uint32_t>(kinds.size())};
  p.append(reinterpret_cast<const char*>(counts), sizeof counts);
  p += kinds;
  for (const Step& s : steps) p.append(reinterpret_cast<const char*>(&s), sizeof s);
  return p + bytes;
}

// The values a read refuses in a column of kind `kind`, as conditions on
// the quoted column `q` that each hold for some of them and together for
// all (the rule of Refuses, told by SQLite's order of kinds: numbers <
// texts < blobs, NULL meeting no comparison). Each one is a range of an
// index on the column.
std::vector<std::string> RefusedRanges(char kind, const std::string& q) {
  switch (kind) {
    case kKindText: return {q + " < ''", q + " >= x''"};
    case kKindBytes: return {q + " < ''"};
    case kKindReal: return {q + " >= ''"};
    case kKindInteger:
      // Above the largest real: an infinity, a text or a blob.
      return {q + " > 1.7976931348623157e308", q + " < -1.7976931348623157e308"};
    default: return {q + " IS NOT NULL"};
  }
}

// Whether an index of `d` starts with column `ordinal` (1-based).
bool Indexed(const DbDesc& d, WORD ordinal) {
  for (const SortIndex& x : d.sorts)
    if (!x.ordinals.empty() && x.ordinals[0] == ordinal) return true;
  return false;
}

// Three-valued results of a row test's steps.
constexpr uint8_t kNo = 0, kYes = 1, kUnknown = 2;

template <typename T>
uint8_t Compared(WORD compare, T a, T b) {
  switch (compare) {
    case UDA_COMPARE_LT: return a < b;
    case UDA_COMPARE_LE: return a <= b;
    case UDA_COMPARE_GT: return a > b;
    case UDA_COMPARE_GE: return a >= b;
    case UDA_COMPARE_EQ: return a == b;
    case UDA_COMPARE_NE: return a != b;
    default: return kUnknown;
  }
}

// Bit t set for each SQLite type t that a read takes in a column of kind
// `kind` without looking at the value (a real in an integer column: only a
// finite one).
uint8_t TakenTypes(char kind) {
  constexpr uint8_t kNull = 1u << SQLITE_NULL;
  switch (kind) {
    case kKindText: return kNull | 1u << SQLITE_TEXT;
    case kKindBytes: return kNull | 1u << SQLITE_TEXT | 1u << SQLITE_BLOB;
    case kKindReal: return kNull | 1u << SQLITE_INTEGER | 1u << SQLITE_FLOAT;
    case kKindInteger: return kNull | 1u << SQLITE_INTEGER;
    default: return kNull;
  }
}

// The program as KeepFn runs it, decoded once per statement run.
struct Parsed {
  uint32_t columns = 0;
  std::string kinds;
  std::vector<uint8_t> taken;  // TakenTypes of each kind
  std::vector<Step> steps;
  // The steps as a tree: each step's operands (NOT: `left` only).
  std::vector<uint16_t> left, right;
  // Each AND's and OR's operands with those of the same operator beneath
  // it taken in: `count` of them from `operands[first]`, left first.
  std::vector<uint16_t> operands;
  std::vector<uint32_t> first;
  std::vector<uint16_t> count;
  std::string bytes;
};

// A step Parse makes of "missing, or not starting with": one value read
// in place of the three or four steps a caller's test spells it with.
constexpr uint8_t kMissingOrNotPrefix = 0x80;

// Whether step `k` tests column `c` the way `op` says (a prefix: with
// bytes or, `empty`, without).
bool Is(const Parsed& p, uint16_t k, uint8_t op, uint16_t c, bool empty = false) {
  const Step& s = p.steps[k];
  return s.op == op && s.column == c && (op != UDA_TERM_PREFIX || (s.n == 0) == empty);
}

// Rewrites OR(NULL(c), NOT(PREFIX(c))) and OR(NULL(c), AND(PREFIX(c, ""),
// NOT(PREFIX(c)))), the form a pattern's rejection takes, into one step.
void Fuse(Parsed& p) {
  for (size_t k = 0; k < p.steps.size(); ++k) {
    Step& s = p.steps[k];
    if (s.op != UDA_TERM_OR || p.steps[p.left[k]].op != UDA_TERM_NULL) continue;
    const uint16_t c = p.steps[p.left[k]].column;
    uint16_t rest = p.right[k];
    if (p.steps[rest].op == UDA_TERM_AND) {
      if (!Is(p, p.left[rest], UDA_TERM_PREFIX, c, true)) continue;
      rest = p.right[rest];
    }
    if (p.steps[rest].op != UDA_TERM_NOT || !Is(p, p.left[rest], UDA_TERM_PREFIX, c)) continue;
    const Step& prefix = p.steps[p.left[rest]];
    s.column = c;
    s.i = prefix.i;
    s.n = prefix.n;
    s.op = kMissingOrNotPrefix;
  }
}

bool Parse(sqlite3_value* v, Parsed& out) {
  constexpr uint32_t kMostSteps = 256;
  const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
  const size_t size = p ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0;
  uint32_t counts[2];
  if (size < sizeof counts) return false;
  std::memcpy(counts, p, sizeof counts);
  const uint32_t steps = counts[0], columns = counts[1];
  if (steps == 0 || steps > kMostSteps || size < sizeof counts + columns + steps * sizeof(Step))
    return false;
  out.columns = columns;
  const auto* kinds = reinterpret_cast<const char*>(p + sizeof counts);
  out.kinds.assign(kinds, columns);
  out.taken.resize(columns);
  for (uint32_t c = 0; c < columns; ++c) out.taken[c] = TakenTypes(kinds[c]);
  out.steps.resize(steps);
  std::memcpy(out.steps.data(), kinds + columns, steps * sizeof(Step));
  const size_t at = sizeof counts + columns + steps * sizeof(Step);
  out.bytes.assign(reinterpret_cast<const char*>(p) + at, size - at);
  // Every step's column and bytes lie within the row and the program, and
  // the steps make one tree.
  out.left.assign(steps, 0);
  out.right.assign(steps, 0);
  std::vector<uint16_t> stack;
  for (uint32_t k = 0; k < steps; ++k) {
    const Step& s = out.steps[k];
    switch (s.op) {
      case UDA_TERM_FALSE:
      case UDA_TERM_TRUE: break;
      case UDA_TERM_NULL:
      case UDA_TERM_PREFIX:
      case UDA_TERM_COMPARE:
        if (s.column >= columns) return false;
        if (s.op == UDA_TERM_PREFIX && (s.i < 0 || static_cast<size_t>(s.i) > out.bytes.size() ||
                                        s.n > out.bytes.size() - static_cast<size_t>(s.i)))
          return false;
        break;
      case UDA_TERM_NOT:
        if (stack.empty()) return false;
        out.left[k] = stack.back();
        stack.pop_back();
        break;
      case UDA_TERM_AND:
      case UDA_TERM_OR:
        if (stack.size() < 2) return false;
        out.right[k] = stack.back();
        stack.pop_back();
        out.left[k] = stack.back();
        stack.pop_back();
        break;
      default: return false;
    }
    stack.push_back(static_cast<uint16_t>(k));
  }
  if (stack.size() != 1 || stack[0] != steps - 1) return false;
  Fuse(out);
  out.first.assign(steps, 0);
  out.count.assign(steps, 0);
  for (uint32_t k = 0; k < steps; ++k) {
    const uint8_t op = out.steps[k].op;
    if (op != UDA_TERM_AND && op != UDA_TERM_OR) continue;
    out.first[k] = static_cast<uint32_t>(out.operands.size());
    // Operands come before their step: a pending list in walk order.
    std::vector<uint16_t> pending = {out.right[k], out.left[k]};
    while (!pending.empty()) {
      const uint16_t c = pending.back();
      pending.pop_back();
      if (out.steps[c].op == op) {
        pending.push_back(out.right[c]);
        pending.push_back(out.left[c]);
      } else {
        out.operands.push_back(c);
      }
    }
    out.count[k] = static_cast<uint16_t>(out.operands.size() - out.first[k]);
  }
  return true;
}

// A value step on one value of SQLite type `type`, as its SQL form
// (ValueTerm) answers for every value a read takes. Where that form is not
// followed exactly the answer is unknown, which never passes over a row
// that the SQL would meet: NOT, AND and OR only ever turn an unknown into
// TRUE where every value in its place would be.
uint8_t ValueStep(const Step& s, int type, sqlite3_value* v, const std::string& bytes) {
  if (s.op == UDA_TERM_NULL) return type == SQLITE_NULL ? kYes : kNo;
  if (s.op == UDA_TERM_PREFIX) {
    if (s.n == 0) return type == SQLITE_NULL ? kNo : kYes;
    // The stored bytes of a text or blob (CAST AS BLOB leaves them as
    // they are).
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) return kUnknown;
    const void* p = sqlite3_value_blob(v);
    const size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
    return n >= s.n && std::memcmp(p, bytes.data() + s.i, s.n) == 0 ? kYes : kNo;
  }
  // Integer columns: only a whole number within 32 bits; real columns:
  // only a number within 2^53, where an integer is exact as a real.
  constexpr double kExact = 9007199254740992.0;
  if (s.n == 0) {
    if (type == SQLITE_INTEGER) {
      const int64_t i = sqlite3_value_int64(v);
      if (i < INT32_MIN || i > INT32_MAX) return kUnknown;
      return Compared<int64_t>(s.compare, i, s.i);
    }
    if (type == SQLITE_FLOAT) {
      const double r = sqlite3_value_double(v);
      if (!(r >= INT32_MIN && r <= INT32_MAX) || r != std::trunc(r)) return kUnknown;
      return Compared<int64_t>(s.compare, static_cast<int64_t>(r), s.i);
    }
    return kUnknown;
  }
  double r;
  if (type == SQLITE_INTEGER) {
    const int64_t i = sqlite3_value_int64(v);
    if (i < -9007199254740992LL || i > 9007199254740992LL) return kUnknown;
    r = static_cast<double>(i);
  } else if (type == SQLITE_FLOAT) {
    r = sqlite3_value_double(v);
    if (!(r >= -kExact && r <= kExact)) return kUnknown;
  } else {
    return kUnknown;
  }
  return Compared<double>(s.compare, r, s.d);
}

uint8_t Eval(const Parsed& p, uint16_t k, const int* types, sqlite3_value** values);

// The answer of a step without operands.
inline uint8_t Leaf(const Parsed& p, const Step& s, const int* types, sqlite3_value** values) {
  switch (s.op) {
    case UDA_TERM_FALSE: return kNo;
    case UDA_TERM_TRUE: return kYes;
    case kMissingOrNotPrefix: {
      const int type = types[s.column];
      if (type == SQLITE_NULL) return kYes;
      if (s.n == 0) return kNo;
      if (type != SQLITE_TEXT && type != SQLITE_BLOB) return kUnknown;
      sqlite3_value* v = values[s.column];
      const void* bytes = sqlite3_value_blob(v);
      const size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
      return n >= s.n && std::memcmp(bytes, p.bytes.data() + s.i, s.n) == 0 ? kNo : kYes;
    }
    default: return ValueStep(s, types[s.column], values[s.column], p.bytes);
  }
}

// The three-valued answer of the program's step `k` on a row, its
// operands read left first and only as far as they decide.
uint8_t Eval(const Parsed& p, uint16_t k, const int* types, sqlite3_value** values) {
  const Step& s = p.steps[k];
  switch (s.op) {
    case UDA_TERM_NOT: {
      const uint8_t a = Eval(p, p.left[k], types, values);
      return a == kUnknown ? kUnknown : a == kYes ? kNo : kYes;
    }
    case UDA_TERM_AND:
    case UDA_TERM_OR: {
      const uint8_t decides = s.op == UDA_TERM_AND ? kNo : kYes;
      bool unknown = false;
      const uint16_t* o = p.operands.data() + p.first[k];
      for (const uint16_t* end = o + p.count[k]; o != end; ++o) {
        const Step& c = p.steps[*o];
        const uint8_t a = c.op == UDA_TERM_AND || c.op == UDA_TERM_OR || c.op == UDA_TERM_NOT
                              ? Eval(p, *o, types, values)
                              : Leaf(p, c, types, values);
        if (a == decides) return a;
        unknown = unknown || a == kUnknown;
      }
      return unknown ? kUnknown : decides == kYes ? kNo : kYes;
    }
    default: return Leaf(p, s, types, values);
  }
}

// KeepFn's answer on the program `prog` for a row of `columns` values, their
// types going to `types`.
inline int Keep(const Parsed& prog, sqlite3_value** values, int columns, int* types) {
  // A row with a value a read refuses is met whatever the test says.
  const uint8_t* taken = prog.taken.data();
  for (int i = 0; i < columns; ++i) {
    const int t = sqlite3_value_type(values[i]);
    types[i] = t;
    if ((taken[i] >> t & 1) == 0 &&
        !(t == SQLITE_FLOAT && prog.kinds[static_cast<size_t>(i)] == kKindInteger &&
          std::isfinite(sqlite3_value_double(values[i]))))
      return 1;
  }
  return Eval(prog, static_cast<uint16_t>(prog.steps.size() - 1), types, values) == kYes ? 0 : 1;
}

// KeepFn where the program is not yet decoded for the statement run, or the
// row is wider than the stack holds.
[[gnu::noinline]] void KeepFirst(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1) return sqlite3_result_int(ctx, 1);
  const auto* prog = static_cast<const Parsed*>(sqlite3_get_auxdata(ctx, 0));
  std::unique_ptr<Parsed> local;
  if (!prog) {
    auto* made = new Parsed;
    if (!Parse(argv[0], *made)) {
      delete made;
      return sqlite3_result_int(ctx, 1);
    }
    sqlite3_set_auxdata(ctx, 0, made, [](void* p) { delete static_cast<Parsed*>(p); });
    // Kept for the next rows, or already gone: then decoded for this one.
    prog = static_cast<const Parsed*>(sqlite3_get_auxdata(ctx, 0));
    if (!prog) {
      local = std::make_unique<Parsed>();
      if (!Parse(argv[0], *local)) return sqlite3_result_int(ctx, 1);
      prog = local.get();
    }
  }
  const int columns = argc - 1;
  if (prog->columns != static_cast<uint32_t>(columns)) return sqlite3_result_int(ctx, 1);
  std::vector<int> types(static_cast<size_t>(columns) + 1);
  sqlite3_result_int(ctx, Keep(*prog, argv + 1, columns, types.data()));
}

// uda_keep(program, column...): 0 for a row the walk passes over (the
// test certainly TRUE and every value one a read takes), else 1. One call
// a row, typing each column once, in place of SQLite's own evaluation of
// the test's SQL form, whose steps and text copies cost more than the
// walk itself. Malformed arguments answer 1: the row is met.
void KeepFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const auto* prog = argc > 0 ? static_cast<const Parsed*>(sqlite3_get_auxdata(ctx, 0)) : nullptr;
  const int columns = argc - 1;
  if (!prog || columns > kStackColumns || prog->columns != static_cast<uint32_t>(columns))
    return KeepFirst(ctx, argc, argv);
  int types[kStackColumns];
  sqlite3_result_int(ctx, Keep(*prog, argv + 1, columns, types));
}

// The SQL that answers 1 when some column of `d` in `mask` (bit c for
// column c + 1) holds a value a read refuses, else 0: one range of the
// column's index for each kind of such value.
std::string RefusingSql(const DbDesc& d, uint64_t mask) {
  std::string sql;
  for (size_t c = 0; c < d.cols.size() && c < 64; ++c) {
    if ((mask >> c & 1) == 0) continue;
    for (const std::string& range :
         RefusedRanges(KindOf(d.cols[c].type), QuoteIdent(d.cols[c].name)))
      sql += (sql.empty() ? "SELECT " : " OR ") +
             ("EXISTS(SELECT 1 FROM " + QuoteIdent(d.name) + " WHERE " + range + ")");
  }
  return sql;
}

// uda_refusing(database, mask): RefusingSql's answer, asked on the
// statement's own read of the volume. Its arguments are constants, so that
// SQLite asks once a statement run, where a row first needs it. Any
// failure answers 1: the rows then check those columns themselves.
void RefusingFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* vol = static_cast<Volume*>(sqlite3_user_data(ctx));
  const DbDesc* d =
      vol && argc == 2 ? FindDb(vol, static_cast<CEOID>(sqlite3_value_int64(argv[0]))) : nullptr;
  const uint64_t mask = argc == 2 ? static_cast<uint64_t>(sqlite3_value_int64(argv[1])) : 0;
  const std::string sql = d && mask && (d->cols.size() >= 64 || mask >> d->cols.size() == 0)
                              ? RefusingSql(*d, mask)
                              : std::string();
  if (sql.empty()) return sqlite3_result_int(ctx, 1);
  Stmt st(vol, sql);
  const bool none = st.rc() == SQLITE_OK && sqlite3_step(st.get()) == SQLITE_ROW &&
                    sqlite3_column_type(st.get(), 0) == SQLITE_INTEGER &&
                    sqlite3_column_int64(st.get(), 0) == 0;
  sqlite3_result_int(ctx, none ? 0 : 1);
}

// Whether the volume's connection has the row test's functions and a
// call of them takes every column of `d` (one argument more).
bool Functions(Volume* vol, const DbDesc& d) {
  if (!vol->kindCheck) {
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // It reads the volume: never from the schema.
    constexpr int kReading = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    vol->kindCheck = sqlite3_create_function(vol->db, "uda_refused", -1, kFlags, nullptr, RefusedFn,
                                             nullptr, nullptr) == SQLITE_OK &&
                     sqlite3_create_function(vol->db, "uda_keep", -1, kFlags, nullptr, KeepFn,
                                             nullptr, nullptr) == SQLITE_OK &&
                     sqlite3_create_function(vol->db, "uda_refusing", 2, kReading, vol, RefusingFn,
                                             nullptr, nullptr) == SQLITE_OK;
  }
  const int maxArgs = sqlite3_limit(vol->db, SQLITE_LIMIT_FUNCTION_ARG, -1);
  return vol->kindCheck && d.cols.size() < static_cast<size_t>(maxArgs);
}

// The test for a row a read refuses, as " OR <condition>".
void RefusedSql(Volume* vol, const DbDesc& d, std::string& out) {
  if (!Functions(vol, d)) {
    UnreadableSql(d, out);
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string kinds, cols;
  for (const Column& c : d.cols) {
    const auto k = static_cast<unsigned char>(KindOf(c.type));
    kinds += kHex[k >> 4];
    kinds += kHex[k & 15];
    cols += ", " + QuoteIdent(c.name);
  }
  out = " OR uda_refused(x'" + kinds + "'" + cols + ")";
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
  std::vector<Step> steps;
  std::string prefixes;
  for (DWORD i = 0; i < count; ++i) {
    const UdaRowTerm& t = terms[i];
    Expr e;
    Step step;
    step.op = static_cast<uint8_t>(t.op);
    if (t.op == UDA_TERM_NULL) step.column = static_cast<uint16_t>(t.ordinal - 1u);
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
        if (!ValueTerm(h->vol, *d, t, e, step, prefixes))
          return FailW(ERROR_INVALID_PARAMETER), FALSE;
        break;
      case UDA_TERM_NOT:
        if (stack.empty()) return FailW(ERROR_INVALID_PARAMETER), FALSE;
        stack.back().sql = "(NOT " + stack.back().sql + ")";
        steps.push_back(step);
        continue;
      case UDA_TERM_AND:
      case UDA_TERM_OR: {
        if (stack.size() < 2) return FailW(ERROR_INVALID_PARAMETER), FALSE;
        Expr right = std::move(stack.back());
        stack.pop_back();
        Expr& left = stack.back();
        left.sql = "(" + left.sql + (t.op == UDA_TERM_AND ? " AND " : " OR ") + right.sql + ")";
        for (Val& v : right.binds) left.binds.push_back(std::move(v));
        steps.push_back(step);
        continue;
      }
      default: return FailW(ERROR_INVALID_PARAMETER), FALSE;
    }
    stack.push_back(std::move(e));
    steps.push_back(step);
  }
  if (stack.size() > 1 || (count && stack.empty())) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  if (count && Functions(h->vol, *d)) {
    // The test as one call a row; its program is bound, never written in.
    // The call takes the columns the test reads and those whose kinds no
    // index tells. A column of neither sort is checked row by row only
    // where its index holds a value a read refuses (uda_refusing): most
    // rows then never read it.
    std::vector<bool> read(d->cols.size(), false);
    for (const Step& s : steps)
      if (s.op == UDA_TERM_NULL || s.op == UDA_TERM_PREFIX || s.op == UDA_TERM_COMPARE)
        read[s.column] = true;
    std::vector<uint16_t> arg(d->cols.size(), 0);
    std::string sql = "uda_keep(?", kinds, rowCheck;
    uint64_t indexed = 0;
    // The last column first: SQLite then reads the row's header in one go.
    for (size_t c = d->cols.size(); c-- > 0;) {
      const char kind = KindOf(d->cols[c].type);
      const std::string q = QuoteIdent(d->cols[c].name);
      if (!read[c] && c < 63 && Indexed(*d, static_cast<WORD>(c + 1))) {
        indexed |= uint64_t{1} << c;
        for (const std::string& range : RefusedRanges(kind, q))
          rowCheck += (rowCheck.empty() ? "" : " OR ") + range;
        continue;
      }
      arg[c] = static_cast<uint16_t>(kinds.size());
      kinds += kind;
      sql += ", " + q;
    }
    for (Step& s : steps)
      if (s.op == UDA_TERM_NULL || s.op == UDA_TERM_PREFIX || s.op == UDA_TERM_COMPARE)
        s.column = arg[s.column];
    sql += ")";
    if (indexed)
      sql += " OR (uda_refusing(" + std::to_string(d->oid) + ", " +
             std::to_string(static_cast<int64_t>(indexed)) + ") AND (" + rowCheck + "))";
    h->filterSql = sql;
    Val program;
    program.kind = Val::Blob;
    program.bytes = Program(steps, kinds, prefixes);
    h->filterBinds.clear();
    h->filterBinds.push_back(std::move(program));
  } else {
    std::string unreadable;
    if (count) RefusedSql(h->vol, *d, unreadable);
    // Terms are exact or NULL (unknown): a row is passed over only where
    // the test is certainly TRUE.
    h->filterSql = count ? "(" + stack.back().sql + ") IS NOT TRUE" + unreadable : std::string();
    h->filterBinds = count ? std::move(stack.back().binds) : std::vector<Val>();
  }
  // Entries read ahead under the old filter answer no longer.
  h->ahead.clear();
  h->aheadPos = 0;
  h->aheadFrom = 0;
  h->aheadEnd = false;
  return TRUE;
}

}  // namespace lodeaccess::emu

namespace lodeaccess {

using namespace emu;

BOOL EmuSetReadAheadStop(HANDLE raw, const void* data) {
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  const auto* t = static_cast<const UdaRowTerm*>(data);
  h->stopSql.clear();
  if (!t) return TRUE;
  if (t->op != UDA_TERM_COMPARE || t->ordinal == 0 || t->ordinal > d->cols.size() ||
      (t->value.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)))
    return FailW(ERROR_INVALID_PARAMETER), FALSE;
  Val v;
  switch (TypeFromPropID(t->value.propid)) {
    case CEVT_I4:
      v.kind = Val::Int;
      v.i = t->value.val.lVal;
      break;
    case CEVT_R8:
      if (std::isnan(t->value.val.dblVal)) return FailW(ERROR_INVALID_PARAMETER), FALSE;
      v.kind = Val::Real;
      v.d = t->value.val.dblVal;
      break;
    default: return FailW(ERROR_INVALID_PARAMETER), FALSE;
  }
  // A plain comparison, so that SQLite ends its index range there; it only
  // limits how far a walk reads ahead, never what the walk delivers.
  const char* cmp = CompareSql(t->compare);
  if (!cmp || t->compare == UDA_COMPARE_EQ || t->compare == UDA_COMPARE_NE)
    return FailW(ERROR_INVALID_PARAMETER), FALSE;
  h->stopSql = QuoteIdent(d->cols[t->ordinal - 1u].name) + cmp;
  h->stopBind = std::move(v);
  h->stopOrdinal = t->ordinal;
  h->stopForward = t->compare == UDA_COMPARE_LT || t->compare == UDA_COMPARE_LE;
  return TRUE;
}

}  // namespace lodeaccess
