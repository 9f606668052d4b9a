// The interpreter: words decoded once into Insn records, run by one switch.
#include "armexec/armexec.h"

#include <cstring>
#include <limits>

namespace armexec {

enum Kind : uint8_t {
  kTrap,
  kNop,
  kDp,     // data processing
  kMul,    // MUL, MLA
  kXfer,   // word and byte transfers
  kXferH,  // halfword and signed transfers
  kBlock,  // LDM, STM
  kBranch,
  kBx,
  kSat,  // QADD, QSUB, QDADD, QDSUB
  kDsp,  // SMLAxy, SMLAWy, SMULWy, SMLALxy, SMULxy
};

struct Insn {
  uint32_t word;
  Kind kind;
};

namespace {

uint32_t bits(uint32_t w, int hi, int lo) { return (w >> lo) & ((1u << (hi - lo + 1)) - 1); }
uint32_t ror(uint32_t v, uint32_t n) { return n % 32 ? (v >> (n % 32)) | (v << (32 - n % 32)) : v; }

Kind decode(uint32_t w) {
  const uint32_t cond = w >> 28;
  if (cond == 15) return (w & 0x0D70F000u) == 0x0550F000u ? kNop : kTrap;  // PLD
  switch (bits(w, 27, 25)) {
    case 0: {
      if ((w & 0x0FC000F0u) == 0x00000090u) return kMul;
      if ((w & 0x0E000090u) == 0x00000090u) {
        const uint32_t sh = bits(w, 6, 5);
        if (sh == 0) return kTrap;                       // long multiplies, swaps
        if (!(w & (1u << 20)) && sh != 1) return kTrap;  // doubleword transfers
        return kXferH;
      }
      if ((w & 0x01900000u) == 0x01000000u) {  // TST..CMN without S: the misc space
        if ((w & 0x0FFFFFF0u) == 0x012FFF10u) return kBx;
        if ((w & 0x0F900FF0u) == 0x01000050u) return kSat;
        if ((w & 0x0F900090u) == 0x01000080u) return kDsp;
        return kTrap;
      }
      if ((w & 0x90u) == 0x90u) return kTrap;
      return kDp;
    }
    case 1:
      if ((w & 0x01900000u) == 0x01000000u) return kTrap;  // MSR immediate, undefined
      return kDp;
    case 2: return kXfer;
    case 3: return (w & 0x10u) ? kTrap : kXfer;
    case 4: return (w & (1u << 22)) ? kTrap : kBlock;  // user-bank forms
    case 5: return kBranch;
    default: return kTrap;  // coprocessors, SWI
  }
}

bool pass(uint32_t cond, bool n, bool z, bool c, bool v) {
  switch (cond) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    default: return true;
  }
}

// A shift by an immediate amount with its carry out (amount 0: LSR/ASR #32, RRX).
uint32_t shift_imm(uint32_t v, uint32_t type, uint32_t amount, bool cin, bool& cout) {
  switch (type) {
    case 0:
      if (!amount) return cout = cin, v;
      cout = (v >> (32 - amount)) & 1;
      return v << amount;
    case 1:
      if (!amount) return cout = v >> 31, 0;
      cout = (v >> (amount - 1)) & 1;
      return v >> amount;
    case 2:
      if (!amount) return cout = v >> 31, (v >> 31) ? 0xFFFFFFFFu : 0;
      cout = (v >> (amount - 1)) & 1;
      return static_cast<uint32_t>(static_cast<int32_t>(v) >> amount);
    default:
      if (!amount) return cout = v & 1, (static_cast<uint32_t>(cin) << 31) | (v >> 1);
      cout = (v >> (amount - 1)) & 1;
      return ror(v, amount);
  }
}

uint32_t shift_reg(uint32_t v, uint32_t type, uint32_t amount, bool cin, bool& cout) {
  amount &= 0xFF;
  if (!amount) return cout = cin, v;
  switch (type) {
    case 0:
      if (amount < 32) return cout = (v >> (32 - amount)) & 1, v << amount;
      cout = amount == 32 ? (v & 1) : 0;
      return 0;
    case 1:
      if (amount < 32) return cout = (v >> (amount - 1)) & 1, v >> amount;
      cout = amount == 32 ? (v >> 31) : 0;
      return 0;
    case 2:
      if (amount < 32)
        return cout = (v >> (amount - 1)) & 1,
               static_cast<uint32_t>(static_cast<int32_t>(v) >> amount);
      cout = v >> 31;
      return (v >> 31) ? 0xFFFFFFFFu : 0;
    default:
      if (!(amount & 31)) return cout = v >> 31, v;
      cout = (v >> ((amount & 31) - 1)) & 1;
      return ror(v, amount & 31);
  }
}

uint32_t add_flags(uint32_t a, uint32_t b, uint32_t cin, bool& c, bool& v) {
  const uint64_t r = uint64_t{a} + b + cin;
  const uint32_t r32 = static_cast<uint32_t>(r);
  c = (r >> 32) & 1;
  v = ((~(a ^ b) & (a ^ r32)) >> 31) & 1;
  return r32;
}

int32_t saturate(int64_t x, bool& q) {
  if (x > std::numeric_limits<int32_t>::max()) return q = true, std::numeric_limits<int32_t>::max();
  if (x < std::numeric_limits<int32_t>::min()) return q = true, std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

int32_t half(uint32_t v, uint32_t top) { return static_cast<int16_t>(top ? v >> 16 : v); }

}  // namespace

Machine::Machine() = default;
Machine::~Machine() = default;

bool Machine::map(uint32_t guest, void* host, uint32_t size, bool writable) {
  if (!size || uint64_t{guest} + size > 0x100000000ull) return false;
  for (const Segment& s : segments_)
    if (guest < uint64_t{s.guest} + s.size && s.guest < uint64_t{guest} + size) return false;
  segments_.push_back({guest, size, static_cast<uint8_t*>(host), writable});
  return true;
}

uint32_t Machine::map_anywhere(void* host, uint32_t size, bool writable) {
  const uint64_t base = next_;
  const uint64_t end = (base + size + 0x10000 + 0xFFFF) & ~0xFFFFull;  // a gap follows
  if (end >= kReturnSentinel || !map(static_cast<uint32_t>(base), host, size, writable)) return 0;
  next_ = static_cast<uint32_t>(end);
  return static_cast<uint32_t>(base);
}

uint32_t Machine::map_copy(const void* bytes, uint32_t size, bool writable) {
  if (!size) return 0;
  owned_.emplace_back(static_cast<const uint8_t*>(bytes),
                      static_cast<const uint8_t*>(bytes) + size);
  return map_anywhere(owned_.back().data(), size, writable);
}

uint32_t Machine::load_code(const uint32_t* words, size_t count) {
  if (!count || count > 0x1000000) return 0;
  owned_.emplace_back(count * 4);
  std::vector<uint8_t>& copy = owned_.back();
  std::memcpy(copy.data(), words, count * 4);
  codeBase_ = map_anywhere(copy.data(), static_cast<uint32_t>(count * 4), false);
  insns_.clear();
  for (size_t i = 0; i < count; ++i) insns_.push_back({words[i], decode(words[i])});
  return codeBase_;
}

uint32_t Machine::guest_of(const void* host) const {
  const auto* p = static_cast<const uint8_t*>(host);
  for (const Segment& s : segments_)
    if (p >= s.host && p < s.host + s.size) return s.guest + static_cast<uint32_t>(p - s.host);
  return 0;
}

bool Machine::fault(const std::string& what, uint32_t address) {
  char where[16];
  std::snprintf(where, sizeof where, "0x%08X", address);
  error = what + " at " + where;
  return false;
}

uint8_t* Machine::at(uint32_t address, uint32_t bytes, bool write) {
  auto inside = [&](const Segment& s) {
    return address >= s.guest && uint64_t{address} + bytes <= uint64_t{s.guest} + s.size;
  };
  if (lastHit_ < segments_.size() && inside(segments_[lastHit_])) {
    const Segment& s = segments_[lastHit_];
    return write && !s.writable ? nullptr : s.host + (address - s.guest);
  }
  for (size_t i = 0; i < segments_.size(); ++i)
    if (inside(segments_[i])) {
      lastHit_ = i;
      const Segment& s = segments_[i];
      return write && !s.writable ? nullptr : s.host + (address - s.guest);
    }
  return nullptr;
}

bool Machine::load(uint32_t address, uint32_t bytes, uint32_t& value) {
  const uint8_t* p = at(address, bytes, false);
  if (!p) return fault("read outside the mapped memory", address);
  value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value |= uint32_t{p[i]} << (8 * i);
  return true;
}

bool Machine::store(uint32_t address, uint32_t bytes, uint32_t value) {
  uint8_t* p = at(address, bytes, true);
  if (!p) return fault("write outside the writable memory", address);
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
  return true;
}

uint32_t Machine::stack_top() {
  if (!stackSize_) {
    owned_.emplace_back(64 * 1024);
    stackBase_ = map_anywhere(owned_.back().data(), 64 * 1024, true);
    if (!stackBase_) return 0;
    stackSize_ = 64 * 1024;
  }
  return stackBase_ + stackSize_;
}

bool Machine::call(uint32_t entry, const std::vector<uint32_t>& args, uint64_t maxSteps) {
  error.clear();
  steps = 0;
  if (!stack_top()) return fault("no room for the stack", 0);
  std::memset(reg, 0, sizeof reg);
  uint32_t sp = stackBase_ + stackSize_;
  if (args.size() > 4) {
    sp -= static_cast<uint32_t>((args.size() - 4) * 4 + 7) & ~7u;
    for (size_t i = 4; i < args.size(); ++i)
      if (!store(sp + static_cast<uint32_t>(4 * (i - 4)), 4, args[i])) return false;
  }
  for (size_t i = 0; i < args.size() && i < 4; ++i) reg[i] = args[i];
  reg[13] = sp;
  reg[14] = kReturnSentinel;
  reg[15] = entry;
  return run(maxSteps);
}

bool Machine::run(uint64_t maxSteps) {
  uint32_t pc = reg[15];
  for (;;) {
    if (pc == kReturnSentinel) {
      reg[15] = pc;
      return true;
    }
    if (steps >= maxSteps) return fault("step limit reached", pc);
    const uint32_t index = (pc - codeBase_) / 4;
    if (pc < codeBase_ || (pc & 3) || index >= insns_.size())
      return fault("jump outside the code", pc);
    const Insn& in = insns_[index];
    const uint32_t w = in.word;
    ++steps;
    reg[15] = pc + 8;
    uint32_t next = pc + 4;
    if (!pass(w >> 28, n, z, c, v)) {
      pc = next;
      continue;
    }
    auto R = [&](uint32_t r) { return reg[r]; };
    switch (in.kind) {
      case kTrap: return fault("unsupported instruction", pc);
      case kNop: break;
      case kDp: {
        const uint32_t op = bits(w, 24, 21), s = bits(w, 20, 20), rn = bits(w, 19, 16),
                       rd = bits(w, 15, 12);
        bool carry = c;
        uint32_t b;
        uint32_t a = R(rn);
        if (w & (1u << 25)) {
          const uint32_t rot = bits(w, 11, 8) * 2;
          b = ror(bits(w, 7, 0), rot);
          if (rot) carry = b >> 31;
        } else if (w & 0x10) {
          if (rn == 15) a += 4;  // the PC reads 12 ahead with a register shift
          const uint32_t m = bits(w, 3, 0) == 15 ? pc + 12 : R(bits(w, 3, 0));
          b = shift_reg(m, bits(w, 6, 5), R(bits(w, 11, 8)), c, carry);
        } else {
          b = shift_imm(R(bits(w, 3, 0)), bits(w, 6, 5), bits(w, 11, 7), c, carry);
        }
        uint32_t r = 0;
        bool nc = c, nv = v, logical = false, write = true;
        switch (op) {
          case 0: r = a & b, logical = true; break;
          case 1: r = a ^ b, logical = true; break;
          case 2: r = add_flags(a, ~b, 1, nc, nv); break;
          case 3: r = add_flags(b, ~a, 1, nc, nv); break;
          case 4: r = add_flags(a, b, 0, nc, nv); break;
          case 5: r = add_flags(a, b, c, nc, nv); break;
          case 6: r = add_flags(a, ~b, c, nc, nv); break;
          case 7: r = add_flags(b, ~a, c, nc, nv); break;
          case 8: r = a & b, logical = true, write = false; break;
          case 9: r = a ^ b, logical = true, write = false; break;
          case 10: r = add_flags(a, ~b, 1, nc, nv), write = false; break;
          case 11: r = add_flags(a, b, 0, nc, nv), write = false; break;
          case 12: r = a | b, logical = true; break;
          case 13: r = b, logical = true; break;
          case 14: r = a & ~b, logical = true; break;
          default: r = ~b, logical = true; break;
        }
        if (s) {
          if (rd == 15 && write) return fault("unsupported instruction", pc);  // SPSR copy
          n = r >> 31, z = r == 0;
          if (logical)
            c = carry;
          else
            c = nc, v = nv;
        }
        if (write) {
          if (rd == 15)
            next = r & ~3u;
          else
            reg[rd] = r;
        }
        break;
      }
      case kMul: {
        const uint32_t rd = bits(w, 19, 16), rn = bits(w, 15, 12);
        if (rd == 15) return fault("unsupported instruction", pc);
        uint32_t r = R(bits(w, 3, 0)) * R(bits(w, 11, 8));
        if (w & (1u << 21)) r += R(rn);
        reg[rd] = r;
        if (w & (1u << 20)) n = r >> 31, z = r == 0;
        break;
      }
      case kXfer:
      case kXferH: {
        const bool p = w & (1u << 24), up = w & (1u << 23), wb = (w & (1u << 21)) || !p,
                   l = w & (1u << 20);
        const uint32_t rn = bits(w, 19, 16), rd = bits(w, 15, 12);
        uint32_t offset;
        uint32_t size = 4;
        bool sign = false;
        if (in.kind == kXfer) {
          if (w & (1u << 25)) {
            bool ignored = false;
            offset = shift_imm(R(bits(w, 3, 0)), bits(w, 6, 5), bits(w, 11, 7), c, ignored);
          } else {
            offset = bits(w, 11, 0);
          }
          if (w & (1u << 22)) size = 1;
        } else {
          offset = (w & (1u << 22)) ? (bits(w, 11, 8) << 4 | bits(w, 3, 0)) : R(bits(w, 3, 0));
          const uint32_t sh = bits(w, 6, 5);
          size = sh == 2 ? 1 : 2;
          sign = sh != 1;
        }
        const uint32_t base = R(rn);
        const uint32_t moved = up ? base + offset : base - offset;
        const uint32_t address = p ? moved : base;
        if (wb && rn == 15) return fault("unsupported instruction", pc);
        if (l) {
          uint32_t value = 0;
          if (!load(size == 4 ? address & ~3u : address, size, value)) return false;
          if (size == 4) value = ror(value, 8 * (address & 3));
          if (sign && size == 1) value = static_cast<uint32_t>(static_cast<int8_t>(value));
          if (sign && size == 2) value = static_cast<uint32_t>(static_cast<int16_t>(value));
          if (wb) reg[rn] = moved;
          if (rd == 15) {
            if (value & 3) return fault("jump to Thumb code", value);
            next = value;
          } else {
            reg[rd] = value;
          }
        } else {
          const uint32_t value = rd == 15 ? pc + 8 : R(rd);
          if (!store(size == 4 ? address & ~3u : address, size, value)) return false;
          if (wb) reg[rn] = moved;
        }
        break;
      }
      case kBlock: {
        const bool p = w & (1u << 24), up = w & (1u << 23), wb = w & (1u << 21), l = w & (1u << 20);
        const uint32_t rn = bits(w, 19, 16), list = bits(w, 15, 0);
        const uint32_t count = static_cast<uint32_t>(__builtin_popcount(list));
        if (!count || rn == 15) return fault("unsupported instruction", pc);
        const uint32_t base = R(rn);
        uint32_t address = up ? base + (p ? 4 : 0) : base - 4 * count + (p ? 0 : 4);
        const uint32_t after = up ? base + 4 * count : base - 4 * count;
        uint32_t loaded[16];
        for (uint32_t r = 0; r < 16; ++r) {
          if (!(list & (1u << r))) continue;
          if (l) {
            if (!load(address, 4, loaded[r])) return false;
          } else if (!store(address, 4, r == 15 ? pc + 8 : R(r))) {
            return false;
          }
          address += 4;
        }
        if (wb) reg[rn] = after;
        if (l)
          for (uint32_t r = 0; r < 16; ++r) {
            if (!(list & (1u << r))) continue;
            if (r == 15) {
              if (loaded[r] & 3) return fault("jump to Thumb code", loaded[r]);
              next = loaded[r];
            } else {
              reg[r] = loaded[r];
            }
          }
        break;
      }
      case kBranch: {
        const int32_t offset = static_cast<int32_t>(w << 8) >> 6;
        if (w & (1u << 24)) reg[14] = pc + 4;
        next = pc + 8 + static_cast<uint32_t>(offset);
        break;
      }
      case kBx: {
        const uint32_t target = R(bits(w, 3, 0));
        if (target & 3) return fault("jump to Thumb code", target);
        next = target;
        break;
      }
      case kSat: {
        const int64_t m = static_cast<int32_t>(R(bits(w, 3, 0)));
        int64_t nn = static_cast<int32_t>(R(bits(w, 19, 16)));
        const uint32_t kind = bits(w, 22, 21);
        if (kind & 2) nn = saturate(2 * nn, q);
        reg[bits(w, 15, 12)] = static_cast<uint32_t>(saturate(kind & 1 ? m - nn : m + nn, q));
        break;
      }
      case kDsp: {
        const uint32_t rd = bits(w, 19, 16), rn = bits(w, 15, 12), rs = bits(w, 11, 8),
                       rm = bits(w, 3, 0), x = bits(w, 5, 5), y = bits(w, 6, 6);
        const int64_t acc = static_cast<int32_t>(R(rn));
        switch (bits(w, 22, 21)) {
          case 0: {  // SMLAxy
            const int64_t r = int64_t{half(R(rm), x)} * half(R(rs), y) + acc;
            if (r != static_cast<int32_t>(r)) q = true;
            reg[rd] = static_cast<uint32_t>(r);
            break;
          }
          case 1: {  // SMLAWy, SMULWy
            const int64_t product = (int64_t{static_cast<int32_t>(R(rm))} * half(R(rs), y)) >> 16;
            if (x) {
              reg[rd] = static_cast<uint32_t>(product);
            } else {
              const int64_t r = product + acc;
              if (r != static_cast<int32_t>(r)) q = true;
              reg[rd] = static_cast<uint32_t>(r);
            }
            break;
          }
          case 2: {  // SMLALxy: RdHi = rd, RdLo = rn
            const uint64_t sum = ((uint64_t{R(rd)} << 32) | R(rn)) +
                                 static_cast<uint64_t>(int64_t{half(R(rm), x)} * half(R(rs), y));
            reg[rn] = static_cast<uint32_t>(sum);
            reg[rd] = static_cast<uint32_t>(sum >> 32);
            break;
          }
          default:  // SMULxy
            reg[rd] = static_cast<uint32_t>(half(R(rm), x) * half(R(rs), y));
            break;
        }
        break;
      }
    }
    pc = next;
  }
}

bool call_blit(Machine& m, const uint32_t* words, size_t count, const int32_t rect[4],
               const Plane dst[3], const Plane src[3], uint64_t maxSteps) {
  const uint32_t entry = m.load_code(words, count);
  if (!entry) return false;
  auto window = [&m](const Plane& p, bool writable) -> uint32_t {
    if (!p.pointer || p.rows <= 0 || p.rowBytes <= 0) return 0;
    const int64_t span = int64_t{p.rows - 1} * p.pitch;
    uint8_t* low = p.pointer + (span < 0 ? span : 0);
    const int64_t bytes = (span < 0 ? -span : span) + p.rowBytes;
    if (bytes > 0x40000000) return 0;
    const uint32_t guest = m.map_anywhere(low, static_cast<uint32_t>(bytes), writable);
    return guest ? guest + static_cast<uint32_t>(p.pointer - low) : 0;
  };
  uint32_t block[16];
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint32_t>(rect[i]);
  for (int i = 0; i < 3; ++i) {
    block[4 + i] = static_cast<uint32_t>(dst[i].pitch);
    block[7 + i] = static_cast<uint32_t>(src[i].pitch);
    block[10 + i] = window(dst[i], true);
    block[13 + i] = window(src[i], false);
  }
  const uint32_t args = m.map_copy(block, sizeof block, false);
  if (!args) return false;
  return m.call(entry, {args, args + 16, args + 28, args + 40, args + 52}, maxSteps);
}

}  // namespace armexec
