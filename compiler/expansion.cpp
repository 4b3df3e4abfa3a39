#include "compiler/expansion.h"

namespace velmoc {

void translateData(CmdList& out, const CmdList& in) {
    for (const CMD& c : in) {
        out.push_back(c);
        if (c.cmd == CMD_END) {
            return;
        }
    }
}

} // namespace velmoc
