#pragma once

#include "SplitRecord.h"

namespace quarnel {

// A consolidated tumour (the medical summary of one primary) over the tables
// MedicalSum, MedicalSum_2, ..., keyed by MedRefID. Loaded for a patient, the
// driving table holds all of that patient's tumours in SeqNumCentr order.
class VEXDATA_API Tumor : public SplitRecord {
public:
    Tumor();
    Variant FieldsByNAACCRNum(int16_t) const { return Variant(); }
    void setFieldsByNAACCRNum(int16_t, const Variant&) {}

protected:
    int16_t tableOf(int16_t i) const override { return copyAt(copies_.iMedTableNo, i); }
    int16_t membershipOf(int16_t i) const override { return copyAt(copies_.iMedTable, i); }
    bool layoutMember(int16_t i) const override { return layout_->IsMedicalSummaryField(i) != 0; }
    int16_t getTable(const std::string& name) const override;
    // A table not opened yet is opened on the query it holds, so that a
    // tumour can be added to a record loaded for a patient.
    void prepareAddNew(int16_t t) override;
};

} // namespace quarnel
