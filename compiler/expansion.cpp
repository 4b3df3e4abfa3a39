#include "compiler/expansion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace velmoc {

namespace {

constexpr size_t NONE = SIZE_MAX;
// Indexes into a track's records, which fit 32 bits (a list holds at most
// CMD_LIST_MAX records), halve the tables the expansion keeps per record.
constexpr uint32_t NO_RUN = UINT32_MAX;

// Records that share the total length of a tuplet; ties do not.
bool isVelmocTupletMember(int32_t code) {
    switch (code) {
    case CMD_NOTE_NUMBER:
    case CMD_NOTE_FREQUENCY:
    case CMD_WAIT:
    case CMD_RELEASE:
    case CMD_REST:
        return true;
    default:
        return isNote(code);
    }
}

using Role = ExpansionRole;

} // namespace

enum class ExpansionRole : uint8_t {
    REPEAT_START,
    REPEAT_END,
    REPEAT_ESCAPE,
    TUPLET_START,
    TUPLET_END,
    END,
    OTHER
};

namespace {

// One compile-time repeat being written out: where its body starts, the
// record after its "]" (once reached) and the passes still to make.
struct Level {
    size_t top;
    size_t end = NONE;
    int32_t loop = 0;
    size_t first_copy = 0; // the size of the list when the repeat began
    bool fits = false;     // this repeat, or one around it, is known to fit the list
};

// What a compile-time repeat writes, measured without writing it: the
// records of a full pass and of the last one (which a "|" may end early),
// its passes, and the index after its "]". Only a plain repeat is measured:
// one whose passes can report nothing, so that its records are all it makes.
struct Size {
    bool plain = false;
    uint64_t full = 0;
    uint64_t last = 0;
    int32_t passes = 0;
    size_t after = 0;

    uint64_t total() const {
        return passes < 2 ? full : saturatedAdd(saturatedProduct(full, passes - 1), last);
    }

    // Far more than any list holds; sums and products stop there.
    static constexpr uint64_t MANY = uint64_t{1} << 62;
    static uint64_t saturatedAdd(uint64_t a, uint64_t b) { return a + b > MANY ? MANY : a + b; }
    static uint64_t saturatedProduct(uint64_t a, int32_t n) {
        const auto times = static_cast<uint64_t>(n);
        return a != 0 && times > MANY / a ? MANY : a * times;
    }
};

// The tables of a list's records that its expansion reads: made in one
// go before the expansion.
class RecordIndex {
  public:
    RecordIndex(const RecordList& in, const ExpansionRules& rules, ExpansionTables& tables)
        : in_(in), n_(in.size()), rules_(rules), roles_(tables.roles),
          tuplet_close_(tables.tuplet_close), members_(tables.members), run_end_(tables.run_end),
          run_has_bar_(tables.run_has_bar), code_kinds_(tables.code_kinds) {
        if (tables.code_kinds_rules != rules) {
            code_kinds_.resize(CODE_KINDS);
            for (int32_t code = 0; code < static_cast<int32_t>(CODE_KINDS); ++code) {
                code_kinds_[static_cast<size_t>(code)] = kindOf(code);
            }
            tables.code_kinds_rules = rules;
        }
    }

    void prepare() {
        findRoles();
        findTuplets();
        findIdleRuns();
    }

  protected:
    const RecordList& in_;
    const size_t n_;
    const ExpansionRules& rules_;
    // Each record's role, read once from the records (which are large) into
    // a table of a byte each that the passes over the whole list then read.
    std::vector<Role>& roles_;
    // For each record, the first "}" or end record at or after it.
    std::vector<uint32_t>& tuplet_close_;
    // Tuplet members before each record.
    std::vector<uint32_t>& members_;
    // A run of records inside repeats that write nothing and report nothing on
    // any pass ("|" and repeats made of them) is stepped over in one go:
    // where it ends, and whether it holds a "|" of its own level.
    std::vector<uint32_t>& run_end_;
    std::vector<char>& run_has_bar_;
    // Command codes below CODE_KINDS: the role in the low bits, MEMBER_KIND
    // for a tuplet member; others are worked out as they come.
    static constexpr size_t CODE_KINDS = 1024;
    static constexpr uint8_t MEMBER_KIND = 0x80;
    std::vector<uint8_t>& code_kinds_;

    // With the roles, the tuplet members before each record.
    void findRoles() {
        // Every entry is written below: the tables are only sized.
        roles_.resize(n_);
        members_.resize(n_ + 1);
        members_[0] = 0;
        for (size_t i = 0; i < n_; ++i) {
            const int32_t code = in_[i].cmd;
            const uint8_t kind = static_cast<uint32_t>(code) < CODE_KINDS
                                     ? code_kinds_[static_cast<size_t>(code)]
                                     : kindOf(code);
            roles_[i] = static_cast<Role>(kind & ~MEMBER_KIND);
            members_[i + 1] = members_[i] + ((kind & MEMBER_KIND) != 0 ? 1 : 0);
        }
    }

    uint8_t kindOf(int32_t code) const {
        const auto r = static_cast<uint8_t>(role(code));
        return rules_.is_tuplet_member(code) ? static_cast<uint8_t>(r | MEMBER_KIND) : r;
    }

    Role roleAt(size_t i) const { return roles_[i]; }

    Role role(int32_t code) const {
        if (code == CMD_END) {
            return Role::END;
        }
        if (code == rules_.repeat_start) {
            return Role::REPEAT_START;
        }
        if (code == rules_.repeat_end) {
            return Role::REPEAT_END;
        }
        if (code == rules_.repeat_escape) {
            return Role::REPEAT_ESCAPE;
        }
        if (code == rules_.tuplet_start) {
            return Role::TUPLET_START;
        }
        return code == rules_.tuplet_end ? Role::TUPLET_END : Role::OTHER;
    }

    void findTuplets() {
        tuplet_close_.resize(n_ + 1);
        tuplet_close_[n_] = static_cast<uint32_t>(n_);
        for (size_t i = n_; i-- > 0;) {
            const Role r = roleAt(i);
            tuplet_close_[i] = r == Role::TUPLET_END || r == Role::END ? static_cast<uint32_t>(i)
                                                                       : tuplet_close_[i + 1];
        }
    }

    bool tupletClosed(size_t close) const {
        return close < n_ && roleAt(close) == Role::TUPLET_END;
    }

    // A "{}" that copies nothing, where empty tuplets are not reported.
    bool silentEmptyTuplet(size_t open, size_t close) const {
        return !rules_.empty_tuplet_reported && tupletClosed(close) && close == open + 1;
    }

    // Walks the records in the order of a first pass and marks the idle
    // items: a "|" or a silent "{}" inside a repeat, and a repeat whose body
    // holds only idle items. Without them, a pass that writes nothing costs as much as its
    // text, however often nested repeats would play it.
    void findIdleRuns() {
        struct Open {
            size_t at;
            bool busy;
        };
        std::vector<Open> open;
        // First each idle item's own end, then the end of the run it starts.
        run_end_.assign(n_, NO_RUN);
        auto span = [this](size_t at, size_t end) { run_end_[at] = static_cast<uint32_t>(end); };
        run_has_bar_.assign(n_, 0);
        auto busy = [&open]() {
            if (!open.empty()) {
                open.back().busy = true;
            }
        };
        for (size_t i = 0; i < n_;) {
            switch (roleAt(i)) {
            case Role::REPEAT_START:
                if (open.size() >= static_cast<size_t>(NEST_MAX)) {
                    i = n_; // the expansion stops here
                    break;
                }
                open.push_back(Open{i, false});
                ++i;
                break;
            case Role::REPEAT_END:
                if (!open.empty()) {
                    const Open o = open.back();
                    open.pop_back();
                    if (o.busy) {
                        busy();
                    } else {
                        span(o.at, i + 1);
                    }
                }
                ++i;
                break;
            case Role::REPEAT_ESCAPE:
                if (!open.empty()) {
                    span(i, i + 1);
                    run_has_bar_[i] = 1;
                }
                ++i;
                break;
            case Role::TUPLET_START: {
                const size_t close = tuplet_close_[i + 1];
                if (silentEmptyTuplet(i, close)) {
                    if (!open.empty()) {
                        span(i, close + 1);
                    }
                } else {
                    busy();
                }
                i = tupletClosed(close) ? close + 1 : i + 1;
                break;
            }
            case Role::END:
                i = n_;
                break;
            default:
                busy();
                ++i;
                break;
            }
        }
        for (size_t i = n_; i-- > 0;) {
            const size_t next = run_end_[i];
            if (next != NO_RUN && next < n_ && run_end_[next] != NO_RUN) {
                run_end_[i] = run_end_[next];
                run_has_bar_[i] = static_cast<char>(run_has_bar_[i] | run_has_bar_[next]);
            }
        }
    }
};

class Expander : RecordIndex {
  public:
    Expander(RecordList& out, const RecordList& in, const char* score, Diagnostics& diag,
             const ExpansionRules& rules, ExpansionTables& tables, size_t& pass_reports)
        : RecordIndex(in, rules, tables), out_(out), score_(score), diag_(diag),
          pass_reports_(pass_reports) {}

    // Set once the list was refused as too long (or nested too deep).
    bool refused = false;

    void run() {
        size_t p = 0;
        while (p < n_) {
            if (run_end_[p] != NO_RUN) {
                p = skipIdleRun(p);
                continue;
            }
            const CommandRecord& rec = in_[p];
            switch (roleAt(p)) {
            case Role::REPEAT_START:
                if (nest >= NEST_MAX) {
                    return refuse(rec);
                }
                enterRepeat(p);
                ++p;
                break;
            case Role::REPEAT_END:
                p = closeRepeat(p);
                if (p == NONE) {
                    return;
                }
                break;
            case Role::REPEAT_ESCAPE:
                p = escapeRepeat(p);
                break;
            case Role::TUPLET_START:
                p = tuplet(p);
                if (p == NONE) {
                    return;
                }
                break;
            case Role::END:
                return endOfData(rec);
            default:
                if (!copy(rec)) {
                    return;
                }
                ++p;
                break;
            }
        }
        finish();
    }

  private:
    RecordList& out_;
    const char* score_;
    Diagnostics& diag_;
    int32_t nest = 0; // depth of the compile-time repeats being expanded
    std::vector<Level> levels_;
    // Reports of passes over a "{" directly followed by its "}" or over a "{"
    // that no "}" closes, in this track and the tracks before it.
    size_t& pass_reports_;
    // What each repeat met so far writes, by the index of its "[".
    std::unordered_map<size_t, Size> sizes_;

    // A repeat that would write more records than the list has room for is
    // refused before any of them is copied, at the record that would have
    // passed the limit.
    void enterRepeat(size_t open) {
        const bool inside_fitting = !levels_.empty() && levels_.back().fits;
        ++nest;
        levels_.push_back(Level{open + 1, NONE, 0, out_.size(), inside_fitting});
    }

    // After the first pass of a repeat, whose further passes might pass the
    // list's limit: a repeat that would is refused before they are copied, at
    // the record that would have been the first one too many, and the list
    // ends before the repeat. A repeat inside one that fits fits too.
    bool refusedAsTooLong(Level& level) {
        if (level.fits || level.loop < 2) {
            return false;
        }
        const uint64_t room = level.first_copy < CMD_LIST_MAX ? CMD_LIST_MAX - level.first_copy : 0;
        const uint64_t first_pass = out_.size() - level.first_copy;
        if (Size::saturatedProduct(first_pass, level.loop) <= room) {
            level.fits = true; // the last pass copies no more than the others
            return false;
        }
        const size_t open = level.top - 1;
        const Size& size = measure(open, nest - 1, MEASURED_LEVELS);
        if (!size.plain) {
            return false;
        }
        if (size.total() <= room) {
            level.fits = true;
            return false;
        }
        const CommandRecord passing = recordAt(open, room);
        out_.resize(level.first_copy);
        refuse(passing);
        return true;
    }

    // Below this many records, the passes after the first are walked as the
    // first was: measuring them would cost more than it saves.
    static constexpr uint64_t COPIED_PASSES_MIN = 64;

    // After the first pass of a plain repeat: every further pass copies what
    // the first one copied (the last one up to its "|"), so they are copied
    // from it at once instead of walked again. False when the repeat is not
    // plain, or too small to gain from it.
    bool copiedPlainPasses(const Level& level) {
        const uint64_t first_pass = out_.size() - level.first_copy;
        if (level.loop < 2 ||
            Size::saturatedProduct(first_pass, level.loop - 1) < COPIED_PASSES_MIN) {
            return false;
        }
        const Size& size = measure(level.top - 1, nest - 1, MEASURED_LEVELS);
        if (!size.plain || size.full != first_pass || size.passes != level.loop ||
            out_.size() + (size.total() - size.full) > CMD_LIST_MAX) {
            return false;
        }
        for (int32_t pass = 2; pass < size.passes; ++pass) {
            copyRecords(level.first_copy, size.full);
        }
        copyRecords(level.first_copy, size.last);
        return true;
    }

    // Appends `count` records of the list from `from` on (all before its end).
    void copyRecords(size_t from, uint64_t count) {
        const size_t at = out_.size();
        reserveRecords(out_, at + count);
        out_.resize(at + count);
        std::copy_n(out_.begin() + static_cast<std::ptrdiff_t>(from), count,
                    out_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // A repeat nested deeper than this below the one measured counts as not
    // plain (it is expanded as it goes), which bounds the depth of the walk.
    static constexpr int MEASURED_LEVELS = 64;

    const Size& measure(size_t open, int32_t depth, int levels) {
        const auto known = sizes_.find(open);
        if (known != sizes_.end()) {
            return known->second;
        }
        Size size;
        if (depth < NEST_MAX && levels > 0) {
            size_t close = NONE;
            size.plain = measurePass(open + 1, depth, levels, false, size.full, close) &&
                         measurePass(open + 1, depth, levels, true, size.last, close);
            if (size.plain) {
                size.passes = in_[close].param[0] < 1 ? 1 : in_[close].param[0];
                size.after = close + 1;
            }
        }
        return sizes_.emplace(open, size).first->second;
    }

    // Counts the records one pass over a repeat's body copies, as run() would
    // copy them; `close` is set to the index of its "]". False when the pass
    // could report anything.
    bool measurePass(size_t i, int32_t depth, int levels, bool last_pass, uint64_t& count,
                     size_t& close) {
        count = 0;
        while (i < n_) {
            if (run_end_[i] != NO_RUN) {
                if (last_pass && run_has_bar_[i] != 0) {
                    return close != NONE;
                }
                i = run_end_[i];
                continue;
            }
            switch (roleAt(i)) {
            case Role::REPEAT_START: {
                const Size& inner = measure(i, depth + 1, levels - 1);
                if (!inner.plain) {
                    return false;
                }
                count = Size::saturatedAdd(count, inner.total());
                i = inner.after;
                break;
            }
            case Role::REPEAT_END:
                close = i;
                return true;
            case Role::TUPLET_START: {
                const size_t first = i + 1;
                const size_t tuplet_end = tuplet_close_[first];
                const bool reported =
                    !tupletClosed(tuplet_end) ||
                    (rules_.empty_tuplet_reported && members_[tuplet_end] == members_[first]);
                if (reported) {
                    return false;
                }
                count = Size::saturatedAdd(count, tuplet_end - first);
                i = tuplet_end + 1;
                break;
            }
            case Role::REPEAT_ESCAPE: // inside a repeat, every "|" is an idle run
            case Role::END:
                return false;
            default:
                count = Size::saturatedAdd(count, 1);
                ++i;
                break;
            }
        }
        return false;
    }

    // The record at `index` among those that the repeat at `open` copies. The
    // last pass copies the records of a full pass up to its "|", so a place
    // in it is found as in a full pass.
    const CommandRecord& recordAt(size_t open, uint64_t index) {
        const Size& size = sizes_.at(open);
        if (size.passes >= 2) {
            const uint64_t before_last = Size::saturatedProduct(size.full, size.passes - 1);
            index = index < before_last ? index % size.full : index - before_last;
        }
        size_t i = open + 1;
        while (i < n_) {
            if (run_end_[i] != NO_RUN) {
                i = run_end_[i];
                continue;
            }
            switch (roleAt(i)) {
            case Role::REPEAT_START: {
                const Size& inner = sizes_.at(i);
                if (index < inner.total()) {
                    return recordAt(i, index);
                }
                index -= inner.total();
                i = inner.after;
                break;
            }
            case Role::TUPLET_START: {
                const size_t first = i + 1;
                const size_t members = tuplet_close_[first] - first;
                if (index < members) {
                    return in_[first + index];
                }
                index -= members;
                i = tuplet_close_[first] + 1;
                break;
            }
            default:
                if (index == 0) {
                    return in_[i];
                }
                --index;
                ++i;
                break;
            }
        }
        return in_.back(); // not reached: the index lies inside the repeat
    }

    // On the last pass the first "|" of the level ends the body.
    size_t skipIdleRun(size_t p) {
        if (!levels_.empty() && levels_.back().loop == 1 && run_has_bar_[p] != 0) {
            return leave();
        }
        return run_end_[p];
    }

    size_t leave() {
        const size_t end = levels_.back().end;
        levels_.pop_back();
        --nest;
        return end;
    }

    size_t closeRepeat(size_t p) {
        const CommandRecord& rec = in_[p];
        if (levels_.empty()) {
            diag_.reportError(ERR_LOOP_DEPTH_NOT_ZERO, rec.filename, rec.line);
            return p + 1;
        }
        Level& level = levels_.back();
        if (level.loop == 0) {
            level.loop = rec.param[0] < 1 ? 1 : rec.param[0];
            level.end = p + 1;
            if (refusedAsTooLong(level)) {
                return NONE;
            }
            if (copiedPlainPasses(level)) {
                return leave();
            }
        }
        if (level.loop == 1) {
            return leave();
        }
        --level.loop;
        return level.top;
    }

    size_t escapeRepeat(size_t p) {
        const CommandRecord& rec = in_[p];
        if (levels_.empty()) {
            diag_.reportError(ERR_LOOP_DEPTH_NOT_ZERO, rec.filename, rec.line);
            return p + 1;
        }
        const Level& level = levels_.back();
        if (level.loop == 1 && level.end != NONE) {
            return leave();
        }
        return p + 1;
    }

    // Shares the total length of the tuplet at `p` among its members; returns
    // where to go on, or NONE when the list is full.
    size_t tuplet(size_t p) {
        const CommandRecord& open = in_[p];
        const size_t first = p + 1;
        const size_t close = tuplet_close_[first];
        if (!tupletClosed(close)) {
            // It writes nothing either: its reports are bounded the same way.
            if (++pass_reports_ > CMD_LIST_MAX) {
                refuse(open);
                return NONE;
            }
            const char* file = rules_.unclosed_names_the_score ? score_ : open.filename;
            diag_.reportError(ERR_CONTINUATION_NOTE_ENDED, file, open.line);
            return first;
        }
        // An empty pair writes nothing, so only its reports would grow with
        // the passes of the repeats around it: they are bounded as records are.
        if (close == first && rules_.empty_tuplet_reported && ++pass_reports_ > CMD_LIST_MAX) {
            refuse(open);
            return NONE;
        }
        const size_t members = members_[close] - members_[first];
        double share = 0;
        if (members == 0) {
            if (rules_.empty_tuplet_reported) {
                diag_.reportError(ERR_TUPLET_EMPTY, open.filename, open.line);
            }
        } else {
            share = in_[close].len / static_cast<double>(members);
        }
        for (size_t i = first; i < close; ++i) {
            CommandRecord rec = in_[i];
            if (rules_.is_tuplet_member(rec.cmd)) {
                rec.len = share;
            } else if (rec.cmd == rules_.tie && rules_.tuplet_ties_ignored) {
                rec.cmd = CMD_IGNORE;
                rec.frm = 0;
                rec.len = 0;
            }
            if (!copy(rec)) {
                return NONE;
            }
        }
        return close + 1;
    }

    void endOfData(const CommandRecord& rec) {
        appendRecord(out_, rec);
        if (nest != 0) {
            // The end record of the track stands for the whole score.
            if (rec.line == 0) {
                diag_.reportError(ERR_LOOP_DEPTH_NOT_ZERO, score_, 0);
            } else {
                diag_.reportError(ERR_LOOP_DEPTH_NOT_ZERO, rec.filename, rec.line);
            }
        }
    }

    // False when the list is full: the record is refused and the list closed.
    bool copy(const CommandRecord& rec) {
        if (out_.size() >= CMD_LIST_MAX) {
            refuse(rec);
            return false;
        }
        appendRecord(out_, rec);
        return true;
    }

    void refuse(const CommandRecord& rec) {
        diag_.reportError(ERR_TRACK_DATA_TOO_LONG, rec.filename, rec.line);
        refused = true;
        finish();
    }

    void finish() {
        if (n_ != 0 && in_.back().cmd == CMD_END) {
            appendRecord(out_, in_.back());
            return;
        }
        CommandRecord end;
        end.cmd = CMD_END;
        end.filename = n_ != 0 ? in_.back().filename : nullptr;
        appendRecord(out_, end);
    }
};

} // namespace

const ExpansionRules VELMOC_EXPANSION = {
    .repeat_start = CMD_REPEAT_START,
    .repeat_end = CMD_REPEAT_END,
    .repeat_escape = CMD_REPEAT_ESCAPE,
    .tuplet_start = CMD_TUPLET_START,
    .tuplet_end = CMD_TUPLET_END,
    .tie = CMD_TIE,
    .is_tuplet_member = isVelmocTupletMember,
    .tuplet_ties_ignored = true,
    .empty_tuplet_reported = true,
    .unclosed_names_the_score = false,
};

void expandRecords(RecordList& out, const RecordList& in, const char* score, Diagnostics& diag) {
    expandRecords(out, in, score, diag, VELMOC_EXPANSION);
}

void expandRecords(RecordList& out, const RecordList& in, const char* score, Diagnostics& diag,
                   const ExpansionRules& rules) {
    ExpansionTables tables;
    size_t pass_reports = 0;
    prepareExpansion(in, rules, tables);
    expandPrepared(out, in, score, diag, rules, tables, pass_reports);
}

void prepareExpansion(const RecordList& in, const ExpansionRules& rules, ExpansionTables& tables) {
    RecordIndex(in, rules, tables).prepare();
}

bool expandPrepared(RecordList& out, const RecordList& in, const char* score, Diagnostics& diag,
                    const ExpansionRules& rules, ExpansionTables& tables, size_t& pass_reports) {
    Expander expander(out, in, score, diag, rules, tables, pass_reports);
    expander.run();
    return !expander.refused;
}

} // namespace velmoc
