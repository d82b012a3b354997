/*
 * Gives the SplitRecord base the constants of the MedicalSum family, routes column names to the
 * tables of that family and makes sure a table is open before a row is added.
 */
#include "Tumor.h"

#include "RecordRouting.h"

namespace quarnel {

namespace {

const RecordFamily kTumorFamily = {
    "Tumor", "MedicalSum", "MedRefID", &NAACCRLayout::MedTableCnt,
    1502, "VexData.Tumor.Update", 1503, "VexData.Tumor.CancelUpdate",
    1505, "VexData.Tumor.GetRecordsets", "VexData.Tumor.Recordset",
    "VexObjects.Tumor.FieldsByIndex", "VexObjects.Tumor.FieldByIndex",
    "VexObjects.Tumor.FieldsByName", "VexObjects.Tumor.FieldByName",
    "VexObjects.Tumor.Max", "VexObjects.Tumor.Min",
    false,
};

} // namespace

Tumor::Tumor() : SplitRecord(kTumorFamily) {}

int16_t Tumor::getTable(const std::string& name) const
{
    return routeColumn(name, {"EDITORINIT", "DATEEDITED", "REMARKS", "MEDREFID", "DATECREATED"}, "DATETUMUPDATED",
                       *layout_, &NAACCRLayout::FieldMedTable);
}

void Tumor::prepareAddNew(int16_t t)
{
    // An open recordset is left as it is, so its rows and position survive the add.
    const auto& rs = slot(t);
    if (rs->state() == adStateClosed)
        rs->open();
}

} // namespace quarnel
