#pragma once

#include "SplitRecord.h"

namespace quarnel {

// A consolidated patient over the tables Patients, Patients_2, ..., keyed
// by PatientID.
class VEXDATA_API Patient : public SplitRecord {
public:
    Patient();
    // Does nothing; a read gives Empty.
    Variant FieldsByNAACCRNum(int16_t) const { return Variant(); }
    void setFieldsByNAACCRNum(int16_t, const Variant&) {}

protected:
    int16_t tableOf(int16_t i) const override { return copyAt(copies_.iPatTableNo, i); }
    int16_t membershipOf(int16_t i) const override { return copyAt(copies_.iPatTable, i); }
    bool layoutMember(int16_t i) const override { return layout_->IsPatientField(i) != 0; }
    int16_t getTable(const std::string& name) const override;
};

} // namespace quarnel
