// A 6502 as the console has it (no decimal mode), for the tests: it runs a
// sound driver's INIT and PLAY over a bus that the test maps, counting the
// CPU cycles of each instruction so that a logged write knows its cycle.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmoc::cpu6502 {

// The memory seen by the CPU. `cycle` is the CPU cycle of the write counted
// from the start of the current call (or from reset()): the last cycle of
// the instruction that writes, numbered from 0 (a read-modify-write writes
// the value read at the cycle before it, then the new one; the two pushes of
// JSR and three of BRK are all given the last cycle).
class Bus {
  public:
    virtual ~Bus() = default;
    virtual uint8_t read(uint16_t address) = 0;
    virtual void write(uint16_t address, uint8_t value, int64_t cycle) = 0;
};

// The bits of P.
namespace flag {
constexpr uint8_t C = 0x01;
constexpr uint8_t Z = 0x02;
constexpr uint8_t I = 0x04;
constexpr uint8_t D = 0x08; // kept and pushed, but ADC and SBC ignore it
constexpr uint8_t B = 0x10; // exists only in a pushed copy of P
constexpr uint8_t U = 0x20; // bit 5: always 1
constexpr uint8_t V = 0x40;
constexpr uint8_t N = 0x80;
} // namespace flag

enum class Mnemonic : uint8_t {
    None, // an unofficial opcode
    ADC,
    AND,
    ASL,
    BCC,
    BCS,
    BEQ,
    BIT,
    BMI,
    BNE,
    BPL,
    BRK,
    BVC,
    BVS,
    CLC,
    CLD,
    CLI,
    CLV,
    CMP,
    CPX,
    CPY,
    DEC,
    DEX,
    DEY,
    EOR,
    INC,
    INX,
    INY,
    JMP,
    JSR,
    LDA,
    LDX,
    LDY,
    LSR,
    NOP,
    ORA,
    PHA,
    PHP,
    PLA,
    PLP,
    ROL,
    ROR,
    RTI,
    RTS,
    SBC,
    SEC,
    SED,
    SEI,
    STA,
    STX,
    STY,
    TAX,
    TAY,
    TSX,
    TXA,
    TXS,
    TYA,
};

enum class Mode : uint8_t {
    Implied,
    Accumulator,
    Immediate,
    ZeroPage,
    ZeroPageX,
    ZeroPageY,
    Absolute,
    AbsoluteX,
    AbsoluteY,
    Indirect,        // JMP ($hhhh)
    IndexedIndirect, // ($zz,X)
    IndirectIndexed, // ($zz),Y
    Relative,        // the branches
};

// One opcode: what it does, how it finds its operand, its cycles, and
// whether crossing a page while indexing costs one cycle more (reads only).
struct Instruction {
    Mnemonic mnemonic = Mnemonic::None;
    Mode mode = Mode::Implied;
    uint8_t cycles = 0;
    bool pageCrossPenalty = false;
};

// The official opcodes; every other entry has Mnemonic::None.
const std::array<Instruction, 256>& instructionSet();

// Where the tests log writes: the registers of the console's sound and of
// the sound chips of the cartridges, and the NSF bank registers.
constexpr bool isSoundRegister(uint16_t a) {
    return (a >= 0x4000 && a <= 0x4017) || (a >= 0x4040 && a <= 0x408A) ||
           (a >= 0x5000 && a <= 0x5015) || (a >= 0x5FF8 && a <= 0x5FFF) ||
           (a >= 0x9000 && a <= 0xB002) || a == 0xC000 || a == 0xE000 || a == 0xF800 || a == 0x4800;
}

// An unofficial opcode met, or a call that did not return in time.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Registers {
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t s = 0xFD;
    uint8_t p = flag::U | flag::I;
    uint16_t pc = 0;
};

class Cpu6502 {
  public:
    explicit Cpu6502(Bus& bus) : bus_(bus) {}

    // The state after a reset: PC from $FFFC, S = $FD, I set, cycle 0. The
    // reset sequence's own seven cycles are not counted.
    void reset();
    // Runs one instruction and returns its cycles; throws Error on an
    // unofficial opcode, naming it and its address, with nothing changed.
    int step();
    // Runs the subroutine at `address` as an NSF player runs INIT and PLAY:
    // the cycle count starts at 0, a return address is pushed, and the call
    // ends when RTS pops it. Returns the cycles used (the routine's final RTS
    // included, the caller's JSR not); throws Error past `maxCycles`.
    int64_t call(uint16_t address, int64_t maxCycles);

    Registers& registers() { return r_; }
    const Registers& registers() const { return r_; }
    // Cycles since the start of the current call (or reset()).
    int64_t cycle() const { return cycle_; }

  private:
    struct Operand {
        uint16_t address = 0;
        bool pageCrossed = false;
    };

    uint8_t read(uint16_t address) { return bus_.read(address); }
    void write(uint16_t address, uint8_t value) { bus_.write(address, value, writeCycle_); }
    uint16_t read16(uint16_t address);
    uint16_t read16ZeroPage(uint8_t address);
    uint8_t fetch() { return read(r_.pc++); }
    uint16_t fetch16();
    void push(uint8_t value);
    uint8_t pull();
    void push16(uint16_t value);
    uint16_t pull16();

    Operand resolve(Mode mode);
    void setZN(uint8_t value);
    void setFlag(uint8_t bit, bool on);
    bool flagSet(uint8_t bit) const { return (r_.p & bit) != 0; }
    int execute(const Instruction& in, Operand operand);
    void executeLoadStore(Mnemonic m, uint16_t address);
    void executeArithmetic(Mnemonic m, uint8_t value);
    void executeShift(Mnemonic m, Mode mode, uint16_t address);
    void executeRegisterOrFlag(Mnemonic m);
    void executeFlow(Mnemonic m, uint16_t address);
    int branch(bool taken, uint16_t target);
    void addWithCarry(uint8_t value);
    void compare(uint8_t reg, uint8_t value);
    uint8_t shift(Mnemonic m, uint8_t value);

    Bus& bus_;
    Registers r_;
    int64_t cycle_ = 0;
    int64_t writeCycle_ = 0;
};

} // namespace velmoc::cpu6502
