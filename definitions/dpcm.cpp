#include "definitions/dpcm.h"

namespace velmoc {

DPCMTBL dpcm_tbl[DPCM_MAX];
DPCMTBL xpcm_tbl[DPCM_MAX];
std::vector<unsigned char> dpcm_data;
int dpcm_size = 0;

void clearDPCM(DPCMTBL* tbl) {
    for (int i = 0; i < DPCM_MAX; i++) {
        tbl[i] = DPCMTBL{};
    }
}

void getDPCM(LINE*) {}

int getMaxDPCM(const DPCMTBL* tbl) {
    int ret = 0;
    for (int i = 0; i < DPCM_MAX; i++) {
        if (tbl[i].flag != 0) {
            ret = i + 1;
        }
    }
    return ret;
}

void sortDPCM(DPCMTBL*) {}

int checkDPCMSize(DPCMTBL*) {
    return 0;
}

void readDPCM(const DPCMTBL*) {
    dpcm_data.assign(static_cast<size_t>(dpcm_size), DPCM_FILL);
}

void writeDPCM(std::FILE*, const DPCMTBL*, const char*, int) {}

void writeDPCMSample(std::FILE*) {}

void writeXPCM(std::FILE* fp, const DPCMTBL*, const char* str, int) {
    std::fprintf(fp, "%s:\n", str);
    std::fprintf(fp, "\n\n");
}

} // namespace velmoc
