/*
 * Prints the tracks' lengths as fixed-width text in one of two layouts. printResultTable picks the
 * layout: printRows gives a row to each track whose entry in the compiled list is not 0, while
 * printColumns never sees that list and prints blocks chosen by the song's chips. Both read
 * track_count, where index 0 is a track's whole length and index 1 its length from the loop point.
 */
#include "pipeline/result_table.h"

#include <string>

#include "compiler/timing.h"

namespace velmoc {

namespace {

// A cell of a length that is zero stays blank, whatever its frames.
void printRowCell(Writer& out, const TrackLength& len, const char* end) {
    // Both branches fill 15 characters before the bar (1 + 6 + 3 + 5), the width of two heading
    // columns and the bar between them.
    if (len.cnt != 0.0) {
        out.format(" %6d   %5d|%s", roundToInt(len.cnt), len.frm, end);
    } else {
        out.format("               |%s", end);
    }
}

void printRows(Writer& out, const Statistics& stats, const CompiledTracks& tracks) {
    out.put("\n");
    out.put("-------+---------------+---------------+\n"
            "Track  |     Total     |     Loop      |\n"
            " Symbol|(count)|(frame)|(count)|(frame)|\n"
            "-------+-------+-------+-------+-------+\n");
    for (int trk = 0; trk < TRACK_COUNT; ++trk) {
        if (tracks[trk] != 0) {
            printTrackRow(out, stats, trk, VELMOC_TRACKS.letter(trk));
        }
    }
    out.put("-------+-------+-------+-------+-------+\n");
}

constexpr char COLUMN_RULE[] =
    "-----------------------------------------------------------------------------";

// A cell of a length that is zero shows dashes, whatever its frames; counts
// are cut, not rounded.
void printColumnCells(Writer& out, const Statistics& stats, int part, int first, int last) {
    for (int i = first; i <= last; ++i) {
        // An index outside the table prints nothing, not even dashes, so later cells move left.
        if (i < 0 || i >= TRACK_COUNT) {
            continue;
        }
        const TrackLength& len = stats.track_count[i][part];
        if (len.cnt != 0.0) {
            // A cell takes 13 characters (6 + 1 + 5 + 1), as wide as one P to W caption; the
            // dashes below keep that width.
            out.format("%6d/%5d ", truncToInt(len.cnt), len.frm);
        } else {
            out.put("------/----- ");
        }
    }
}

// Captions of the table of columns.
constexpr char CAPTION_A_TO_E[] =
    "              A(cnt/frm)   B(cnt/frm)   C(cnt/frm)   D(cnt/frm)   E(cnt/frm)";
constexpr char CAPTION_F[] = "              F(cnt/frm)";
// These 11 blanks and the 3 that open a caption put the first letter at offset 14, in line with
// the A of the first block.
constexpr char CAPTION_BLANK[] = "           ";
constexpr const char* CAPTIONS_P_TO_W[] = {"   P(cnt/frm)", "   Q(cnt/frm)", "   R(cnt/frm)",
                                           "   S(cnt/frm)", "   T(cnt/frm)", "   U(cnt/frm)",
                                           "   V(cnt/frm)", "   W(cnt/frm)"};
constexpr int COLUMN_ROW_TRACKS = 4; // namco106 captions on the first row of a block

// The range must stay within the eight captions, so from + count may not pass 8; a count of 0
// returns `first` alone.
std::string captionOf(const char* first, int from, int count) {
    std::string caption = first;
    for (int i = from; i < from + count; ++i) {
        caption += CAPTIONS_P_TO_W[i];
    }
    return caption;
}

// The namco106 tracks follow `first` (the F caption, or blanks when the FDS
// is not there), four to a row.
void printChipBlocks(Writer& out, const Statistics& stats, const Song& song, const char* first,
                     int first_track) {
    // With n = 6 the first block is captioned P to S and ends at LEGACY_TRACK_P + 3, and the
    // second holds T and U, tracks LEGACY_TRACK_P + 4 and + 5. The temporary caption strings live
    // until each print call returns, so their c_str() stays valid.
    const int n = song.n106_track_num;
    const int on_first_row = n < COLUMN_ROW_TRACKS ? n : COLUMN_ROW_TRACKS;
    printTrackColumns(out, stats, captionOf(first, 0, on_first_row).c_str(), first_track,
                      LEGACY_TRACK_P + on_first_row - 1);
    if (n > COLUMN_ROW_TRACKS) {
        printTrackColumns(
            out, stats, captionOf(CAPTION_BLANK, COLUMN_ROW_TRACKS, n - COLUMN_ROW_TRACKS).c_str(),
            LEGACY_TRACK_P + COLUMN_ROW_TRACKS, LEGACY_TRACK_P + n - 1);
    }
}

void printColumns(Writer& out, const Statistics& stats, const Song& song) {
    out.put('\n');
    printTrackColumns(out, stats, CAPTION_A_TO_E, 0, 4);
    // The chips are compared as one whole value, not bit by bit: FDS or N106 together with some
    // other chip prints the A to E block alone.
    switch (song.chips) {
    case CHIP_FDS:
        printTrackColumns(out, stats, CAPTION_F, 5, 5);
        break;
    case CHIP_N106:
        printChipBlocks(out, stats, song, CAPTION_BLANK, LEGACY_TRACK_P);
        break;
    case CHIP_FDS | CHIP_N106:
        printChipBlocks(out, stats, song, CAPTION_F, 5);
        break;
    default:
        break;
    }
}

} // namespace

void printResultTable(ResultTable layout, Writer& out, const Statistics& stats, const Song& song,
                      const CompiledTracks& tracks) {
    switch (layout) {
    case ResultTable::ROW_PER_TRACK:
        return printRows(out, stats, tracks);
    case ResultTable::COLUMNS_BY_CHIP:
        return printColumns(out, stats, song);
    }
}

void printTrackRow(Writer& out, const Statistics& stats, int track, char letter) {
    if (track < 0 || track >= TRACK_COUNT) {
        return;
    }
    out.format("   %c   |", letter);
    printRowCell(out, stats.track_count[track][0], "");
    printRowCell(out, stats.track_count[track][1], "\n");
}

// `last` is included, and a `last` below `first` leaves both lines without cells.
void printTrackColumns(Writer& out, const Statistics& stats, const char* caption, int first,
                       int last) {
    out.format("%s\n%s\n", caption, COLUMN_RULE);
    out.put("Total Count :");
    printColumnCells(out, stats, 0, first, last);
    out.put("\n Loop Count :");
    printColumnCells(out, stats, 1, first, last);
    out.format("\n%s\n\n", COLUMN_RULE);
}

} // namespace velmoc
