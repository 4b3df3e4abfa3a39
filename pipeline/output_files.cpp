#include "pipeline/output_files.h"

namespace velmoc {

bool outputsAreSafe(const std::vector<const std::string*>& outputs, const InputFiles& inputs,
                    Diagnostics& diag) {
    for (const std::string* output : outputs) {
        for (const std::string& input : inputs.names) {
            if (isSameFile(*output, input)) {
                diag.print(TEXT_OUTPUT_IS_INPUT, output->c_str());
                return false;
            }
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            if (isSameFile(*outputs[i], *outputs[j])) {
                diag.print(TEXT_OUTPUTS_SAME_NAME, outputs[j]->c_str());
                return false;
            }
        }
    }
    return true;
}

} // namespace velmoc
