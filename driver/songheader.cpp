/*
 * Decides which tracks take part and writes the assembler text through which the driver finds
 * their data. setActiveTracks fills trk_flag from the chips' track counts; the song tables and the
 * bank placement read that array, so it has to run first. The driver configuration takes
 * bank_maximum and the sample bank settings as they stand at the call, so they must be final by
 * then.
 */
#include "driver/songheader.h"

#include "compiler/emitter.h"
#include "definitions/songinfo.h"
#include "source/classifier.h"
#include "source/diagnostics.h"

namespace velmoc {

namespace {

// First track of each sound source in the track list.
enum FirstTrack {
    FIRST_VRC7 = 6,
    FIRST_VRC6 = 12,
    FIRST_FDS = 15,
    FIRST_N106 = 15,
    FIRST_FME7 = 23,
    FIRST_MMC5 = 26,
};
constexpr int BUILTIN_TRACKS = 6;          // A to F are always compiled
constexpr int FIRST_EXPANSION_POINTER = 4; // tracks A to D come before the DPCM track

// A count of 0 marks nothing, and a run that would pass the end of the list is cut at TRACK_MAX.
// Three tracks from FIRST_VRC6 mark 12, 13 and 14.
void activateRun(int trk_flag[TRACK_MAX], int first, int count) {
    for (int i = first; i < first + count && i < TRACK_MAX; ++i) {
        trk_flag[i] = 1;
    }
}

void writeLabelList(std::FILE* fp, const int trk_flag[TRACK_MAX], const char* format) {
    for (int i = 0; i < TRACK_MAX; ++i) {
        if (trk_flag[i] != 0) {
            std::fprintf(fp, format, SONG_DATA_LABEL, i);
        }
    }
}

// The line fills eight 4 KB slots, two for each 8 KB bank: bank_maximum 1 gives pages 0 to 3 and
// leaves the other slots at 0. From 3 on, all eight are taken.
const char* initialBankLine() {
    switch (bank_maximum) {
    case 0:
        return "\tdb\t0,1,0,0,0,0,0,0\n";
    case 1:
        return "\tdb\t0,1,2,3,0,0,0,0\n";
    case 2:
        return "\tdb\t0,1,2,3,4,5,0,0\n";
    default:
        return "\tdb\t0,1,2,3,4,5,6,7\n";
    }
}

} // namespace

void setActiveTracks(int trk_flag[TRACK_MAX]) {
    for (int i = 0; i < TRACK_MAX; ++i) {
        trk_flag[i] = 0;
    }
    activateRun(trk_flag, 0, BUILTIN_TRACKS);
    if (fds_track_num != 0) {
        trk_flag[FIRST_FDS] = 1;
    }
    activateRun(trk_flag, FIRST_VRC7, vrc7_track_num);
    activateRun(trk_flag, FIRST_VRC6, vrc6_track_num);
    activateRun(trk_flag, FIRST_N106, n106_track_num);
    activateRun(trk_flag, FIRST_FME7, fme7_track_num);
    activateRun(trk_flag, FIRST_MMC5, mmc5_track_num);
}

// The lists skip the same inactive tracks, so a position means the same track in each of them. If
// track 15 is the only one active beyond A to F, it is the seventh entry.
void writeSongTables(std::FILE* fp, const int trk_flag[TRACK_MAX]) {
    std::fprintf(fp, "sound_data_table:\n");
    writeLabelList(fp, trk_flag, "\tdw\t%s_%02d\n");
    std::fprintf(fp, "loop_point_table:\n");
    writeLabelList(fp, trk_flag, "\tdw\t%s_%02d_lp\n");
    if (dont_bankswitch == 0) {
        std::fprintf(fp, "sound_data_bank:\n");
        writeLabelList(fp, trk_flag, "\tdb\tbank(%s_%02d)\n");
        std::fprintf(fp, "loop_point_bank:\n");
        writeLabelList(fp, trk_flag, "\tdb\tbank(%s_%02d_lp)\n");
    }
}

void placeTrackBank(std::FILE* fp, int trk, const int trk_flag[TRACK_MAX]) {
    const int bank = bank_sel[trk];
    if (bank == BANK_NONE) {
        return;
    }
    if (trk_flag[trk] == 0) {
        std::printf(consoleText(TEXT_IGNORED_SETBANK), str_track[trk]);
        return;
    }
    // Song data may not enter banks 2 and 3 while samples are bank-switched. Like the other early
    // returns, this one leaves curr_bank as it was.
    if ((bank == 2 || bank == 3) && dpcm_bankswitch != 0) {
        dispError(ERR_DPCM_BANK_CONFLICT, nullptr, 0);
        return;
    }
    curr_bank = bank;
    std::fprintf(fp, "\n\n");
    std::fprintf(fp, "\t.bank\t%d\n", bank);
    putBankOrigin(fp, bank);
}

void writeDriverConfig(std::FILE* fp) {
    std::fprintf(fp, "SOUND_GENERATOR\tequ\t$%02x\n", sndgen_flag);
    // Each chip's channels start where the previous chip's end.
    const struct {
        const char* name;
        int tracks;
    } pointers[] = {
        {"PTRDPCM", dpcm_track_num}, {"PTRFDS", fds_track_num},   {"PTRVRC7", vrc7_track_num},
        {"PTRVRC6", vrc6_track_num}, {"PTRN106", n106_track_num}, {"PTRFME7", fme7_track_num},
        {"PTRMMC5", mmc5_track_num},
    };
    // With one DPCM and one FDS track, PTRDPCM is 4, PTRFDS 5 and PTRVRC7 6. A chip without tracks
    // gets the same number as the next one.
    int ptr = FIRST_EXPANSION_POINTER;
    for (const auto& pointer : pointers) {
        std::fprintf(fp, "%s\t\tequ\t%2d\n", pointer.name, ptr);
        ptr += pointer.tracks;
    }
    std::fprintf(fp, "PTR_TRACK_END\t\tequ\t%2d\n", ptr);
    std::fprintf(fp, "DPCM_RESTSTOP\t\tequ\t%2d\n", dpcm_reststop);
    std::fprintf(fp, "DPCM_BANKSWITCH\t\tequ\t%2d\n", dpcm_bankswitch);
    std::fprintf(fp, "DPCM_EXTRA_BANK_START\t\tequ\t%2d\n", bank_maximum + 1);
    // Bank n covers the 4 KB pages 2n and 2n+1, hence the final + 1: a maximum of 3 with 2 extra
    // banks gives page 11.
    std::fprintf(fp, "BANK_MAX_IN_4KB\t\tequ\t(%d + %d)*2+1\n", bank_maximum, dpcm_extra_bank_num);
    if (dont_bankswitch != 0) {
        std::fprintf(fp, "EMC\t\tequ\t1\n");
    } else {
        std::fprintf(fp, "EMC\t\tequ\t0\n");
        std::fprintf(fp, "BANKSWITCH_INIT_MACRO\t.macro\n");
        std::fprintf(fp, "%s", initialBankLine());
        std::fprintf(fp, "\t.endm\n");
    }
    writeSongInfoMacro(fp);
    std::fprintf(fp, "\n\n");
}

} // namespace velmoc
