// Query whose condition is a text in the object query language (see
// ovnoql.h for the grammar). It parses the text once, evaluates it on every
// record the provider reaches, joins through references when the condition
// names fields of referenced records (Owner.Name), and, when the rowset is
// opened without an index, picks one from the condition: a comparison of a
// field with a constant on a single-key index becomes a seek, "OID == n" a
// seek by object id, and a second comparison bounding the same key from
// the other side a range stop (ovnCOQLCondition).
//
// String literals have no escape. Never build a condition from user text:
// pass user values as parameters, "Name == @P0" with P0 set through
// GetParamMap, so no input can change what the condition does.
//
// A query and its clones share one evaluation context: one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ovnoql.h"
#include "ovnquery.h"

enum ovnJoinAlg : int32_t {
  ovnJoinReject = 0,  // no referenced record satisfies the condition: reject
  ovnJoinAbsent = 1,  // then evaluate with the reference taken as absent
};

// Range stop: accepts while field <op> value holds, else ends the scan.
class ovnCOQLCondition : public ovnCUDSObject {
 public:
  explicit ovnCOQLCondition(ovnCOQLIdxCandidate* candidate);
  // 0 within the range, 100021 beyond it; -65536 null record, -65537 no
  // predicate, -65571 no such field, -65553 not comparable.
  int32_t Filter(ovnCUDSRecord* record);
  // The same test on a row's value of the field (null: no such field).
  int32_t FilterValue(const ovnCStdVariant* field);
  // One operator an upper bound (1, 2), the other a lower bound (4, 8).
  static bool IsLimitedRange(int32_t a, int32_t b);
  ovnCOQLIdxCandidate* PeekCandidate() const { return m_pCandidate.get(); }

 private:
  ovnCUDSObjectPtr<ovnCOQLIdxCandidate> m_pCandidate;
  int32_t m_nPredicate;  // 1, 2, 4 or 8; 0 none
};

class ovnCOQLQuery : public ovnCUDSQuery {
 public:
  ovnCOQLQuery();
  ~ovnCOQLQuery() override;
  static ovnCOQLQuery* Create() { return new ovnCOQLQuery(); }

  // New text: unparsed again, and the previous text's range stop is gone.
  void SetQueryText(const char16_t* text);
  const ovnstring_t& GetQueryText() const { return m_strText; }
  bool Parse();
  // The parameter map with one reference.
  bool GetParamMap(ovnCOQLParameterMap** out);
  void SetJoinAlgorithm(ovnJoinAlg alg) { m_join = alg; }
  // A query sharing this one's context, parser and parse result, standing
  // for `entity`; one reference for the caller.
  bool Clone(ovnCEntityNode* entity, ovnCOQLQuery** out);
  // Binds the entity and everything below it to no record.
  void NullSubtree(ovnCEntityNode* entity);
  // The first single-key index (layout order) whose key field is the
  // candidate's field (names without regard to case).
  bool GetIndexForEntry(ovnCUDSContext* context, ovnCOQLIdxCandidate* candidate,
                        ovnCDbIndexLayout** index, uint16_t* ordinal);

  int32_t Filter(ovnCUDSRecord* record) override;
  // The condition evaluated on the row's values: the answer Filter gives,
  // or 100103 where the record is needed (a join, an evaluation failure,
  // a cloned query).
  int32_t FilterRow(const ovnCUDSRowValues& row) override;
  // The row test's certain rejections as storage terms: comparisons of
  // 32-bit integer and double fields with numbers, LIKE by its leading
  // literal text, "&&" and "||" over them, each only where the tree's
  // answer is certain and no failure; false when nothing is certain.
  bool GetStorageRejectTest(ovnCDbTableLayout* layout, std::vector<UdaRowTerm>* out) override;
  // The range stop (the second bound of "a > x && a < y" on an indexed
  // field) when its field is a 32-bit integer or double and its constant a
  // number of that field.
  bool GetReadAheadStop(ovnCDbTableLayout* layout, UdaRowTerm* out) override;
  // 0, or -65558 when the text does not parse.
  int32_t InitializeFilter(ovnCUDSContext* context, int32_t tableId) override;
  bool GetIndexInfo(ovnCUDSContext* context, ovnCDbIndexLayout** index, ovnSeekType* seek,
                    ovnCDbVariantList** points) override;

  ovnCOQLParseResult* PeekParseResult() const { return m_pResult.get(); }
  ovnCOQLCondition* PeekRangeCondition() const { return m_pRange.get(); }
  bool IsParsed() const { return m_bParsed; }

 private:
  // Filter after the bindings are set up: the range stop, then the tree.
  int32_t FilterBound(ovnCUDSRecord* record);
  int32_t Join(ovnCUDSRecord* record, ovnCStdVariant& value);

  // The condition as a row test, made once per parse and table layout
  // when it is only "&&", "||" and comparisons of the filtered record's
  // own fields with constants: each step applies the tree's own operator
  // to the row's stored value in place, without copies, caches or name
  // look-ups. Anything else keeps the tree.
  struct RowStep {
    int32_t op = 0;                            // ovn_bops code
    int32_t left = -1, right = -1;             // "&&"/"||": step indexes
    uint16_t ordinal = 0;                      // a comparison's field, 0 absent
    bool oid = false;                          // the field is the object id
    const ovnCStdVariant* constant = nullptr;  // held by m_pRowTree
  };
  bool CompileRowTest(ovnCDbTableLayout* layout);
  // The row test of the parse for this layout, made when either changed.
  bool RowTestFor(ovnCDbTableLayout* layout);
  int32_t AddRowStep(ovnBCOQLNode* node, ovnCDbTableLayout* layout);
  // 1 true, 0 false, -1 only the tree can tell (a failure, a missing field).
  int32_t RunRowStep(int32_t step, const ovnCUDSRowValues& row) const;
  void ForgetRowTest();

  ovnstring_t m_strText;
  ovnCUDSObjectPtr<ovnCOQLParser> m_pParser;
  ovnCUDSObjectPtr<ovnCOQLParseResult> m_pResult;
  ovnCUDSObjectPtr<ovnCOQLEvalContext> m_pContext;
  ovnCUDSObjectPtr<ovnCOQLCondition> m_pRange;
  ovnCUDSObjectPtr<ovnCEntityNode> m_pEntity;
  bool m_bParsed = false;
  bool m_bClone = false;
  int32_t m_nTableId = 0;
  ovnJoinAlg m_join = ovnJoinReject;
  std::vector<RowStep> m_rowSteps;
  ovnCUDSObjectPtr<ovnCOQLTree> m_pRowTree;          // the tree the steps were made from
  ovnCUDSObjectPtr<ovnCDbTableLayout> m_pRowLayout;  // ... and the layout
  bool m_bRowTest = false;                           // the steps stand for the tree
  std::deque<std::u16string> m_rejectPrefixes;       // texts the storage terms point to
};
