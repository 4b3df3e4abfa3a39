// The instruction set as one table, and the CPU that runs it.
#include "tests/cpu6502/cpu6502.h"

#include <cstdio>

namespace velmoc::cpu6502 {
namespace {

// Pairs an opcode byte with its description. The rows below can then be listed by mnemonic;
// buildSet() rearranges them into a table that step() indexes with the opcode it has read.
struct Row {
    uint8_t opcode;
    Instruction instruction;
};

using M = Mnemonic;
using A = Mode;
// Marked on reads only. Indexed stores and read-modify-writes carry a fixed, higher count instead
// (STA AbsoluteX is 5, ASL AbsoluteX is 7), and step() needs that fixed count to place their
// writes. Branches stay unmarked too, since branch() returns their page cycle itself and a P here
// would count it twice.
constexpr bool P = true; // one cycle more when indexing crosses a page

// The 151 official opcodes: mnemonic, addressing mode, cycles, penalty.
constexpr Row ROWS[] = {
    {0x69, {M::ADC, A::Immediate, 2}},
    {0x65, {M::ADC, A::ZeroPage, 3}},
    {0x75, {M::ADC, A::ZeroPageX, 4}},
    {0x6D, {M::ADC, A::Absolute, 4}},
    {0x7D, {M::ADC, A::AbsoluteX, 4, P}},
    {0x79, {M::ADC, A::AbsoluteY, 4, P}},
    {0x61, {M::ADC, A::IndexedIndirect, 6}},
    {0x71, {M::ADC, A::IndirectIndexed, 5, P}},
    {0x29, {M::AND, A::Immediate, 2}},
    {0x25, {M::AND, A::ZeroPage, 3}},
    {0x35, {M::AND, A::ZeroPageX, 4}},
    {0x2D, {M::AND, A::Absolute, 4}},
    {0x3D, {M::AND, A::AbsoluteX, 4, P}},
    {0x39, {M::AND, A::AbsoluteY, 4, P}},
    {0x21, {M::AND, A::IndexedIndirect, 6}},
    {0x31, {M::AND, A::IndirectIndexed, 5, P}},
    {0x0A, {M::ASL, A::Accumulator, 2}},
    {0x06, {M::ASL, A::ZeroPage, 5}},
    {0x16, {M::ASL, A::ZeroPageX, 6}},
    {0x0E, {M::ASL, A::Absolute, 6}},
    {0x1E, {M::ASL, A::AbsoluteX, 7}},
    {0x90, {M::BCC, A::Relative, 2}},
    {0xB0, {M::BCS, A::Relative, 2}},
    {0xF0, {M::BEQ, A::Relative, 2}},
    {0x30, {M::BMI, A::Relative, 2}},
    {0xD0, {M::BNE, A::Relative, 2}},
    {0x10, {M::BPL, A::Relative, 2}},
    {0x50, {M::BVC, A::Relative, 2}},
    {0x70, {M::BVS, A::Relative, 2}},
    {0x24, {M::BIT, A::ZeroPage, 3}},
    {0x2C, {M::BIT, A::Absolute, 4}},
    {0x00, {M::BRK, A::Implied, 7}},
    {0x18, {M::CLC, A::Implied, 2}},
    {0xD8, {M::CLD, A::Implied, 2}},
    {0x58, {M::CLI, A::Implied, 2}},
    {0xB8, {M::CLV, A::Implied, 2}},
    {0xC9, {M::CMP, A::Immediate, 2}},
    {0xC5, {M::CMP, A::ZeroPage, 3}},
    {0xD5, {M::CMP, A::ZeroPageX, 4}},
    {0xCD, {M::CMP, A::Absolute, 4}},
    {0xDD, {M::CMP, A::AbsoluteX, 4, P}},
    {0xD9, {M::CMP, A::AbsoluteY, 4, P}},
    {0xC1, {M::CMP, A::IndexedIndirect, 6}},
    {0xD1, {M::CMP, A::IndirectIndexed, 5, P}},
    {0xE0, {M::CPX, A::Immediate, 2}},
    {0xE4, {M::CPX, A::ZeroPage, 3}},
    {0xEC, {M::CPX, A::Absolute, 4}},
    {0xC0, {M::CPY, A::Immediate, 2}},
    {0xC4, {M::CPY, A::ZeroPage, 3}},
    {0xCC, {M::CPY, A::Absolute, 4}},
    {0xC6, {M::DEC, A::ZeroPage, 5}},
    {0xD6, {M::DEC, A::ZeroPageX, 6}},
    {0xCE, {M::DEC, A::Absolute, 6}},
    {0xDE, {M::DEC, A::AbsoluteX, 7}},
    {0xCA, {M::DEX, A::Implied, 2}},
    {0x88, {M::DEY, A::Implied, 2}},
    {0x49, {M::EOR, A::Immediate, 2}},
    {0x45, {M::EOR, A::ZeroPage, 3}},
    {0x55, {M::EOR, A::ZeroPageX, 4}},
    {0x4D, {M::EOR, A::Absolute, 4}},
    {0x5D, {M::EOR, A::AbsoluteX, 4, P}},
    {0x59, {M::EOR, A::AbsoluteY, 4, P}},
    {0x41, {M::EOR, A::IndexedIndirect, 6}},
    {0x51, {M::EOR, A::IndirectIndexed, 5, P}},
    {0xE6, {M::INC, A::ZeroPage, 5}},
    {0xF6, {M::INC, A::ZeroPageX, 6}},
    {0xEE, {M::INC, A::Absolute, 6}},
    {0xFE, {M::INC, A::AbsoluteX, 7}},
    {0xE8, {M::INX, A::Implied, 2}},
    {0xC8, {M::INY, A::Implied, 2}},
    {0x4C, {M::JMP, A::Absolute, 3}},
    {0x6C, {M::JMP, A::Indirect, 5}},
    {0x20, {M::JSR, A::Absolute, 6}},
    {0xA9, {M::LDA, A::Immediate, 2}},
    {0xA5, {M::LDA, A::ZeroPage, 3}},
    {0xB5, {M::LDA, A::ZeroPageX, 4}},
    {0xAD, {M::LDA, A::Absolute, 4}},
    {0xBD, {M::LDA, A::AbsoluteX, 4, P}},
    {0xB9, {M::LDA, A::AbsoluteY, 4, P}},
    {0xA1, {M::LDA, A::IndexedIndirect, 6}},
    {0xB1, {M::LDA, A::IndirectIndexed, 5, P}},
    {0xA2, {M::LDX, A::Immediate, 2}},
    {0xA6, {M::LDX, A::ZeroPage, 3}},
    {0xB6, {M::LDX, A::ZeroPageY, 4}},
    {0xAE, {M::LDX, A::Absolute, 4}},
    {0xBE, {M::LDX, A::AbsoluteY, 4, P}},
    {0xA0, {M::LDY, A::Immediate, 2}},
    {0xA4, {M::LDY, A::ZeroPage, 3}},
    {0xB4, {M::LDY, A::ZeroPageX, 4}},
    {0xAC, {M::LDY, A::Absolute, 4}},
    {0xBC, {M::LDY, A::AbsoluteX, 4, P}},
    {0x4A, {M::LSR, A::Accumulator, 2}},
    {0x46, {M::LSR, A::ZeroPage, 5}},
    {0x56, {M::LSR, A::ZeroPageX, 6}},
    {0x4E, {M::LSR, A::Absolute, 6}},
    {0x5E, {M::LSR, A::AbsoluteX, 7}},
    {0xEA, {M::NOP, A::Implied, 2}},
    {0x09, {M::ORA, A::Immediate, 2}},
    {0x05, {M::ORA, A::ZeroPage, 3}},
    {0x15, {M::ORA, A::ZeroPageX, 4}},
    {0x0D, {M::ORA, A::Absolute, 4}},
    {0x1D, {M::ORA, A::AbsoluteX, 4, P}},
    {0x19, {M::ORA, A::AbsoluteY, 4, P}},
    {0x01, {M::ORA, A::IndexedIndirect, 6}},
    {0x11, {M::ORA, A::IndirectIndexed, 5, P}},
    {0x48, {M::PHA, A::Implied, 3}},
    {0x08, {M::PHP, A::Implied, 3}},
    {0x68, {M::PLA, A::Implied, 4}},
    {0x28, {M::PLP, A::Implied, 4}},
    {0x2A, {M::ROL, A::Accumulator, 2}},
    {0x26, {M::ROL, A::ZeroPage, 5}},
    {0x36, {M::ROL, A::ZeroPageX, 6}},
    {0x2E, {M::ROL, A::Absolute, 6}},
    {0x3E, {M::ROL, A::AbsoluteX, 7}},
    {0x6A, {M::ROR, A::Accumulator, 2}},
    {0x66, {M::ROR, A::ZeroPage, 5}},
    {0x76, {M::ROR, A::ZeroPageX, 6}},
    {0x6E, {M::ROR, A::Absolute, 6}},
    {0x7E, {M::ROR, A::AbsoluteX, 7}},
    {0x40, {M::RTI, A::Implied, 6}},
    {0x60, {M::RTS, A::Implied, 6}},
    {0xE9, {M::SBC, A::Immediate, 2}},
    {0xE5, {M::SBC, A::ZeroPage, 3}},
    {0xF5, {M::SBC, A::ZeroPageX, 4}},
    {0xED, {M::SBC, A::Absolute, 4}},
    {0xFD, {M::SBC, A::AbsoluteX, 4, P}},
    {0xF9, {M::SBC, A::AbsoluteY, 4, P}},
    {0xE1, {M::SBC, A::IndexedIndirect, 6}},
    {0xF1, {M::SBC, A::IndirectIndexed, 5, P}},
    {0x38, {M::SEC, A::Implied, 2}},
    {0xF8, {M::SED, A::Implied, 2}},
    {0x78, {M::SEI, A::Implied, 2}},
    {0x85, {M::STA, A::ZeroPage, 3}},
    {0x95, {M::STA, A::ZeroPageX, 4}},
    {0x8D, {M::STA, A::Absolute, 4}},
    {0x9D, {M::STA, A::AbsoluteX, 5}},
    {0x99, {M::STA, A::AbsoluteY, 5}},
    {0x81, {M::STA, A::IndexedIndirect, 6}},
    {0x91, {M::STA, A::IndirectIndexed, 6}},
    {0x86, {M::STX, A::ZeroPage, 3}},
    {0x96, {M::STX, A::ZeroPageY, 4}},
    {0x8E, {M::STX, A::Absolute, 4}},
    {0x84, {M::STY, A::ZeroPage, 3}},
    {0x94, {M::STY, A::ZeroPageX, 4}},
    {0x8C, {M::STY, A::Absolute, 4}},
    {0xAA, {M::TAX, A::Implied, 2}},
    {0xA8, {M::TAY, A::Implied, 2}},
    {0xBA, {M::TSX, A::Implied, 2}},
    {0x8A, {M::TXA, A::Implied, 2}},
    {0x9A, {M::TXS, A::Implied, 2}},
    {0x98, {M::TYA, A::Implied, 2}},
};

// Scatters the rows by opcode. Bytes without a row keep the value-initialised entry, which step()
// expects to read as Mnemonic::None. If two rows shared an opcode, the later one would silently
// win.
constexpr std::array<Instruction, 256> buildSet() {
    std::array<Instruction, 256> set{};
    for (const Row& row : ROWS) {
        set[row.opcode] = row.instruction;
    }
    return set;
}

// Built at compile time with 256 entries, so an opcode byte can index it without a range check.
constexpr std::array<Instruction, 256> INSTRUCTION_SET = buildSet();

// A page is 256 bytes, so two addresses share one when their high bytes match: $12FF and $1300 do
// not, though they are neighbours.
constexpr bool samePage(uint16_t a, uint16_t b) {
    return (a & 0xFF00) == (b & 0xFF00);
}

// Pads with zeros to at least the given number of digits, so hex(10, 2) gives "$0A". The buffer
// holds the dollar sign, six digits and the terminator; snprintf would cut off anything longer.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

} // namespace

const std::array<Instruction, 256>& instructionSet() {
    return INSTRUCTION_SET;
}

// The registers are replaced before the PC is loaded, because the assignment would otherwise wipe
// it. Execution starts at the address stored in $FFFC (low byte) and $FFFD (high byte).
void Cpu6502::reset() {
    r_ = Registers{};
    r_.pc = read16(0xFFFC);
    cycle_ = 0;
}

// Runs one instruction and returns its cycles. The order matters: the PC passes the opcode,
// resolve() consumes the operand bytes, and execute() then finds the PC at the next instruction,
// which branches and JSR depend on. An unofficial opcode throws before the PC or the cycle count
// has moved, so the PC still points at it.
int Cpu6502::step() {
    const uint16_t at = r_.pc;
    const uint8_t opcode = read(at);
    const Instruction& in = INSTRUCTION_SET[opcode];
    if (in.mnemonic == Mnemonic::None) {
        throw Error("unofficial opcode " + hex(opcode, 2) + " at " + hex(at, 4));
    }
    ++r_.pc;
    // Writes fall in an instruction's last cycle(s), and no writing
    // instruction has a variable length, so the base count places them.
    writeCycle_ = cycle_ + in.cycles - 1;
    // Needed even when the instruction ignores the address, since this is what moves the PC past
    // the operand.
    const Operand operand = resolve(in.mode);
    int cycles = in.cycles + execute(in, operand);
    // Both conditions are needed: the operand tells whether the page was crossed, the table
    // whether that costs anything. LDA $12FF,X with X = 1 reads $1300 and takes 4 + 1 cycles.
    if (in.pageCrossPenalty && operand.pageCrossed) {
        ++cycles;
    }
    // Advanced only after execution, because the write cycle above is counted from the start of
    // the instruction. A 4-cycle STA that starts at cycle 10 places its write at 13.
    cycle_ += cycles;
    return cycles;
}

// Runs a routine as if by JSR until its final RTS, and returns the cycles used, that RTS included:
// a lone RTS gives 6. Registers other than the PC and S enter with whatever they held before. If
// it throws, the registers and stack stay as they were at that moment.
int64_t Cpu6502::call(uint16_t address, int64_t maxCycles) {
    // RTS adds one to the address it pulls; $0000 is never a routine's code.
    constexpr uint16_t RETURNED = 0x0000;
    cycle_ = 0;
    writeCycle_ = 0; // the pushed return address stands for the caller's JSR
    // Taken before the push, so that S matches it again once the planted return address has been
    // pulled.
    const uint8_t stackTop = r_.s;
    // Pushes $FFFF, which RTS turns into $0000 by adding one.
    push16(static_cast<uint16_t>(RETURNED - 1));
    r_.pc = address;
    // The PC alone would not prove a return: S must also be back at its starting level. The two
    // bytes just pushed make the condition true on entry, whatever the start address.
    while (r_.pc != RETURNED || r_.s != stackTop) {
        step();
        // Checked after each instruction, so the count can pass the limit by part of one. Using
        // exactly maxCycles is allowed; a final RTS that goes over it still throws.
        if (cycle_ > maxCycles) {
            throw Error("the call of " + hex(address, 4) + " ran past " +
                        std::to_string(maxCycles) + " cycles");
        }
    }
    return cycle_;
}

// Little-endian: the low byte is at the address, the high byte at the next one. The cast wraps
// $FFFF to $0000.
uint16_t Cpu6502::read16(uint16_t address) {
    return static_cast<uint16_t>(read(address) | read(static_cast<uint16_t>(address + 1)) << 8);
}

// A pointer in the zero page wraps within it.
uint16_t Cpu6502::read16ZeroPage(uint8_t address) {
    // For address $FF the low byte comes from $00FF and the high byte from $0000, not $0100.
    return static_cast<uint16_t>(read(address) | read(static_cast<uint8_t>(address + 1)) << 8);
}

uint16_t Cpu6502::fetch16() {
    const uint16_t value = read16(r_.pc);
    r_.pc = static_cast<uint16_t>(r_.pc + 2);
    return value;
}

// S names the next free byte, so the write comes before the decrement. As an 8-bit value it wraps
// from $00 to $FF and the stack stays within $0100-$01FF.
void Cpu6502::push(uint8_t value) {
    write(static_cast<uint16_t>(0x0100 | r_.s--), value);
}

// Mirrors push(): S moves up first, onto the last byte pushed.
uint8_t Cpu6502::pull() {
    return read(static_cast<uint16_t>(0x0100 | ++r_.s));
}

// High byte first, which leaves the low byte at the lower address and ready to be pulled first.
void Cpu6502::push16(uint16_t value) {
    push(static_cast<uint8_t>(value >> 8));
    push(static_cast<uint8_t>(value));
}

uint16_t Cpu6502::pull16() {
    // Pulled in a statement of its own, because C++ does not fix which operand of | is evaluated
    // first and the two pulls must happen in order.
    const uint8_t low = pull();
    return static_cast<uint16_t>(low | pull() << 8);
}

// Turns the operand bytes at the PC into an effective address and moves the PC past them. It does
// not read the data at that address: execute() does so for the instructions that need it, so a
// store never reads its target.
Cpu6502::Operand Cpu6502::resolve(Mode mode) {
    // Tells whether adding the index left the base's page: $12F0 + $20 is $1310, a crossing. The
    // sum wraps at 16 bits.
    auto indexed = [](uint16_t base, uint8_t index) {
        const auto address = static_cast<uint16_t>(base + index);
        return Operand{address, !samePage(base, address)};
    };
    switch (mode) {
    case Mode::Implied:
    case Mode::Accumulator:
        return {};
    case Mode::Immediate:
        // The operand is the byte in the code itself, so its own address is returned and execute()
        // can read it like any other memory operand.
        return {r_.pc++, false};
    case Mode::ZeroPage:
        return {fetch(), false};
    case Mode::ZeroPageX:
        // The cast keeps the sum in the zero page: $F0 + $20 addresses $10, not $0110.
        return {static_cast<uint8_t>(fetch() + r_.x), false};
    case Mode::ZeroPageY:
        return {static_cast<uint8_t>(fetch() + r_.y), false};
    case Mode::Absolute:
        return {fetch16(), false};
    case Mode::AbsoluteX:
        return indexed(fetch16(), r_.x);
    case Mode::AbsoluteY:
        return indexed(fetch16(), r_.y);
    case Mode::Indirect: {
        // The pointer's high byte comes from the same page: ($12FF) reads
        // $12FF and $1200.
        const uint16_t pointer = fetch16();
        const auto high = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
        return {static_cast<uint16_t>(read(pointer) | read(high) << 8), false};
    }
    case Mode::IndexedIndirect:
        // X is added before the pointer is read, and that sum wraps: ($FE,X) with X = 3 takes its
        // pointer from $01 and $02.
        return {read16ZeroPage(static_cast<uint8_t>(fetch() + r_.x)), false};
    case Mode::IndirectIndexed:
        // Y is added after the pointer is read, so here the final address can cross a page: a
        // pointer of $80F0 with Y = $20 gives $8110.
        return indexed(read16ZeroPage(fetch()), r_.y);
    case Mode::Relative: {
        // The offset is signed and counts from the instruction after the branch, so it must be
        // fetched before the PC is used. Offset $FE (-2) in a branch at $8000 gives $8002 - 2, the
        // branch itself.
        const auto offset = static_cast<int8_t>(fetch());
        const auto target = static_cast<uint16_t>(r_.pc + offset);
        return {target, !samePage(r_.pc, target)};
    }
    }
    return {};
}

// The bit is a mask, not a bit number; the other flags keep their values.
void Cpu6502::setFlag(uint8_t bit, bool on) {
    r_.p = static_cast<uint8_t>(on ? (r_.p | bit) : (r_.p & ~bit));
}

// N is a copy of bit 7 of the value. C and V are left alone, so callers set those themselves.
void Cpu6502::setZN(uint8_t value) {
    setFlag(flag::Z, value == 0);
    setFlag(flag::N, (value & 0x80) != 0);
}

// Returns the cycles beyond the table's count (a branch taken).
int Cpu6502::execute(const Instruction& in, Operand operand) {
    const Mnemonic m = in.mnemonic;
    switch (m) {
    case M::LDA:
    case M::LDX:
    case M::LDY:
    case M::STA:
    case M::STX:
    case M::STY:
        executeLoadStore(m, operand.address);
        return 0;
    case M::ADC:
    case M::SBC:
    case M::AND:
    case M::ORA:
    case M::EOR:
    case M::CMP:
    case M::CPX:
    case M::CPY:
    case M::BIT:
        // Read once here for the whole group. Loads and stores are handed the address instead,
        // because a store must not read.
        executeArithmetic(m, read(operand.address));
        return 0;
    case M::ASL:
    case M::LSR:
    case M::ROL:
    case M::ROR:
    case M::INC:
    case M::DEC:
        // The mode goes along because the accumulator forms have no address to work on.
        executeShift(m, in.mode, operand.address);
        return 0;
    case M::BCC:
        // The result is the extra cycles: 0 when the branch is not taken, otherwise 1 or 2.
        return branch(!flagSet(flag::C), operand.address);
    case M::BCS:
        return branch(flagSet(flag::C), operand.address);
    case M::BNE:
        return branch(!flagSet(flag::Z), operand.address);
    case M::BEQ:
        return branch(flagSet(flag::Z), operand.address);
    case M::BPL:
        return branch(!flagSet(flag::N), operand.address);
    case M::BMI:
        return branch(flagSet(flag::N), operand.address);
    case M::BVC:
        return branch(!flagSet(flag::V), operand.address);
    case M::BVS:
        return branch(flagSet(flag::V), operand.address);
    case M::JMP:
    case M::JSR:
    case M::RTS:
    case M::RTI:
    case M::BRK:
        executeFlow(m, operand.address);
        return 0;
    default:
        // Takes whatever has no case above, NOP included. A mnemonic added to the table without a
        // case here or in that function would run as a NOP.
        executeRegisterOrFlag(m);
        return 0;
    }
}

void Cpu6502::executeLoadStore(Mnemonic m, uint16_t address) {
    switch (m) {
    case M::LDA:
        // Loads set Z and N from the value; the stores below change no flag.
        setZN(r_.a = read(address));
        break;
    case M::LDX:
        setZN(r_.x = read(address));
        break;
    case M::LDY:
        setZN(r_.y = read(address));
        break;
    case M::STA:
        write(address, r_.a);
        break;
    case M::STX:
        write(address, r_.x);
        break;
    case M::STY:
        write(address, r_.y);
        break;
    default:
        break;
    }
}

void Cpu6502::executeArithmetic(Mnemonic m, uint8_t value) {
    switch (m) {
    case M::ADC:
        addWithCarry(value);
        break;
    // A - M - borrow is A + ~M + carry.
    case M::SBC:
        // With A = $50, M = $30 and C set, this adds $50 + $CF + 1 = $120: the result is $20, and
        // C stays set to mean no borrow.
        addWithCarry(static_cast<uint8_t>(~value));
        break;
    case M::AND:
        setZN(r_.a &= value);
        break;
    case M::ORA:
        setZN(r_.a |= value);
        break;
    case M::EOR:
        setZN(r_.a ^= value);
        break;
    case M::CMP:
        compare(r_.a, value);
        break;
    case M::CPX:
        compare(r_.x, value);
        break;
    case M::CPY:
        compare(r_.y, value);
        break;
    case M::BIT:
        // Only Z depends on A. N and V are copied from bits 7 and 6 of the memory value, and A is
        // not changed.
        setFlag(flag::Z, (r_.a & value) == 0);
        setFlag(flag::N, (value & 0x80) != 0);
        setFlag(flag::V, (value & 0x40) != 0);
        break;
    default:
        break;
    }
}

// The console's CPU has no decimal mode: D changes nothing here.
void Cpu6502::addWithCarry(uint8_t value) {
    // Summed in a wider type so the carry out survives: the largest case, $FF + $FF + 1, is $1FF.
    const unsigned sum = r_.a + value + (flagSet(flag::C) ? 1u : 0u);
    const auto result = static_cast<uint8_t>(sum);
    setFlag(flag::C, sum > 0xFF);
    // Overflow: both operands of one sign, the result of the other.
    setFlag(flag::V, ((r_.a ^ result) & (value ^ result) & 0x80) != 0);
    // Must come last, since the overflow test needs the old A. For $50 + $50 the result is $A0:
    // both operands have bit 7 clear and the result has it set, so V is set while C is clear.
    setZN(r_.a = result);
}

// A subtraction that keeps only the flags; it ignores the incoming carry and leaves V alone.
// Comparing $10 with $20 clears C and, as the difference is $F0, sets N.
void Cpu6502::compare(uint8_t reg, uint8_t value) {
    setFlag(flag::C, reg >= value);
    setZN(static_cast<uint8_t>(reg - value));
}

void Cpu6502::executeShift(Mnemonic m, Mode mode, uint16_t address) {
    if (mode == Mode::Accumulator) {
        setZN(r_.a = shift(m, r_.a));
        return;
    }
    // One read supplies both the value written back and the input of the shift.
    const uint8_t old = read(address);
    const uint8_t value = shift(m, old);
    // The CPU writes the value read back a cycle before the new one, and a
    // sound register takes that as a write of its own.
    bus_.write(address, old, writeCycle_ - 1);
    write(address, value);
    setZN(value);
}

// The new value of a read-modify-write; sets C for the shifts.
uint8_t Cpu6502::shift(Mnemonic m, uint8_t value) {
    // Saved before the cases below overwrite C; a rotate would otherwise feed the bit it has just
    // shifted out back in.
    const unsigned carryIn = flagSet(flag::C) ? 1u : 0u;
    switch (m) {
    case M::ASL:
        setFlag(flag::C, value & 0x80);
        return static_cast<uint8_t>(value << 1);
    case M::LSR:
        setFlag(flag::C, value & 0x01);
        return static_cast<uint8_t>(value >> 1);
    case M::ROL:
        setFlag(flag::C, value & 0x80);
        // The old carry enters at bit 0: $80 with C set becomes $01, and C is set again from the
        // old bit 7.
        return static_cast<uint8_t>(value << 1 | carryIn);
    case M::ROR:
        setFlag(flag::C, value & 0x01);
        // The old carry enters at bit 7: $01 with C set becomes $80, with C set from the old bit
        // 0.
        return static_cast<uint8_t>(value >> 1 | carryIn << 7);
    case M::INC:
        // Wraps from $FF to $00 and leaves C as it was, unlike the shifts.
        return static_cast<uint8_t>(value + 1);
    case M::DEC:
        return static_cast<uint8_t>(value - 1);
    default:
        return value;
    }
}

// A branch taken costs one cycle, and one more when it lands on another page
// than the instruction after it.
int Cpu6502::branch(bool taken, uint16_t target) {
    if (!taken) {
        return 0;
    }
    // Compared before the PC is overwritten, while it still holds the address of the next
    // instruction. From $80F0 to $8110 the result is 2, making 4 cycles with the table's 2.
    const bool crossed = !samePage(r_.pc, target);
    r_.pc = target;
    return crossed ? 2 : 1;
}

void Cpu6502::executeFlow(Mnemonic m, uint16_t address) {
    switch (m) {
    case M::JMP:
        r_.pc = address;
        break;
    case M::JSR:
        // The address pushed is that of the JSR's last byte.
        push16(static_cast<uint16_t>(r_.pc - 1));
        r_.pc = address;
        break;
    case M::RTS:
        // Makes up for the address JSR pushed: a JSR at $8000 pushes $8002, and execution resumes
        // at $8003.
        r_.pc = static_cast<uint16_t>(pull16() + 1);
        break;
    case M::RTI:
        // P comes off the stack before the PC, the reverse of BRK's pushes. B is dropped and U
        // set, whatever the pulled byte holds. Unlike in RTS, the address is used without adding
        // one.
        r_.p = static_cast<uint8_t>((pull() & ~flag::B) | flag::U);
        r_.pc = pull16();
        break;
    case M::BRK:
        // BRK skips the byte after it and pushes P with B set.
        push16(static_cast<uint16_t>(r_.pc + 1));
        push(r_.p | flag::B | flag::U);
        setFlag(flag::I, true);
        // The handler's address is read from $FFFE and $FFFF.
        r_.pc = read16(0xFFFE);
        break;
    default:
        break;
    }
}

void Cpu6502::executeRegisterOrFlag(Mnemonic m) {
    switch (m) {
    case M::TAX:
        // Transfers into A, X or Y set Z and N from the value moved.
        setZN(r_.x = r_.a);
        break;
    case M::TAY:
        setZN(r_.y = r_.a);
        break;
    case M::TXA:
        setZN(r_.a = r_.x);
        break;
    case M::TYA:
        setZN(r_.a = r_.y);
        break;
    case M::TSX:
        setZN(r_.x = r_.s);
        break;
    case M::TXS:
        r_.s = r_.x;
        break; // sets no flag
    case M::INX:
        setZN(++r_.x);
        break;
    case M::INY:
        setZN(++r_.y);
        break;
    case M::DEX:
        setZN(--r_.x);
        break;
    case M::DEY:
        setZN(--r_.y);
        break;
    case M::CLC:
        setFlag(flag::C, false);
        break;
    case M::SEC:
        setFlag(flag::C, true);
        break;
    case M::CLI:
        setFlag(flag::I, false);
        break;
    case M::SEI:
        setFlag(flag::I, true);
        break;
    case M::CLD:
        setFlag(flag::D, false);
        break;
    case M::SED:
        setFlag(flag::D, true);
        break;
    case M::CLV:
        setFlag(flag::V, false);
        break;
    case M::PHA:
        push(r_.a);
        break;
    case M::PHP:
        push(r_.p | flag::B | flag::U);
        break; // the copy has B set
    case M::PLA:
        // Pulling A sets Z and N, though pushing it changes no flag.
        setZN(r_.a = pull());
        break;
    case M::PLP:
        // Replaces all flags from the stack, with B and U treated as in RTI.
        r_.p = static_cast<uint8_t>((pull() & ~flag::B) | flag::U);
        break;
    default:
        break; // NOP
    }
}

} // namespace velmoc::cpu6502
