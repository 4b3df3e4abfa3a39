/*
 * Runs one legacy compilation from reading the score to printing the track lengths. compileScore
 * builds the Run and turns the outcome into an exit status, while data_make takes that Run through
 * reading, definitions, name checks, the tone/envelope file and the song data. The phases
 * communicate through the Run, above all through its line table, its bank counter and its error
 * flag. The bank counter has to pass the XPCM samples before the song data is written, and the
 * line table is gone once the tracks are being compiled.
 */
#include "pipeline/legacy_run.h"

#include <memory>
#include <new>
#include <string>

#include "base/file.h"
#include "compiler/legacy_generator.h"
#include "definitions/legacy_songinfo.h"
#include "pipeline/output_files.h"
#include "source/legacy_classifier.h"
#include "source/legacy_reader.h"

namespace velmoc::legacy {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;

// Captions of the result table.
constexpr char str_Result_A_E[] =
    "              A(cnt/frm)   B(cnt/frm)   C(cnt/frm)   D(cnt/frm)   E(cnt/frm)";
constexpr char str_Result_F[] = "              F(cnt/frm)";
constexpr char str_Result_space[] = "           ";
// Entry 0 is track P. Each entry has the three blanks and ten characters of a column in the A to E
// caption, so entries can be appended one after another and stay aligned.
constexpr const char* str_Result_P_W[] = {"   P(cnt/frm)", "   Q(cnt/frm)", "   R(cnt/frm)",
                                          "   S(cnt/frm)", "   T(cnt/frm)", "   U(cnt/frm)",
                                          "   V(cnt/frm)", "   W(cnt/frm)"};
constexpr int RESULT_ROW_TRACKS = 4; // namco106 captions on the first row of a block

// The song data labels start with the file's base name, so it must be one.
bool isLabel(const std::string& name) {
    // An empty name or a leading digit is refused, and so is any byte outside ASCII letters,
    // digits and the underscore: "song_1" passes, "1song" and "my-song" do not.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

// A name the output writes between quotes.
bool isQuotable(const char* name) {
    // A quote would end the string early and a line break would end the statement. The name must
    // not be null; an empty one passes.
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\n' || *p == '\r') {
            return false;
        }
    }
    return true;
}

// Used both for the name check and for the labels themselves, so what was checked is what gets
// written.
std::string labelPrefix(const std::string& song_file) {
    std::string path, name, ext;
    splitPath(song_file, path, name, ext);
    return name;
}

int activeTracks(const Song& song) {
    // One namco106 track gives 6 + 1 = 7 tracks and eight give 14; a larger number is held at 14,
    // the length of the track list.
    const int count = LEGACY_BUILTIN_TRACKS + song.n106_track_num;
    return count < LEGACY_TRACK_COUNT ? count : LEGACY_TRACK_COUNT;
}

// Every name the output uses must be one it can hold.
bool namesAreUsable(Run& run) {
    const std::string& song_file = run.options.fname[1];
    auto refuse = [&run](const char* name) {
        run.diag.print(TEXT_NAME_NOT_FOR_OUTPUT, name);
        return false;
    };
    if (!isLabel(labelPrefix(song_file))) {
        return refuse(song_file.c_str());
    }
    // The song file's name appears between quotes only in the include line, which needs both a
    // tone/envelope file and the include switch.
    if (run.song.include_flag != 0 && run.options.ef_out_flag != 0 &&
        !isQuotable(song_file.c_str())) {
        return refuse(song_file.c_str());
    }
    for (const DPCMTBL& entry : run.defs.xpcm_tbl) {
        if (entry.flag != 0 && entry.index == -1 && entry.fname != nullptr &&
            !isQuotable(entry.fname)) {
            return refuse(entry.fname);
        }
    }
    return true;
}

// For the prefix "song", track 3 gets the labels song_03 and song_03_lp, each once as an address
// and once as a bank. All four tables have one entry per track in the same order, so one track
// number indexes them all. The tracks written afterwards receive the same prefix and count.
void writeTables(Writer& out, const std::string& prefix, int tracks) {
    const struct {
        const char* head;
        const char* line;
    } tables[] = {
        {"sound_data_table:\n", "\tdw\t%s_%02d\n"},
        {"loop_point_table:\n", "\tdw\t%s_%02d_lp\n"},
        {"sound_data_bank:\n", "\tdb\tbank(%s_%02d)\n"},
        {"loop_point_bank:\n", "\tdb\tbank(%s_%02d_lp)\n"},
    };
    for (const auto& table : tables) {
        out.put(table.head);
        for (int trk = 0; trk < tracks; ++trk) {
            out.format(table.line, prefix.c_str(), trk);
        }
    }
}

// Everything that searches the score's lines stands before the release of the line tables; a new
// header line belongs there too.
void writeSongData(Run& run, Writer& out) {
    writeTitle(out, run.line_ptr);
    writeComposer(out, run.line_ptr);
    writeMaker(out, run.line_ptr);
    writeProgramer(out, run.line_ptr);
    checkOctaveRev(run.line_ptr, run.song.octave_flag);
    out.format("SOUND_GENERATOR\tequ\t$%02x\n", run.song.sndgen_flag);
    const std::string prefix = labelPrefix(run.options.fname[1]);
    const int tracks = activeTracks(run.song);
    writeTables(out, prefix, tracks);
    TrackRun track_run{run.diag, run.song, run.stats, run.carry, run.cur_bank, prefix};
    track_run.lines = indexTrackLines(run.line_ptr);
    // From here on the tracks read their lines from the index: the line
    // tables, as large as the score, are freed for the tracks' lists.
    const char* score = run.line_ptr[0].filename;
    releaseLineTables(run.source);
    // Cleared so that no later step can reach the released table through the run.
    run.line_ptr = nullptr;
    writeTracks(out, tracks, score, track_run);
}

// Appends `count` names starting at entry `from`: 4 and 2 add T and U. The sum of the two must not
// exceed the eight entries.
std::string captionOf(const char* first, int from, int count) {
    std::string caption = first;
    for (int i = from; i < from + count; ++i) {
        caption += str_Result_P_W[i];
    }
    return caption;
}

// The namco106 tracks follow `first` (the F caption, or blanks when the FDS
// is not there), four to a row.
void printChipBlocks(const Run& run, const char* first, int first_track) {
    Writer& out = run.diag.out;
    const int n = run.song.n106_track_num;
    // With six tracks the first row takes P to S, tracks 6 to 9, and the second takes T and U,
    // tracks 10 and 11. The last track passed to DispResult is inclusive, hence the - 1.
    const int on_first_row = n < RESULT_ROW_TRACKS ? n : RESULT_ROW_TRACKS;
    DispResult(out, run.stats, captionOf(first, 0, on_first_row).c_str(), first_track,
               LEGACY_TRACK_P + on_first_row - 1);
    if (n > RESULT_ROW_TRACKS) {
        DispResult(out, run.stats,
                   captionOf(str_Result_space, RESULT_ROW_TRACKS, n - RESULT_ROW_TRACKS).c_str(),
                   LEGACY_TRACK_P + RESULT_ROW_TRACKS, LEGACY_TRACK_P + n - 1);
    }
}

void printResult(const Run& run) {
    Writer& out = run.diag.out;
    out.put('\n');
    DispResult(out, run.stats, str_Result_A_E, 0, 4);
    // The whole chip set is compared, not single bits, so the FDS together with the namco106 (0x04
    // | 0x10 = 0x14) needs its own case. Any other combination prints only A to E.
    switch (run.song.sndgen_flag) {
    case CHIP_FDS:
        DispResult(out, run.stats, str_Result_F, 5, 5);
        break;
    case CHIP_N106:
        printChipBlocks(run, str_Result_space, LEGACY_TRACK_P);
        break;
    case CHIP_FDS | CHIP_N106:
        printChipBlocks(run, str_Result_F, 5);
        break;
    default:
        break;
    }
}

} // namespace

// Errors in the score do not stop the phases; they set the error flag, which is judged after both
// files are written, so one run can report errors from definitions and tracks alike.
int data_make(Run& run) {
    const Options& o = run.options;
    run.line_ptr = legacy::readMmlFile(run.source, run.diag, o.fname[0].c_str());
    if (run.line_ptr == nullptr) {
        return -1;
    }
    legacy::getLineStatus(run.line_ptr, 0, run.source, run.song, run.diag);
    const TableMaxima maxima = readDefinitions(run.line_ptr, run.defs, run.source.inputs, run.diag);
    std::vector<const std::string*> outputs = {&o.fname[1]};
    if (o.ef_out_flag != 0) {
        outputs.insert(outputs.begin(), &o.ef_name);
    }
    // Checked after the definitions, because only then are the sample names known, and before the
    // first output is opened, so a refusal leaves existing files untouched.
    if (!namesAreUsable(run) || !outputsAreSafe(outputs, run.source.inputs, run.diag)) {
        return -1;
    }
    // Starts as true so that a run without a tone/envelope file is not taken for a failed one at
    // the end.
    bool effect_written = true;
    if (o.ef_out_flag != 0) {
        if (!writeOutput(run.diag, o.ef_name, effect_written, [&run, &maxima](Writer& out) {
                writeToneEnvelopeFile(out, run.defs, maxima, run.cur_bank, run.song,
                                      run.options.fname[1]);
            })) {
            return -1;
        }
    } else {
        skipXPCMBanks(run.defs, maxima, run.cur_bank);
    }
    bool song_written = false;
    if (!writeOutput(run.diag, o.fname[1], song_written,
                     [&run](Writer& out) { writeSongData(run, out); })) {
        return -1;
    }
    // The files may look complete although an error was reported, so both are removed and no
    // half-valid result is left for the assembler.
    if (run.diag.error_flag != 0 || !effect_written || !song_written) {
        removeRegularFile(o.fname[1]);
        if (o.ef_out_flag != 0) {
            removeRegularFile(o.ef_name);
        }
        return -1;
    }
    printResult(run);
    return 0;
}

int compileScore(const Options& options, Writer& console) {
    console.format("%s -> %s\n", options.fname[0].c_str(), options.fname[1].c_str());
    int result = -1;
    try {
        // Created inside the try block, so running out of memory for the Run itself is caught as
        // well as during the phases.
        auto run = std::make_unique<Run>(options, console);
        result = data_make(*run);
    } catch (const std::bad_alloc&) {
        // The run and its diagnostics are already destroyed here, so the message needs an object
        // of its own. `result` is still -1, which gives the failing exit status.
        Diagnostics diag(console, options.message_flag, options.warning_flag);
        diag.print(TEXT_OUT_OF_MEMORY, options.fname[0].c_str());
    }
    Diagnostics diag(console, options.message_flag, options.warning_flag);
    diag.putLine(TEXT_COMPLETED_LEGACY);
    return result == 0 ? EXIT_OK : EXIT_FAILED;
}

} // namespace velmoc::legacy
