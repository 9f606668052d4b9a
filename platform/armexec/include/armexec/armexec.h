// An interpreter of 32-bit ARM code (ARMv4 with the ARMv5TE DSP forms) for
// tests of run-time generated routines: the words are decoded once, then
// run over a 32-bit guest address space of segments that map host memory.
// Covered: data processing with flags and shifter carry, conditions,
// MUL/MLA, every word, byte, halfword and signed transfer, LDM/STM, B/BL,
// BX to ARM code, PLD (no-op), SMLAxy/SMLAWy/SMULxy/SMULWy/SMLALxy and
// QADD/QSUB/QDADD/QDSUB. Any other word, any access outside a segment (or a
// write to a read-only one) and a jump outside the code stop the run with
// an error; host memory outside the segments is never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace armexec {

constexpr uint32_t kReturnSentinel = 0xFFFFFFF0u;  // lr of a call: reaching it returns

struct Segment {
  uint32_t guest;
  uint32_t size;
  uint8_t* host;
  bool writable;
};

struct Insn;

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Maps host bytes at a guest address (false when it overlaps a segment
  // or wraps past 2^32).
  bool map(uint32_t guest, void* host, uint32_t size, bool writable);
  // Maps at the next free guest address, 64 KiB aligned with an unmapped
  // gap after each segment; 0 when the space is full.
  uint32_t map_anywhere(void* host, uint32_t size, bool writable);
  // Maps a copy of the bytes that the machine keeps (argument records).
  uint32_t map_copy(const void* bytes, uint32_t size, bool writable);
  // Copies the words into a read-only code segment and decodes them.
  uint32_t load_code(const uint32_t* words, size_t count);
  // The guest address of a host pointer inside a segment (0 when none).
  uint32_t guest_of(const void* host) const;
  const std::vector<Segment>& segments() const { return segments_; }
  // Maps the 64 KiB stack when it is not yet; its top (the sp of a call
  // without stacked arguments). 0 when there is no room.
  uint32_t stack_top();

  // Runs from entry with r0-r3 and further arguments on the stack, lr the
  // sentinel, until it returns; false on a fault or after maxSteps.
  bool call(uint32_t entry, const std::vector<uint32_t>& args, uint64_t maxSteps = 100000000);

  uint32_t reg[16] = {};
  bool n = false, z = false, c = false, v = false, q = false;
  uint64_t steps = 0;  // instructions run by the last call
  std::string error;

 private:
  uint8_t* at(uint32_t address, uint32_t bytes, bool write);
  bool load(uint32_t address, uint32_t bytes, uint32_t& value);
  bool store(uint32_t address, uint32_t bytes, uint32_t value);
  bool run(uint64_t maxSteps);
  bool fault(const std::string& what, uint32_t address);

  std::vector<Segment> segments_;
  std::vector<std::vector<uint8_t>> owned_;  // code and stack copies
  std::vector<Insn> insns_;
  uint32_t codeBase_ = 0;
  uint32_t stackBase_ = 0, stackSize_ = 0;
  uint32_t next_ = 0x00100000;
  size_t lastHit_ = 0;
};

// One plane of a generated blit routine's side: the pointer handed to the
// routine, its pitch (negative for rows that walk backwards), and the rows
// and bytes per row it covers from that pointer.
struct Plane {
  uint8_t* pointer;
  int32_t pitch;
  int32_t rows;
  int32_t rowBytes;
};

// Calls a blit routine's words with the blit routines' contract: r0 the
// band rectangle, r1 the destination pitches, r2 the source pitches, r3 the
// destination plane pointers, the source plane bases as the fifth argument
// on the stack. Planes are mapped writable (destination) or read-only
// (source) in windows of their own; unused planes are null.
bool call_blit(Machine& m, const uint32_t* words, size_t count, const int32_t rect[4],
               const Plane dst[3], const Plane src[3], uint64_t maxSteps = 100000000);

}  // namespace armexec
