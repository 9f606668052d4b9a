// GUI kit message record and message queue. The queue holds 401 records
// made up front: a post that finds none free is dropped, never allocated.
// When it finds itself empty the queue lets the presentation manager do its
// pending drawing, then calls the idle hook and looks again. Posting and
// taking are guarded by the queue's own lock, so other threads may post;
// everything else of the kit runs on the UI thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>

#include "peg/pegtypes.h"

class PegThing;

struct PegMessage {
  PegThing* source = nullptr;
  PegThing* target = nullptr;  // null: the presentation manager routes it
  WORD type = 0;
  SHORT param = 0;
  union {
    PegPoint point;
    PegRect rect;
    LONG words[2];
    BYTE bytes[8];
  };
  PegMessage* link = nullptr;  // the queue's chaining

  PegMessage() : words{0, 0} {}
  PegMessage(WORD t, PegThing* to = nullptr, SHORT p = 0)
      : target(to), type(t), param(p), words{0, 0} {}
};
static_assert(sizeof(PegRect) == 8 && sizeof(PegPoint) == 4);

class PegMessageQueue {
 public:
  static constexpr size_t kRecords = 401;

  PegMessageQueue();
  PegMessageQueue(const PegMessageQueue&) = delete;
  PegMessageQueue& operator=(const PegMessageQueue&) = delete;

  // Appends a copy; false (dropped) when every record is in use.
  bool Post(const PegMessage& m);
  // A pending message with the same type, target and parameter takes the
  // new source and payload in place; otherwise as Post.
  bool MergePost(const PegMessage& m);
  // Takes the oldest pending message; false when none is pending.
  bool TryTake(PegMessage* out);
  // Takes the next message: when none is pending, runs the drawing hook,
  // then the idle hook, and looks again, until a message comes or the idle
  // hook answers false (or there is none).
  bool Take(PegMessage* out);
  // Drops every pending message for `target` and forgets it as a source.
  void Purge(PegThing* target);
  // Purge for `root` and every widget under it (its children chains), under
  // one lock: a tree being deleted pays one pass, not one a widget. Answers
  // Posts() as it stood after the pass. `outside` (may be null) names a
  // widget known not to be in the tree, such as the parentless presentation
  // manager: while only it is named in the queue, the tree is not walked.
  uint64_t PurgeTree(PegThing* root, const PegThing* outside = nullptr);
  // Counts the posts so far (merged ones too): a deleted widget whose tree
  // was purged while the count stood still has nothing left to purge.
  uint64_t Posts() const { return m_posts.load(std::memory_order_acquire); }
  // Drops every pending message of one of the types (queued input before
  // a map reload).
  void PurgeTypes(std::initializer_list<WORD> types);
  size_t Pending() const;

  // Called when the queue is empty, before the idle hook (the presentation
  // manager's pending drawing).
  void SetDrawHook(std::function<void()> hook) { m_draw = std::move(hook); }
  // Called when the queue is empty after drawing; answers whether to look
  // again (true: something may have been posted).
  void SetIdleHook(std::function<bool()> hook) { m_idle = std::move(hook); }

 private:
  bool PostLocked(const PegMessage& m);
  void DropLocked(const std::function<bool(const PegMessage&)>& drop);

  mutable std::mutex m_lock;
  PegMessage m_records[kRecords];
  PegMessage* m_free = nullptr;
  PegMessage* m_head = nullptr;
  PegMessage* m_tail = nullptr;
  size_t m_pending = 0;
  std::atomic<uint64_t> m_posts{0};
  std::function<void()> m_draw;
  std::function<bool()> m_idle;
};
