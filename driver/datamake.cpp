/*
 * Compiles the score named by fname[0] into the song data file fname[1] and the driver
 * configuration inc_name, then prints each active track's counts. data_make runs the stages in a
 * fixed order: lines are read and classified, definitions are processed, and only then are tracks
 * written. The stages share line_ptr, the bank globals and error_flag, and the result is 0 on
 * success or -1 on failure.
 */
#include "driver/datamake.h"

#include <cstdio>

#include "compiler/generator.h"
#include "compiler/statistics.h"
#include "definitions/songinfo.h"
#include "driver/definition_phase.h"
#include "driver/songheader.h"

namespace velmoc {

std::string fname[2];
std::string ef_name = "effect.h";
std::string inc_name = "define.inc";
int include_flag = 0;
int debug_flag = 0;
LINE* line_ptr = nullptr;

namespace {

std::FILE* createOutput(const std::string& name) {
    std::FILE* fp = std::fopen(name.c_str(), "wt");
    if (fp == nullptr) {
        std::printf(consoleText(TEXT_DONT_CREATE_FILE), name.c_str());
    }
    return fp;
}

bool writeSongData(int trk_flag[TRACK_MAX]) {
    std::FILE* fp = createOutput(fname[1]);
    if (fp == nullptr) {
        return false;
    }
    writeSongInfo(fp, line_ptr);
    // The flags arrive all zero, so this must run before the tables and the loop below use them.
    setActiveTracks(trk_flag);
    writeSongTables(fp, trk_flag);
    curr_bank = 0;
    for (int trk = 0; trk < TRACK_MAX; ++trk) {
        // Called for inactive tracks too, with curr_bank starting from 0.
        placeTrackBank(fp, trk, trk_flag);
        if (trk_flag[trk] != 0) {
            // The expanded list lives for one track only.
            CmdList cmd_buf;
            developeData(fp, trk, cmd_buf, line_ptr);
        }
    }
    std::fclose(fp);
    return true;
}

bool writeDriverConfigFile() {
    std::FILE* fp = createOutput(inc_name);
    if (fp == nullptr) {
        return false;
    }
    writeDriverConfig(fp);
    std::fclose(fp);
    return true;
}

void printStatistics(const int trk_flag[TRACK_MAX]) {
    std::printf("\n");
    std::printf("-------+---------------+---------------+\n"
                "Track  |     Total     |     Loop      |\n"
                " Symbol|(count)|(frame)|(count)|(frame)|\n"
                "-------+-------+-------+-------+-------+\n");
    for (int trk = 0; trk < TRACK_MAX; ++trk) {
        if (trk_flag[trk] != 0) {
            display_counts_sub(trk, str_track[trk]);
        }
    }
    std::printf("-------+-------+-------+-------+-------+\n");
}

} // namespace

int data_make() {
    // Bank choices are global, so they are reset before the score is read.
    for (int& bank : bank_sel) {
        bank = BANK_NONE;
    }
    line_ptr = readMmlFile(fname[0].c_str());
    if (line_ptr == nullptr) {
        return -1;
    }
    getLineStatus(line_ptr, 0);
    if (definitionPhase(line_ptr) != 0) {
        return -1;
    }
    int trk_flag[TRACK_MAX] = {};
    if (!writeSongData(trk_flag) || !writeDriverConfigFile()) {
        return -1;
    }
    // Errors can also be flagged while tracks are being written, so the test comes after the
    // output and removes files that already exist.
    if (error_flag != 0) {
        std::remove(fname[1].c_str());
        std::remove(ef_name.c_str());
        return -1;
    }
    printStatistics(trk_flag);
    return 0;
}

} // namespace velmoc
