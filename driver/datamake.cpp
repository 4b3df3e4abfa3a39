#include "driver/datamake.h"

#include "driver/definition_phase.h"

namespace velmoc {

std::string fname[2];
std::string ef_name = "effect.h";
std::string inc_name = "define.inc";
int include_flag = 0;
int debug_flag = 0;
LINE* line_ptr = nullptr;

int data_make() {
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
    return error_flag != 0 ? -1 : 0;
}

} // namespace velmoc
