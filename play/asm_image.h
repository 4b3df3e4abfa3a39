// The assembler text that a compilation writes, read back as memory: labels,
// "db" and "dw" data, "equ" values, ".bank"/".org" placement and ".include",
// so that the byte-code and tables can be followed as the driver follows them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmoc {

// Where a label stands: the bank it was written in and its CPU address.
struct AsmSymbol {
    int bank = 0;
    int address = 0;
    int size = 0; // the data bytes up to the next label or placement directive
};

class AsmImage {
  public:
    // Reads `name` and every file it includes, after what was read before; a
    // file already read (through an include) is not read again. Nothing is
    // placed until `finish`.
    void read(const std::string& name);
    // Where bank 0's data starts when no ".org" places it ($8000 unless set;
    // the image with the driver in front of the song sets the driver's end).
    void setBankZeroStart(int address) { bank_zero_start_ = address; }
    // The highest bank that holds data, -1 when none does.
    int lastBank() const;
    // The lowest and highest address written in `bank`; false when none is.
    bool writtenRange(int bank, int& first, int& last) const;
    // Places every line and resolves every value. Each problem (a file that
    // cannot be read, a label that is not defined or defined twice, a value
    // that is not understood) is one line of `errors`; false after any.
    bool finish();

    const std::vector<std::string>& errors() const { return errors_; }
    // Null when the label is not defined.
    const AsmSymbol* find(const std::string& label) const;
    // An "equ" value; `fallback` when it is not defined or not understood.
    long equ(const std::string& name, long fallback) const;
    // The byte at `address` of `bank`; -1 where nothing was written.
    int byteAt(int bank, int address) const;
    // The little-endian word at `address`; -1 when a byte is missing.
    int wordAt(int bank, int address) const;
    // How many data bytes follow a label before the next label or placement
    // directive: the size of a table.
    int extent(const std::string& label) const;

  private:
    struct Statement {
        enum Kind { LABEL, DB, DW, BANK, ORG, EQU } kind;
        std::string text; // the label name, or the operand text
        std::string name; // the name an "equ" defines
        int file;         // index into files_
        int line;
    };
    struct Bank {
        std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000);
        std::vector<bool> written = std::vector<bool>(0x10000);
        long next = -1; // where the next byte goes; -1 before the bank is entered
    };

    void parseFile(const std::string& name, int depth);
    void error(const Statement& st, const std::string& text);
    bool evaluate(const std::string& text, const Statement& st, bool with_labels, long& value);
    Bank& bank(int number);

    std::vector<std::string> files_;
    std::vector<Statement> statements_;
    std::map<std::string, AsmSymbol> labels_;
    std::map<std::string, std::string> equs_;
    std::map<int, std::unique_ptr<Bank>> banks_;
    std::vector<std::string> errors_;
    int bank_zero_start_ = -1; // -1: where the bank model places bank 0
};

} // namespace velmoc
