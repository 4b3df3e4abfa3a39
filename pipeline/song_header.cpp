#include "pipeline/song_header.h"

#include "definitions/songinfo.h"

namespace velmoc {

namespace {

constexpr int FIRST_EXPANSION_POINTER = 4; // tracks A to D come before the DPCM track

// `format` is one of the fixed label line formats of this unit.
void writeLabelList(Writer& out, const std::string& label_head, const CompiledTracks& tracks,
                    const char* format) {
    for (int i = 0; i < TRACK_COUNT; ++i) {
        if (tracks[i] != 0) {
            out.format(format, label_head.c_str(), i);
        }
    }
}

const char* initialBankLine(int bank_maximum) {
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

void writeSongTables(Writer& out, const std::string& label_head, const CompiledTracks& tracks,
                     const Banks& banks) {
    // Each table's label, the line of each track's entry, and whether it
    // holds banks (which a driver that does not switch banks has no use for).
    const struct {
        const char* label;
        const char* line;
        bool banks;
    } tables[] = {
        {SOUND_DATA_TABLE, "\tdw\t%s_%02d\n", false},
        {LOOP_POINT_TABLE, "\tdw\t%s_%02d_lp\n", false},
        {SOUND_DATA_BANK, "\tdb\tbank(%s_%02d)\n", true},
        {LOOP_POINT_BANK, "\tdb\tbank(%s_%02d_lp)\n", true},
    };
    for (const auto& table : tables) {
        if (table.banks && banks.no_bank_switching) {
            continue;
        }
        out.put(table.label);
        out.put(":\n");
        writeLabelList(out, label_head, tracks, table.line);
    }
}

void placeTrackBank(Writer& out, int trk, const CompiledTracks& tracks, Banks& banks,
                    Diagnostics& diag) {
    const int bank = banks.bank_sel[trk];
    if (bank == BANK_NONE) {
        return;
    }
    if (tracks[trk] == 0) {
        diag.print(TEXT_IGNORED_SETBANK, VELMOC_TRACKS.letter(trk));
        return;
    }
    // A bank chosen before "#NO-BANKSWITCH" may lie past what the driver
    // then reaches.
    if (!isUsableBank(banks, bank)) {
        diag.reportError(ERR_BANK_OUT_OF_RANGE, nullptr, 0);
        return;
    }
    if ((bank == 2 || bank == 3) && banks.samples_switch_banks) {
        diag.reportError(ERR_DPCM_BANK_CONFLICT, nullptr, 0);
        return;
    }
    banks.curr_bank = bank;
    out.put("\n\n");
    out.format("\t.bank\t%d\n", bank);
    putBankOrigin(banks, out, bank);
}

void checkSampleBanks(const Banks& banks, Diagnostics& diag) {
    // Past bank 127 a sample's bank row would not fit a byte, and the image
    // would outgrow the cartridge.
    if (banks.bank_maximum + banks.dpcm_extra_bank_num > BANK_COUNT - 1) {
        diag.reportError(ERR_BANK_OUT_OF_RANGE, nullptr, 0);
    }
}

void writeDriverConfig(Writer& out, const Song& song, const Banks& banks) {
    out.format("SOUND_GENERATOR\tequ\t$%02x\n", song.chips);
    // Each chip's channels start where the previous chip's end.
    const struct {
        const char* name;
        int tracks;
    } pointers[] = {
        {"PTRDPCM", song.dpcm_track_num}, {"PTRFDS", song.fds_track_num},
        {"PTRVRC7", song.vrc7_track_num}, {"PTRVRC6", song.vrc6_track_num},
        {"PTRN106", song.n106_track_num}, {"PTRFME7", song.fme7_track_num},
        {"PTRMMC5", song.mmc5_track_num},
    };
    int ptr = FIRST_EXPANSION_POINTER;
    for (const auto& pointer : pointers) {
        out.format("%s\t\tequ\t%2d\n", pointer.name, ptr);
        ptr += pointer.tracks;
    }
    out.format("PTR_TRACK_END\t\tequ\t%2d\n", ptr);
    out.format("DPCM_RESTSTOP\t\tequ\t%2d\n", song.dpcm_reststop);
    out.format("DPCM_BANKSWITCH\t\tequ\t%2d\n", banks.samples_switch_banks);
    out.format("DPCM_EXTRA_BANK_START\t\tequ\t%2d\n", banks.bank_maximum + 1);
    out.format("BANK_MAX_IN_4KB\t\tequ\t(%d + %d)*2+1\n", banks.bank_maximum,
               banks.dpcm_extra_bank_num);
    if (banks.no_bank_switching) {
        out.put("EMC\t\tequ\t1\n");
    } else {
        out.put("EMC\t\tequ\t0\n");
        out.put("BANKSWITCH_INIT_MACRO\t.macro\n");
        out.put(initialBankLine(banks.bank_maximum));
        out.put("\t.endm\n");
    }
    writeSongTextMacros(out, song);
    out.put("\n\n");
}

} // namespace velmoc
