/*
 * Parses four kinds of envelope into counted rows and writes them as pointer tables and data
 * blocks. A SequenceRule supplies the status, error, table, value range and conversion, while
 * SequenceKind does the parsing for all of them. Loop and end markers sit in the rows among the
 * values, outside the range of a byte. Before writeSequenceTable runs, completeSequenceLoops must
 * have given each defined row a loop mark, since the loop pointers name labels that writeBlock
 * emits only at such a mark.
 */
#include "definitions/sequence.h"

#include "definitions/walk.h"
#include "source/classifier.h"
#include "source/strings.h"

namespace velmoc {

namespace {

// Values each kind accepts.
constexpr int32_t ENVELOPE_MAX = 63;
constexpr int32_t PITCH_STEP_MAX = 127;

int32_t storePlain(int32_t v) {
    return v;
}
// Note envelopes mark downward steps with bit 7.
int32_t storeNote(int32_t v) {
    return v >= 0 ? v : (wrapNeg(v) | 0x80);
}

struct SequenceRule {
    int status;
    ErrorNo error;
    SeqRow* table;
    int32_t low; // the values accepted
    int32_t high;
    int32_t (*store)(int32_t);
};

// While a definition is being read, row_[0] equals i_ - 1: push and end advance both together.
// Setting row_[0] to 0 in fail discards the row whatever was already stored.
class SequenceKind : public DefinitionKind {
  public:
    SequenceKind(const SequenceRule& rule, Diagnostics& diag, const DefinitionDialect& dialect)
        : DefinitionKind(diag, rule.status, rule.error, Reporting::FIRST_LINE), rule_(rule),
          dialect_(dialect) {}

    void begin(int no, const SourcePlace& first) override {
        row_ = rule_.table[no];
        if (dialect_.warn_redefined && row_[0] != 0) {
            diag.reportWarning(WARN_DEFINITION_NUMBER_USED, first);
        }
        row_[0] = 0;
        i_ = 1;
        looped_ = false;
    }

    ErrorNo value(Scanner& scan) override {
        if (scan.skip('|')) {
            return push(SEQ_LOOP_MARK) ? NO_ERROR : error;
        }
        const Number v = scan.readNumber();
        // The range applies to the value as written in the score; push then sees the converted
        // one, so its check for the loop mark works on what the row will hold.
        if (v.used == 0 || v.value < rule_.low || v.value > rule_.high ||
            !push(rule_.store(v.value))) {
            return error;
        }
        return NO_ERROR;
    }

    ErrorNo end() override {
        // Where the dialect allows empty sequences, the row gets just its end marker. Its count is
        // then 1, so it counts as defined.
        if (row_[0] == 0 && !dialect_.empty_sequences) {
            return ERR_PARAMETER_LACKING;
        }
        // The end marker always has its place: push refuses the last two.
        row_[i_++] = SEQ_END_MARK;
        ++row_[0];
        return NO_ERROR;
    }

    void fail() override { row_[0] = 0; }

  private:
    // A second loop mark, written as "|" or as a value that is stored as
    // the mark, would write the loop label twice.
    bool push(int32_t entry) {
        // The last value or "|" goes to entry 1021, which leaves 1022 for the end marker and 1023
        // for a loop mark put in later.
        if (i_ > SEQ_VALUE_MAX || (entry == SEQ_LOOP_MARK && looped_)) {
            return false;
        }
        looped_ = looped_ || entry == SEQ_LOOP_MARK;
        row_[i_++] = entry;
        ++row_[0];
        return true;
    }

    SequenceRule rule_;
    const DefinitionDialect& dialect_;
    int32_t* row_ = nullptr;
    int i_ = 1;
    bool looped_ = false; // the row holds its loop mark
};

void walkSequence(const DefinitionIndex& index, const SequenceRule& rule, Diagnostics& diag,
                  const DefinitionDialect& dialect) {
    SequenceKind kind(rule, diag, dialect);
    walkDefinitions(index, kind);
}

bool hasLoopMark(const int32_t* row) {
    for (int i = 1; i <= row[0]; ++i) {
        if (row[i] == SEQ_LOOP_MARK) {
            return true;
        }
    }
    return false;
}

// The loop goes in front of the last value, so the sequence holds it; a row
// holding only its end marker loops on that.
void insertLoopMark(int32_t* row) {
    const int n = row[0];
    // A parsed row has at most 1022 entries before a mark is inserted, so it has room; a fuller
    // row is left unchanged.
    if (n + 1 >= SEQ_ROW_SIZE) {
        return;
    }
    // Relies on the end marker being the last entry. The values 1 2 3 and the end marker become 1
    // 2, loop mark, 3, end marker, and the count goes from 4 to 5.
    row[n + 1] = row[n];
    if (n >= 2) {
        row[n] = row[n - 1];
        row[n - 1] = SEQ_LOOP_MARK;
    } else {
        row[n] = SEQ_LOOP_MARK;
    }
    ++row[0];
}

// The label has to match the one writeBlock prints: an empty infix gives the form of the block
// label, "lp_" that of the loop label. Undefined rows get a 0 so that the table can be indexed by
// number.
void writePointers(Writer& out, const SeqRow* tbl, const char* str, const char* infix, int max) {
    for (int r = 0; r < max; ++r) {
        if (tbl[r][0] != 0) {
            out.format("\tdw\t%s_%s%03d\n", str, infix, r);
        } else {
            out.put("\tdw\t0\n");
        }
    }
}

void writeBlock(Writer& out, const int32_t* row, const char* str, int r) {
    out.format("\n%s_%03d:\n", str, r);
    int x = 0;
    for (int i = 1; i <= row[0]; ++i) {
        if (row[i] == SEQ_LOOP_MARK) {
            // A label needs a line of its own, so an open data line is closed first and the column
            // starts over.
            if (x != 0) {
                out.put('\n');
            }
            out.format("%s_lp_%03d:\n", str, r);
            x = 0;
            continue;
        }
        // Only the low byte is written, so the end marker 0xFFFF comes out as $ff. The loop mark
        // produces a label and no byte.
        putTableByte(out, x, static_cast<unsigned>(row[i]) & 0xFFu);
    }
}

} // namespace

void parseDutyEnvelopes(const DefinitionIndex& index, SeqRow* tone_tbl, Diagnostics& diag,
                        const DefinitionDialect& dialect) {
    walkSequence(index,
                 {STATUS_TONE, ERR_PSG_TONE_WRONG, tone_tbl, 0, dialect.tone_max, storePlain}, diag,
                 dialect);
}

void parseVolumeEnvelopes(const DefinitionIndex& index, SeqRow* envelope_tbl, Diagnostics& diag,
                          const DefinitionDialect& dialect) {
    walkSequence(index,
                 {STATUS_ENVELOPE, ERR_ENVELOPE_WRONG, envelope_tbl, 0, ENVELOPE_MAX, storePlain},
                 diag, dialect);
}

void parsePitchEnvelopes(const DefinitionIndex& index, SeqRow* pitch_env_tbl, Diagnostics& diag,
                         const DefinitionDialect& dialect) {
    // Steps are stored signed here; encodePitchSteps converts them later.
    walkSequence(index,
                 {STATUS_PITCH_ENVELOPE, ERR_PITCH_ENVELOPE_WRONG, pitch_env_tbl, -PITCH_STEP_MAX,
                  PITCH_STEP_MAX, storePlain},
                 diag, dialect);
}

void parseNoteEnvelopes(const DefinitionIndex& index, SeqRow* arpeggio_tbl, Diagnostics& diag,
                        const DefinitionDialect& dialect) {
    walkSequence(index,
                 {STATUS_NOTE_ENVELOPE, ERR_NOTE_ENVELOPE_WRONG, arpeggio_tbl, INT32_MIN, INT32_MAX,
                  storeNote},
                 diag, dialect);
}

int completeSequenceLoops(SeqRow* ptr, int max) {
    int ret = 0;
    for (int r = 0; r < max; ++r) {
        if (ptr[r][0] == 0) {
            continue;
        }
        if (!hasLoopMark(ptr[r])) {
            insertLoopMark(ptr[r]);
        }
        ret = r + 1;
    }
    return ret;
}

// A step of 5 becomes $85 and -5 becomes $05, while the markers lie outside both ranges and stay.
// Run it once per table: a second pass would take the $05 for a positive step and turn it into
// $85.
void encodePitchSteps(SeqRow* ptr, int max) {
    for (int r = 0; r < max; ++r) {
        int32_t* row = ptr[r];
        for (int i = 1; i <= row[0]; ++i) {
            const int32_t v = row[i];
            if (v >= 1 && v <= 126) {
                row[i] = v | 0x80;
            } else if (v >= -127 && v <= 0) {
                row[i] = -v;
            }
        }
    }
}

// The line stays open unless the eighth byte closes it: after ten bytes `column` is 2 and the
// caller has to end the line.
void putTableByte(Writer& out, int& column, unsigned byte) {
    if (column == 0) {
        out.format("\tdb\t$%02x", byte);
        column = 1;
    } else if (column == 7) {
        out.format(",$%02x\n", byte);
        column = 0;
    } else {
        out.format(",$%02x", byte);
        ++column;
    }
}

void writeSequenceTable(Writer& out, const SeqRow* tbl, const char* str, int max) {
    out.format("%s_table:\n", str);
    writePointers(out, tbl, str, "", max);
    out.format("%s_lp_table:\n", str);
    writePointers(out, tbl, str, "lp_", max);
    // Blocks come after both pointer tables. Each begins with a newline, which also closes the
    // data line the previous block left open.
    for (int r = 0; r < max; ++r) {
        if (tbl[r][0] != 0) {
            writeBlock(out, tbl[r], str, r);
        }
    }
    out.put("\n\n");
}

} // namespace velmoc
