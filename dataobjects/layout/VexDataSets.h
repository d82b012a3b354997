#pragma once

#include "LayoutApi.h"
#include "NAACCRLayout.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarnel {

// The data-set class: makes and keeps the record layout.
class VEXDATA_API VexDataSets {
public:
    // Loads the layout of version iVersion (-1: the newest) from the control
    // database, reading the fields in the order of the control-table column
    // strOrderBy, into the data set's own layout object, and returns it. Every
    // call loads into and returns the same object.
    std::shared_ptr<NAACCRLayout> GetNAACCRLayout(int16_t iVersion = -1, const std::string& strOrderBy = "ColumnStart");

    // The folder in which the edits metafile named by the control database is
    // found. Default: the "Edits" folder of the installation that holds the
    // control database (the parent of its "Mdbs" folder).
    void setEditsFolder(const std::string& folder) { editsFolder_ = folder; }
    const std::string& editsFolder() const { return editsFolder_; }

private:
    std::string metaFileFolder() const;

    std::shared_ptr<NAACCRLayout> layout_;
    std::string editsFolder_;
};

} // namespace quarnel
