#pragma once

#include "AbstractPrint.h"

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

class PromptCache;

// The printed abstract's code labels from what the editor already holds: the
// pick lists of table-prompted fields from the prompting cache (read without
// disturbing the value panel's current list; the cache pads its labels to a
// fixed width, the print takes them without the trailing blanks), and the primary site,
// histology, county and birth or death place labels from the code-values
// database. Without a code-values connection those fields print unlabelled.
class PrintCodeLabels : public PrintLabels {
public:
    PrintCodeLabels(const PromptCache& cache, Connection* codeValues) : cache_(cache), codeValues_(codeValues) {}

    std::vector<LabelledCode> pickList(int32_t itemNo) override;
    std::string fieldLabel(const std::string& fieldName, const std::string& value,
                           const std::string& second) override;

private:
    const PromptCache& cache_;
    Connection* codeValues_;
};

} // namespace quarnel::editor
