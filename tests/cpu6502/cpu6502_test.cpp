// The 6502 of the tests, checked instruction by instruction against values
// worked out by hand from the documented behaviour, and by a small routine
// that writes sound registers and is called as a player calls PLAY.
#include "tests/cpu6502/cpu6502.h"

#include "play/register_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmoc::cpu6502 {
namespace {

using namespace flag;

// 64 KiB of RAM that logs the writes to the sound registers.
class TestBus : public Bus {
  public:
    // The array has an entry for each 16-bit address, so no address is out of range and a read has
    // no side effect: a register address reads back the last value stored there.
    uint8_t read(uint16_t address) override { return memory[address]; }
    void write(uint16_t address, uint8_t value, int64_t cycle) override {
        // The store comes before the filter and applies to each address, so a logged write can
        // also be checked in memory, as the case "STA (zp,X)" does with $81 at $4000.
        memory[address] = value;
        // Only the log is filtered. In ROUTINE the write of $88 to $0200 reaches memory but adds
        // no entry.
        if (isSoundRegister(address)) {
            // The cycle is the one the CPU hands over, counted from the start of the call, and is
            // cut to 32 bits. Entries stand in the order of the writes, which the tests compare
            // along with the values.
            writes.push_back({static_cast<uint32_t>(cycle), address, value});
        }
    }
    // Fills memory directly instead of through write(), so loading code or a vector never adds to
    // the log, wherever it is put.
    void load(uint16_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes) {
            // `address` is a 16-bit copy of the argument, so bytes loaded past $FFFF go on at
            // $0000.
            memory[address++] = byte;
        }
    }

    // The braces zero the whole array, so a byte that no test sets reads as 0. As an opcode that
    // is BRK, an official one.
    std::array<uint8_t, 0x10000> memory{};
    // Grows until a test clears it; a test that makes several calls on one bus must clear it
    // before each to compare them one by one.
    std::vector<RegisterWrite> writes;
};

using Memory = std::vector<std::pair<uint16_t, uint8_t>>;

// The registers before or after a case. Designated initializers let a row name only what differs
// from these defaults, in the order of declaration. A field left out of the state after is
// expected to have its default, not its earlier value: a case that starts with x = 5 must repeat
// .x = 5 even when the instruction leaves X alone.
struct State {
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t s = 0xFD;
    uint8_t p = U;
    uint16_t pc = 0; // expected only; the code starts at the case's origin
};

// One instruction run from `origin`: the state before and after, and cycles.
struct Case {
    // Serves as the printed text of the case and, through caseName(), as part of its test name, so
    // it must stay unique once punctuation has become underscores.
    const char* name;
    // The bytes of one instruction, opcode first. It must not be empty, since the coverage test
    // reads code[0].
    std::vector<uint8_t> code;
    State before;
    // Bytes set before the run: operands, pointers and vectors. Some rows also plant a decoy: for
    // JMP ($03FF), $0400 holds $56, so a CPU that failed to wrap would jump to $5634 instead of
    // $1234.
    Memory memory;
    State after;
    // Bytes that must be in memory after the run. Only the addresses listed are looked at, so a
    // row whose list is empty says nothing about stray writes.
    Memory expected;
    // The full count, with the extra cycles for a crossed page or a taken branch already added.
    int cycles;
    // Comes last so that a row can leave it out. The branch rows use it to place the page
    // boundary: from $02F0 the next instruction is at $02F2, and $02F2 + $20 = $0312 lies in
    // another page, hence 4 cycles.
    uint16_t origin = 0x0200;
};

// One case a line or two, as a table reads (clang-format would give each
// field a line).
// clang-format off
const Case CASES[] = {
    // Loads through every addressing mode, and Z and N.
    {"LDA #0 sets Z", {0xA9, 0x00}, {.a = 0x11}, {}, {.p = U | Z, .pc = 0x0202}, {}, 2},
    {"LDA #$80 sets N", {0xA9, 0x80}, {}, {}, {.a = 0x80, .p = U | N, .pc = 0x0202}, {}, 2},
    {"LDA zp", {0xA5, 0x10}, {}, {{0x10, 0x42}}, {.a = 0x42, .pc = 0x0202}, {}, 3},
    {"LDA zp,X wraps in the zero page", {0xB5, 0xF0}, {.x = 0x20}, {{0x0010, 0x37}},
     {.a = 0x37, .x = 0x20, .pc = 0x0202}, {}, 4},
    {"LDA abs", {0xAD, 0x34, 0x12}, {}, {{0x1234, 0x99}}, {.a = 0x99, .p = U | N, .pc = 0x0203}, {},
     4},
    {"LDA abs,X in the page", {0xBD, 0x00, 0x12}, {.x = 5}, {{0x1205, 0x01}},
     {.a = 0x01, .x = 5, .pc = 0x0203}, {}, 4},
    {"LDA abs,X across a page", {0xBD, 0xF0, 0x12}, {.x = 0x20}, {{0x1310, 0x02}},
     {.a = 0x02, .x = 0x20, .pc = 0x0203}, {}, 5},
    {"LDA abs,Y across a page", {0xB9, 0xFF, 0x12}, {.y = 1}, {{0x1300, 0x03}},
     {.a = 0x03, .y = 1, .pc = 0x0203}, {}, 5},
    {"LDA (zp,X)", {0xA1, 0x20}, {.x = 4}, {{0x24, 0x00}, {0x25, 0x13}, {0x1300, 0x55}},
     {.a = 0x55, .x = 4, .pc = 0x0202}, {}, 6},
    {"LDA (zp,X) pointer wraps in the zero page", {0xA1, 0xFE}, {.x = 1},
     {{0xFF, 0x34}, {0x00, 0x12}, {0x1234, 0x66}}, {.a = 0x66, .x = 1, .pc = 0x0202}, {}, 6},
    {"LDA (zp),Y in the page", {0xB1, 0x40}, {.y = 2},
     {{0x40, 0x00}, {0x41, 0x13}, {0x1302, 0x77}}, {.a = 0x77, .y = 2, .pc = 0x0202}, {}, 5},
    {"LDA (zp),Y across a page", {0xB1, 0x40}, {.y = 0x10},
     {{0x40, 0xF8}, {0x41, 0x12}, {0x1308, 0x78}}, {.a = 0x78, .y = 0x10, .pc = 0x0202}, {}, 6},
    {"LDA ($FF),Y takes the high byte from $00", {0xB1, 0xFF}, {},
     {{0xFF, 0x00}, {0x00, 0x13}, {0x1300, 0x79}}, {.a = 0x79, .pc = 0x0202}, {}, 5},
    {"LDX zp,Y wraps", {0xB6, 0xF0}, {.y = 0x20}, {{0x10, 0x44}},
     {.x = 0x44, .y = 0x20, .pc = 0x0202}, {}, 4},
    {"LDX abs,Y across a page", {0xBE, 0xFF, 0x12}, {.y = 1}, {{0x1300, 0x45}},
     {.x = 0x45, .y = 1, .pc = 0x0203}, {}, 5},
    {"LDY abs,X across a page", {0xBC, 0xFF, 0x12}, {.x = 1}, {{0x1300, 0x00}},
     {.x = 1, .p = U | Z, .pc = 0x0203}, {}, 5},
    // Stores: no page penalty, no flag.
    {"STA abs,X across a page", {0x9D, 0xFF, 0x12}, {.a = 0xAB, .x = 1}, {},
     {.a = 0xAB, .x = 1, .pc = 0x0203}, {{0x1300, 0xAB}}, 5},
    {"STA (zp),Y", {0x91, 0x40}, {.a = 0x00, .y = 0x10},
     {{0x40, 0xF8}, {0x41, 0x12}, {0x1308, 0x5}}, {.y = 0x10, .pc = 0x0202}, {{0x1308, 0x00}}, 6},
    {"STA (zp,X)", {0x81, 0x20}, {.a = 0x81, .x = 4}, {{0x24, 0x00}, {0x25, 0x40}},
     {.a = 0x81, .x = 4, .pc = 0x0202}, {{0x4000, 0x81}}, 6},
    {"STX zp,Y", {0x96, 0xF0}, {.x = 0x5A, .y = 0x20}, {}, {.x = 0x5A, .y = 0x20, .pc = 0x0202},
     {{0x10, 0x5A}}, 4},
    {"STY abs", {0x8C, 0x00, 0x03}, {.y = 0x80}, {}, {.y = 0x80, .pc = 0x0203}, {{0x300, 0x80}}, 4},
    // ADC and SBC: carry, overflow, D ignored.
    {"ADC positive overflow", {0x69, 0x50}, {.a = 0x50}, {},
     {.a = 0xA0, .p = U | N | V, .pc = 0x0202}, {}, 2},
    {"ADC carry out and zero", {0x69, 0x01}, {.a = 0xFF}, {}, {.p = U | Z | C, .pc = 0x0202}, {},
     2},
    {"ADC adds the carry", {0x69, 0x10}, {.a = 0x20, .p = U | C}, {}, {.a = 0x31, .pc = 0x0202}, {},
     2},
    {"ADC negative overflow", {0x69, 0x80}, {.a = 0x80}, {}, {.p = U | V | Z | C, .pc = 0x0202}, {},
     2},
    {"ADC ignores D", {0x69, 0x01}, {.a = 0x09, .p = U | D}, {},
     {.a = 0x0A, .p = U | D, .pc = 0x0202}, {}, 2},
    {"ADC abs,X across a page", {0x7D, 0xFF, 0x12}, {.a = 1, .x = 1}, {{0x1300, 2}},
     {.a = 3, .x = 1, .pc = 0x0203}, {}, 5},
    {"SBC borrows below zero", {0xE9, 0x01}, {.a = 0x00, .p = U | C}, {},
     {.a = 0xFF, .p = U | N, .pc = 0x0202}, {}, 2},
    {"SBC overflow from -128", {0xE9, 0x01}, {.a = 0x80, .p = U | C}, {},
     {.a = 0x7F, .p = U | V | C, .pc = 0x0202}, {}, 2},
    {"SBC subtracts the borrow", {0xE9, 0x01}, {.a = 0x05}, {},
     {.a = 0x03, .p = U | C, .pc = 0x0202}, {}, 2},
    {"SBC zp overflow and borrow", {0xE5, 0x10}, {.a = 0x50, .p = U | C}, {{0x10, 0xB0}},
     {.a = 0xA0, .p = U | N | V, .pc = 0x0202}, {}, 3},
    {"SBC ignores D", {0xE9, 0x01}, {.a = 0x10, .p = U | C | D}, {},
     {.a = 0x0F, .p = U | C | D, .pc = 0x0202}, {}, 2},
    // Compares.
    {"CMP equal", {0xC9, 0x10}, {.a = 0x10}, {}, {.a = 0x10, .p = U | Z | C, .pc = 0x0202}, {}, 2},
    {"CMP less", {0xC9, 0x20}, {.a = 0x10}, {}, {.a = 0x10, .p = U | N, .pc = 0x0202}, {}, 2},
    {"CMP (zp),Y across a page", {0xD1, 0x40}, {.a = 0x01, .y = 0x10},
     {{0x40, 0xF8}, {0x41, 0x12}, {0x1308, 0x02}}, {.a = 0x01, .y = 0x10, .p = U | N, .pc = 0x0202},
     {}, 6},
    {"CPX zp greater", {0xE4, 0x10}, {.x = 0x30}, {{0x10, 0x10}},
     {.x = 0x30, .p = U | C, .pc = 0x0202}, {}, 3},
    {"CPY abs less", {0xCC, 0x00, 0x03}, {}, {{0x300, 0x01}}, {.p = U | N, .pc = 0x0203}, {}, 4},
    // BIT: Z from A & M, N and V from M.
    {"BIT zp", {0x24, 0x10}, {.a = 0x0F}, {{0x10, 0xC0}},
     {.a = 0x0F, .p = U | N | V | Z, .pc = 0x0202}, {}, 3},
    {"BIT abs clears N V Z", {0x2C, 0x00, 0x03}, {.a = 0x01, .p = U | N | V | Z}, {{0x300, 0x01}},
     {.a = 0x01, .pc = 0x0203}, {}, 4},
    // Logic.
    {"AND #", {0x29, 0x0F}, {.a = 0xF0}, {}, {.p = U | Z, .pc = 0x0202}, {}, 2},
    {"ORA zp,X", {0x15, 0x10}, {.a = 0x01, .x = 1}, {{0x11, 0x80}},
     {.a = 0x81, .x = 1, .p = U | N, .pc = 0x0202}, {}, 4},
    {"EOR abs,Y across a page", {0x59, 0xFF, 0x12}, {.a = 0xFF, .y = 1}, {{0x1300, 0xFF}},
     {.y = 1, .p = U | Z, .pc = 0x0203}, {}, 5},
    // Shifts and rotates on A and on memory.
    {"ASL A", {0x0A}, {.a = 0x81}, {}, {.a = 0x02, .p = U | C, .pc = 0x0201}, {}, 2},
    {"LSR A", {0x4A}, {.a = 0x01}, {}, {.p = U | Z | C, .pc = 0x0201}, {}, 2},
    {"ROL A", {0x2A}, {.a = 0x80, .p = U | C}, {}, {.a = 0x01, .p = U | C, .pc = 0x0201}, {}, 2},
    {"ROR A", {0x6A}, {.a = 0x01, .p = U | C}, {}, {.a = 0x80, .p = U | N | C, .pc = 0x0201}, {},
     2},
    {"ASL zp", {0x06, 0x10}, {}, {{0x10, 0x40}}, {.p = U | N, .pc = 0x0202}, {{0x10, 0x80}}, 5},
    {"LSR zp,X", {0x56, 0x10}, {.x = 1}, {{0x11, 0x02}}, {.x = 1, .pc = 0x0202}, {{0x11, 0x01}},
     6},
    {"ROL abs", {0x2E, 0x00, 0x03}, {.p = U | C}, {{0x300, 0x40}}, {.p = U | N, .pc = 0x0203},
     {{0x300, 0x81}}, 6},
    {"ROR abs,X across a page costs nothing more", {0x7E, 0xFF, 0x02}, {.x = 1}, {{0x300, 0x02}},
     {.x = 1, .pc = 0x0203}, {{0x300, 0x01}}, 7},
    // INC and DEC.
    {"INC zp wraps to zero", {0xE6, 0x10}, {}, {{0x10, 0xFF}}, {.p = U | Z, .pc = 0x0202},
     {{0x10, 0x00}}, 5},
    {"INC zp,X", {0xF6, 0x10}, {.x = 2}, {{0x12, 0x7F}}, {.x = 2, .p = U | N, .pc = 0x0202},
     {{0x12, 0x80}}, 6},
    {"DEC abs", {0xCE, 0x00, 0x03}, {}, {{0x300, 0x01}}, {.p = U | Z, .pc = 0x0203},
     {{0x300, 0x00}}, 6},
    {"DEC abs,X", {0xDE, 0x00, 0x03}, {.x = 2}, {{0x302, 0x00}},
     {.x = 2, .p = U | N, .pc = 0x0203}, {{0x302, 0xFF}}, 7},
    {"INX wraps", {0xE8}, {.x = 0xFF}, {}, {.p = U | Z, .pc = 0x0201}, {}, 2},
    {"INY", {0xC8}, {.y = 0x7F}, {}, {.y = 0x80, .p = U | N, .pc = 0x0201}, {}, 2},
    {"DEX", {0xCA}, {.x = 1}, {}, {.p = U | Z, .pc = 0x0201}, {}, 2},
    {"DEY wraps", {0x88}, {}, {}, {.y = 0xFF, .p = U | N, .pc = 0x0201}, {}, 2},
    // Transfers: all but TXS set Z and N.
    {"TAX", {0xAA}, {.a = 0x80}, {}, {.a = 0x80, .x = 0x80, .p = U | N, .pc = 0x0201}, {}, 2},
    {"TAY", {0xA8}, {.y = 5}, {}, {.p = U | Z, .pc = 0x0201}, {}, 2},
    {"TXA", {0x8A}, {.x = 1}, {}, {.a = 1, .x = 1, .pc = 0x0201}, {}, 2},
    {"TYA", {0x98}, {.a = 5}, {}, {.p = U | Z, .pc = 0x0201}, {}, 2},
    {"TSX", {0xBA}, {}, {}, {.x = 0xFD, .p = U | N, .pc = 0x0201}, {}, 2},
    {"TXS sets no flag", {0x9A}, {}, {}, {.s = 0x00, .pc = 0x0201}, {}, 2},
    // Flags.
    {"SEC", {0x38}, {}, {}, {.p = U | C, .pc = 0x0201}, {}, 2},
    {"CLC", {0x18}, {.p = U | C | N}, {}, {.p = U | N, .pc = 0x0201}, {}, 2},
    {"SEI", {0x78}, {}, {}, {.p = U | I, .pc = 0x0201}, {}, 2},
    {"CLI", {0x58}, {.p = U | I}, {}, {.pc = 0x0201}, {}, 2},
    {"SED", {0xF8}, {}, {}, {.p = U | D, .pc = 0x0201}, {}, 2},
    {"CLD", {0xD8}, {.p = U | D}, {}, {.pc = 0x0201}, {}, 2},
    {"CLV", {0xB8}, {.p = U | V}, {}, {.pc = 0x0201}, {}, 2},
    {"NOP", {0xEA}, {.a = 1}, {}, {.a = 1, .pc = 0x0201}, {}, 2},
    // Branches: 2 cycles, 3 taken, 4 taken to another page than the next
    // instruction's.
    {"BEQ not taken", {0xF0, 0x10}, {}, {}, {.pc = 0x0202}, {}, 2},
    {"BEQ taken forward", {0xF0, 0x10}, {.p = U | Z}, {}, {.p = U | Z, .pc = 0x0212}, {}, 3},
    {"BNE taken back across a page", {0xD0, 0xFC}, {}, {}, {.pc = 0x01FE}, {}, 4},
    {"BCC taken forward across a page", {0x90, 0x20}, {}, {}, {.pc = 0x0312}, {}, 4, 0x02F0},
    {"BEQ taken within the next instruction's page", {0xF0, 0x01}, {.p = U | Z}, {},
     {.p = U | Z, .pc = 0x0301}, {}, 3, 0x02FE},
    {"BCS taken back 128 across a page", {0xB0, 0x80}, {.p = U | C}, {}, {.p = U | C, .pc = 0x0182},
     {}, 4},
    {"BCS not taken", {0xB0, 0x80}, {}, {}, {.pc = 0x0202}, {}, 2},
    {"BPL taken", {0x10, 0x02}, {}, {}, {.pc = 0x0204}, {}, 3},
    {"BMI not taken", {0x30, 0x02}, {}, {}, {.pc = 0x0202}, {}, 2},
    {"BMI taken", {0x30, 0x02}, {.p = U | N}, {}, {.p = U | N, .pc = 0x0204}, {}, 3},
    {"BVS taken by zero", {0x70, 0x00}, {.p = U | V}, {}, {.p = U | V, .pc = 0x0202}, {}, 3},
    {"BVC not taken", {0x50, 0x7F}, {.p = U | V}, {}, {.p = U | V, .pc = 0x0202}, {}, 2},
    {"BVC taken", {0x50, 0x7F}, {}, {}, {.pc = 0x0281}, {}, 3},
    // The stack: PHP and BRK push B and bit 5 set; PLP and RTI keep bit 5
    // and drop B.
    {"PHA", {0x48}, {.a = 0x42}, {}, {.a = 0x42, .s = 0xFC, .pc = 0x0201}, {{0x1FD, 0x42}}, 3},
    {"PLA", {0x68}, {.s = 0xFC}, {{0x1FD, 0x80}}, {.a = 0x80, .p = U | N, .pc = 0x0201}, {}, 4},
    {"PHP pushes B and bit 5", {0x08}, {.p = U | C}, {}, {.s = 0xFC, .p = U | C, .pc = 0x0201},
     {{0x1FD, 0x31}}, 3},
    {"PLP drops B", {0x28}, {.s = 0xFC}, {{0x1FD, 0xFF}}, {.p = 0xEF, .pc = 0x0201}, {}, 4},
    {"PLP keeps bit 5", {0x28}, {.s = 0xFC, .p = U | N}, {{0x1FD, 0x00}}, {.p = U, .pc = 0x0201},
     {}, 4},
    {"PHA wraps the stack", {0x48}, {.a = 7, .s = 0x00}, {}, {.a = 7, .s = 0xFF, .pc = 0x0201},
     {{0x100, 7}}, 3},
    {"JSR pushes its last byte's address", {0x20, 0x34, 0x12}, {}, {}, {.s = 0xFB, .pc = 0x1234},
     {{0x1FD, 0x02}, {0x1FC, 0x02}}, 6},
    {"RTS", {0x60}, {.s = 0xFB}, {{0x1FC, 0x02}, {0x1FD, 0x02}}, {.pc = 0x0203}, {}, 6},
    {"RTI", {0x40}, {.s = 0xFA}, {{0x1FB, 0xFF}, {0x1FC, 0x34}, {0x1FD, 0x12}},
     {.p = 0xEF, .pc = 0x1234}, {}, 6},
    {"BRK", {0x00}, {.p = U | C}, {{0xFFFE, 0x00}, {0xFFFF, 0x90}},
     {.s = 0xFA, .p = U | C | I, .pc = 0x9000}, {{0x1FD, 0x02}, {0x1FC, 0x02}, {0x1FB, 0x31}}, 7},
    // Jumps.
    {"JMP abs", {0x4C, 0x34, 0x12}, {}, {}, {.pc = 0x1234}, {}, 3},
    {"JMP (ind)", {0x6C, 0x00, 0x03}, {}, {{0x300, 0x34}, {0x301, 0x12}}, {.pc = 0x1234}, {}, 5},
    {"JMP ($03FF) reads $03FF and $0300", {0x6C, 0xFF, 0x03}, {},
     {{0x3FF, 0x34}, {0x300, 0x12}, {0x400, 0x56}}, {.pc = 0x1234}, {}, 5},
};
// clang-format on

// gtest names a case by its text, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state: each case builds its own bus and CPU in the test body, so no case can affect
// another.
class InstructionTest : public ::testing::TestWithParam<Case> {};

TEST_P(InstructionTest, RegistersMemoryAndCycles) {
    const Case& c = GetParam();
    TestBus bus;
    for (auto [address, value] : c.memory) {
        bus.memory[address] = value;
    }
    // The code is loaded after the case's memory, so where the two overlap the code wins.
    bus.load(c.origin, c.code);
    Cpu6502 cpu(bus);
    cpu.registers() = {c.before.a, c.before.x, c.before.y, c.before.s, c.before.p, c.origin};

    // Exactly one instruction runs. For LDA $12F0,X with X = $20 the address is $1310, in another
    // page, so the 4 base cycles become 5.
    EXPECT_EQ(cpu.step(), c.cycles);
    const Registers& r = cpu.registers();
    EXPECT_EQ(r.a, c.after.a);
    EXPECT_EQ(r.x, c.after.x);
    EXPECT_EQ(r.y, c.after.y);
    EXPECT_EQ(r.s, c.after.s);
    EXPECT_EQ(r.p, c.after.p) << "P";
    EXPECT_EQ(r.pc, c.after.pc);
    // Looks at the final contents only. A read-modify-write stores twice, and the first store
    // cannot be seen here; a separate test checks it through the log.
    for (auto [address, value] : c.expected) {
        // The address is streamed as a number, so a failure shows it in decimal: $0300 appears as
        // 768.
        EXPECT_EQ(bus.memory[address], value) << "at " << address;
    }
    // The CPU is new and its counter began at 0, so after one step the running total must equal
    // what step() returned.
    EXPECT_EQ(cpu.cycle(), c.cycles);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and wants each name
// once. "LDA #0 sets Z" becomes "LDA__0_sets_Z"; two texts that differ only in punctuation would
// clash.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // The cast is needed because std::isalnum is undefined for a negative value other than
        // EOF, and a plain char may be negative.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

// Makes one test of each row, so a new row in CASES needs no further registration.
INSTANTIATE_TEST_SUITE_P(Cases, InstructionTest, ::testing::ValuesIn(CASES), caseName);

TEST(Cpu6502Test, TheTableHoldsTheOfficialOpcodes) {
    int official = 0;
    for (const Instruction& in : instructionSet()) {
        // The comparison adds 1 for an official entry and 0 for another.
        official += in.mnemonic != Mnemonic::None;
    }
    // The nonzero entries of CYCLE_GRID number 151 too, which leaves 105 opcodes that must throw.
    EXPECT_EQ(official, 151);
}

// The base cycles of every opcode as the usual 16 x 16 grid (row: high
// nibble), 0 for an unofficial one: a second reading of the table.
// clang-format off
constexpr int CYCLE_GRID[256] = {
    7, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 0, 4, 6, 0, // $0x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0, // $1x
    6, 6, 0, 0, 3, 3, 5, 0, 4, 2, 2, 0, 4, 4, 6, 0, // $2x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0, // $3x
    6, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 3, 4, 6, 0, // $4x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0, // $5x
    6, 6, 0, 0, 0, 3, 5, 0, 4, 2, 2, 0, 5, 4, 6, 0, // $6x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0, // $7x
    0, 6, 0, 0, 3, 3, 3, 0, 2, 0, 2, 0, 4, 4, 4, 0, // $8x
    2, 6, 0, 0, 4, 4, 4, 0, 2, 5, 2, 0, 0, 5, 0, 0, // $9x
    2, 6, 2, 0, 3, 3, 3, 0, 2, 2, 2, 0, 4, 4, 4, 0, // $Ax
    2, 5, 0, 0, 4, 4, 4, 0, 2, 4, 2, 0, 4, 4, 4, 0, // $Bx
    2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0, // $Cx
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0, // $Dx
    2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0, // $Ex
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0, // $Fx
};
// clang-format on

// The reads by (zp),Y, abs,Y and abs,X, and LDX abs,Y and LDY abs,X.
const std::vector<int> PAGE_PENALTY = {0x11, 0x31, 0x51, 0x71, 0xB1, 0xD1, 0xF1, 0x19,
                                       0x39, 0x59, 0x79, 0xB9, 0xD9, 0xF9, 0x1D, 0x3D,
                                       0x5D, 0x7D, 0xBD, 0xDD, 0xFD, 0xBC, 0xBE};

// Checks the table both ways: an unofficial entry must have 0 cycles, and an opcode outside
// PAGE_PENALTY must not have the penalty. For example $BD (LDA abs,X) has 4 cycles and the
// penalty, while $9D (STA abs,X) has a fixed 5 and none.
TEST(Cpu6502Test, TheTableAgreesWithTheCycleGrid) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        const Instruction& in = instructionSet()[opcode];
        EXPECT_EQ(in.cycles, CYCLE_GRID[opcode]) << opcode;
        const bool penalty = std::count(PAGE_PENALTY.begin(), PAGE_PENALTY.end(), opcode) > 0;
        EXPECT_EQ(in.pageCrossPenalty, penalty) << opcode;
    }
}

// Every mnemonic and every addressing mode is run by some case.
TEST(Cpu6502Test, TheCasesCoverEveryMnemonicAndMode) {
    // Sets, because many rows share a mnemonic or a mode and only the distinct ones count.
    std::set<Mnemonic> mnemonics;
    std::set<Mode> modes;
    for (const Case& c : CASES) {
        // The first code byte is looked up in the CPU's own table, so coverage follows what the
        // CPU would run, not the text of the row.
        const Instruction& in = instructionSet()[c.code[0]];
        mnemonics.insert(in.mnemonic);
        modes.insert(in.mode);
    }
    // The size of Mnemonic without None. A new mnemonic or mode needs a row in CASES and a new
    // number here.
    EXPECT_EQ(mnemonics.size(), 56u);
    EXPECT_EQ(modes.size(), 13u);
}

TEST(Cpu6502Test, AnUnofficialOpcodeStopsNamingItAndItsAddress) {
    TestBus bus;
    bus.load(0x8123, {0x02});
    Cpu6502 cpu(bus);
    // PC is set by hand since no reset vector has been loaded.
    cpu.registers().pc = 0x8123;
    try {
        cpu.step();
        // Reached only when step() returns normally; it records the failure and leaves the test.
        FAIL() << "no error";
    } catch (const Error& e) {
        // The whole text is compared, so the wording and the digit counts, two for the opcode and
        // four for the address, are part of the contract.
        EXPECT_STREQ(e.what(), "unofficial opcode $02 at $8123");
    }
    // step() must leave PC on the opcode although it has read it. The loop below depends on this
    // too: it never sets PC again, and a PC that had moved on to $8124 would find 0 there, an
    // official opcode, and not throw.
    EXPECT_EQ(cpu.registers().pc, 0x8123);
    // Every opcode outside the table stops the same way.
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        if (instructionSet()[opcode].mnemonic == Mnemonic::None) {
            // Replaces the opcode in place, under the unchanged PC, so one CPU serves for all of
            // them.
            bus.memory[0x8123] = static_cast<uint8_t>(opcode);
            EXPECT_THROW(cpu.step(), Error) << opcode;
        }
    }
}

TEST(Cpu6502Test, TheSoundRegistersEndWhereTheirRangesEnd) {
    // Both ends of each range and the single addresses. The list after it holds their outside
    // neighbours, so a bound moved by one in either direction fails: $4017 is in, $4018 is out.
    for (uint16_t a : {0x4000, 0x4017, 0x4040, 0x408A, 0x4800, 0x5000, 0x5015, 0x5FF8, 0x5FFF,
                       0x9000, 0xB002, 0xC000, 0xE000, 0xF800}) {
        EXPECT_TRUE(isSoundRegister(a)) << a;
    }
    // $4018 and $403F are the two ends of the gap between the first ranges, and $47FF and $4801
    // enclose the single register $4800.
    for (uint16_t a : {0x0200, 0x3FFF, 0x4018, 0x403F, 0x408B, 0x47FF, 0x4801, 0x5016, 0x5FF7,
                       0x8FFF, 0xB003, 0xC001, 0xE001, 0xF801}) {
        EXPECT_FALSE(isSoundRegister(a)) << a;
    }
}

TEST(Cpu6502Test, ResetReadsTheVector) {
    TestBus bus;
    // The vector is stored low byte first: $00 at $FFFC and $80 at $FFFD give $8000.
    bus.load(0xFFFC, {0x00, 0x80});
    Cpu6502 cpu(bus);
    // PC, S and P get values that differ from those expected after the reset, so none of them can
    // pass by being left alone.
    cpu.registers() = {1, 2, 3, 0x10, 0xFF, 0x1234};
    cpu.reset();
    const Registers& r = cpu.registers();
    EXPECT_EQ(r.pc, 0x8000);
    EXPECT_EQ(r.s, 0xFD);
    // An exact comparison: P was $FF, so the reset must clear the other flags as well as set I.
    EXPECT_EQ(r.p, U | I);
    // The counter was 0 before the reset too, so this checks that the reset adds no cycles of its
    // own.
    EXPECT_EQ(cpu.cycle(), 0);
}

// Writes $4000-$4003 through a subroutine and a loop; cycles counted from 0
// at the call, each write at its instruction's last cycle.
const std::vector<uint8_t> ROUTINE = {
    0xA9, 0x30,       // $8000 LDA #$30      2  (0-1)
    0x8D, 0x00, 0x40, // $8002 STA $4000     4  (2-5)   write at 5
    0xA2, 0x08,       // $8005 LDX #$08      2  (6-7)
    0x8E, 0x01, 0x40, // $8007 STX $4001     4  (8-11)  write at 11
    0xA0, 0xFD,       // $800A LDY #$FD      2  (12-13)
    0xC8,             // $800C INY           2 + 3, 2 + 3, 2 + 2 (14-27)
    0xD0, 0xFD,       // $800D BNE $800C
    0x8C, 0x02, 0x40, // $800F STY $4002     4  (28-31) write at 31, Y = 0
    0x20, 0x18, 0x80, // $8012 JSR $8018     6  (32-37)
    0x60,             // $8015 RTS           6  (54-59)
    0xEA, 0xEA,       // $8016 (not run)
    0xA9, 0x88,       // $8018 LDA #$88      2  (38-39)
    0x8D, 0x03, 0x40, // $801A STA $4003     4  (40-43) write at 43
    0x8D, 0x00, 0x02, // $801D STA $0200     4  (44-47) RAM: not logged
    0x60,             // $8020 RTS           6  (48-53)
};

TEST(Cpu6502Test, ACallLogsTheSoundWritesAtTheirCycles) {
    TestBus bus;
    bus.load(0x8000, ROUTINE);
    Cpu6502 cpu(bus);
    // Each entry is cycle, address, value. The third follows the INY loop: Y goes from $FD to $FE,
    // $FF and 0, three passes of 5 + 5 + 4 = 14 cycles, so STY starts at 28 and writes 0 at 31.
    const std::vector<RegisterWrite> expected = {
        {5, 0x4000, 0x30}, {11, 0x4001, 0x08}, {31, 0x4002, 0x00}, {43, 0x4003, 0x88}};
    // The second call runs with no reset in between, and must give the same cycles and log. That
    // shows that the count restarts with each call and that nothing left by the first disturbs the
    // next.
    for (int frame = 0; frame < 2; ++frame) {
        bus.writes.clear();
        // The final RTS ends at cycle 59, and numbering starts at 0, hence 60. The limit is far
        // above that and plays no part here.
        EXPECT_EQ(cpu.call(0x8000, 29780), 60);
        EXPECT_EQ(bus.writes, expected);
        EXPECT_EQ(bus.memory[0x0200], 0x88);
        EXPECT_EQ(cpu.registers().s, 0xFD); // the stack as before the call
    }
}

TEST(Cpu6502Test, AReadModifyWriteWritesTheOldValueThenTheNew) {
    TestBus bus;
    bus.load(0x8000, {0xEE, 0x00, 0x40}); // $8000 INC $4000   6 (0-5)
    // Set directly in memory, so the log is still empty when the instruction runs.
    bus.memory[0x4000] = 0x07;
    Cpu6502 cpu(bus);
    cpu.registers().pc = 0x8000;
    EXPECT_EQ(cpu.step(), 6);
    // The old value 7 goes out at cycle 4 and the new value 8 at cycle 5, the last of the six. A
    // register sees both writes, so both must be logged in this order.
    const std::vector<RegisterWrite> expected = {{4, 0x4000, 0x07}, {5, 0x4000, 0x08}};
    EXPECT_EQ(bus.writes, expected);
}

TEST(Cpu6502Test, ACallThatDoesNotReturnInTimeFails) {
    TestBus bus;
    bus.load(0x8000, {0x4C, 0x00, 0x80}); // $8000 JMP $8000
    Cpu6502 cpu(bus);
    // Each jump takes 3 cycles and lands on itself, so 34 of them make 102 and pass the limit of
    // 100.
    EXPECT_THROW(cpu.call(0x8000, 100), Error);
    // Exactly the budget is enough: JSR-free RTS alone takes 6.
    bus.load(0x8000, {0x60});
    // The same CPU is used after the throw without a reset, so call() must start its count anew
    // whatever the abandoned call left behind. The limit is inclusive: 6 cycles against 6 do not
    // throw.
    EXPECT_EQ(cpu.call(0x8000, 6), 6);
}

} // namespace
} // namespace velmoc::cpu6502
