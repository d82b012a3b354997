/*
 * Supplies the patient tables' names, error numbers and column routing to SplitRecord, which does
 * the reading, moving and saving.
 */
#include "Patient.h"

#include "RecordRouting.h"

namespace quarnel {

namespace {

const RecordFamily kPatientFamily = {
    "Patient", "Patients", "PatientID", &NAACCRLayout::PatTableCnt,
    1402, "VexObjects.Patient.Update", 1403, "VexObjects.Patient.CancelUpdate",
    1405, "VexData.Patient.GetRecordsets", "VexData.Patient.Recordset",
    "VexObjects.Patient.FieldByIndex", "VexObjects.Patient.FieldByIndex",
    "VexObjects.Patient.FieldByName", "VexObjects.Patient.FieldByName",
    "VexObjects.Patient.Max", "VexObjects.Patient.Min",
    false,
};

} // namespace

Patient::Patient() : SplitRecord(kPatientFamily) {}

// Asked about names the layout has no index for: DATEEDITED gives table 1, DATEPTUPDATED table 2,
// an unknown name 0.
int16_t Patient::getTable(const std::string& name) const
{
    return routeColumn(name, {"DATECREATED", "DATEEDITED", "NAMEX", "REMARKS", "SOUNDEX"}, "DATEPTUPDATED", *layout_,
                       &NAACCRLayout::FieldPatTable);
}

} // namespace quarnel
