/*
 * Reports on the record layout of one installation by following Quarnel.ini to the control
 * database and that database to the layout. The control connection is set before VexDataSets is
 * asked for the layout, since no connection is passed to it here. Printing begins once the layout
 * is loaded, so an earlier failure leaves `out` untouched.
 */
#include "LayoutSummary.h"

#include "Connection.h"
#include "Installation.h"
#include "NAACCRLayout.h"
#include "QuarnelIni.h"
#include "VexConnection.h"
#include "VexDataSets.h"

#include <iomanip>
#include <stdexcept>

namespace quarnel::setup {

void printLayoutSummary(const std::filesystem::path& installDir, std::ostream& out)
{
    const std::filesystem::path iniPath = installDir / kIniFile;
    if (!std::filesystem::exists(iniPath))
        throw std::runtime_error(installDir.string() + " holds no Quarnel installation (no " + kIniFile.string() + ")");
    const auto controlDb = ReadQuarnelIni(iniPath, inikeys::ControlDb.section, inikeys::ControlDb.key);
    // A missing key and an empty value are refused alike, before the value is made into a path.
    if (!controlDb || controlDb->empty())
        throw std::runtime_error(iniPath.string() + " names no control database ([Mdbs] ControlDb)");
    const std::string controlDbPath = resolveIniPath(programFolderFor(iniPath), *controlDb, inikeys::ControlDb.rule);

    VexConnection connections;
    connections.setApplicationName("Quarnel");
    connections.setControl(
        connections.Connect(connectionStringFor(controlDbPath), vexModeReadWrite, 30, 30));
    VexDataSets dataSets;
    const std::shared_ptr<NAACCRLayout> layout = dataSets.GetNAACCRLayout(-1, "ColumnStart");

    out << "Quarnel installation " << installDir.string() << "\n"
        << "NAACCR layout version " << layout->Version() << " (control table " << layout->ControlTable() << ")\n"
        << "Record lengths: A " << layout->RecordLength(vexRecordTypeA) << ", C "
        << layout->RecordLength(vexRecordTypeC) << ", I " << layout->RecordLength(vexRecordTypeI) << "\n"
        << "Fields: " << layout->FieldsCount() << "\n"
        << "Text fields: " << layout->TextFieldsCount() << "\n";
    // Positions count from 1 and the end column is inclusive: start 10 with length 5 prints 10-14.
    // Alignment returns to right after the name, because the next field number relies on it.
    for (int16_t i = 1; i <= layout->TextFieldsCount(); ++i) {
        const int16_t start = layout->FieldStart(i);
        out << "  " << std::setw(5) << layout->FieldNumber(i) << "  " << std::left << std::setw(20)
            << layout->FieldName(i) << std::right << " columns " << start << "-"
            << start + layout->FieldLength(i) - 1 << "\n";
    }
}

} // namespace quarnel::setup
