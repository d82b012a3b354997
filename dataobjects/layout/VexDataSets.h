#pragma once

#include "LayoutApi.h"
#include "NAACCRLayout.h"

#include "Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {

class Abstract;
class Display;
class Patient;
class Recordset;
class Tumor;

// The data-set class: makes and keeps the record layout, and hands out the
// case records of the registry database (the Registry connection of the
// thread's ConnectionRegistry) over their split tables.
//
// Ownership: the current layout is shared with every caller that asked for
// it and with the records made here; records made in the blank and
// whole-table modes share their recordsets with the thread's arrays
// (RecordsetArrays.h).
class VEXDATA_API VexDataSets {
public:
    // Case records (the ids -1 mean not given). The condition text is the
    // caller's own query, placed after WHERE; the working condition is
    // written back into it. Failures: 0x8004044C, 0x8004044D, 0x8004044F.
    std::shared_ptr<Abstract> GetAbstract(int32_t lAbsRefID = -1, int32_t lPatientID = -1, int32_t lMedRefID = -1,
                                          std::string* strWhere = nullptr);
    std::shared_ptr<Patient> GetPatient(int32_t lPatientID = -1, std::string* strWhere = nullptr);
    std::shared_ptr<Tumor> GetTumor(int32_t lMedRefID = -1, int32_t lPatientID = -1, std::string* strWhere = nullptr);

    // NAACCR records built from the records' current rows (type A).
    std::string CreateFacilityNAACCRBuffer(Abstract& vexAbstract);
    std::string CreateConsolidatedNAACCRBuffer(Patient& vexPatient, Tumor& vexTumor);
    // Inserts the record into Abstracts, Abstracts_2 and Abstracts_3, in one
    // transaction. Always returns a null reference.
    std::shared_ptr<Abstract> AddAbstract(const std::string& strNAACCRRec, bool blnUseDefaultProject,
                                          const std::vector<int16_t>& importprojects, int32_t AbsRefID = -1);
    std::shared_ptr<Patient> AddPatient(Abstract&) { return nullptr; }
    std::shared_ptr<Tumor> AddTumor(Abstract&) { return nullptr; }
    int32_t BaseID(const std::string& strTable);
    void SetNAACCRLayout(std::shared_ptr<NAACCRLayout> objNAACCRLayout) { layout_ = std::move(objNAACCRLayout); }
    // Writes the non-blank fields of the record into the stored abstract, in
    // one transaction.
    void UpdateAbstract(int32_t lAbsRefID, const std::string& strBuffer);

    // The thread's shared table recordsets of the three families.
    void OpenGlobalRecordsets();
    void CloseGlobalRecordsets();
    std::shared_ptr<Display> LoadDisplay(int16_t iDisplayID);
    int16_t SaveDisplay(Display&) { return 0; }
    // Copies the field values of the first record of a RecordsetXML text into
    // the current layout and returns it. The parser reads no DTD and expands
    // no entity but the predefined ones.
    std::shared_ptr<NAACCRLayout> GetAbstractXML(const std::string& strXML);
    // Runs the client's query on the registry connection.
    std::shared_ptr<Recordset> GetRecordset(const std::string& strSQL, const Variant& iCursorType = Variant(int32_t{0}),
                                            const Variant& iLockType = Variant(int32_t{1}));
    // The folder of the library's own file.
    std::string AppPath() const;
    int16_t CursorLocation() const { return cursorLocation_; }
    void setCursorLocation(int16_t v) { cursorLocation_ = v; }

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
    NAACCRLayout& currentLayout();
    int16_t cursorLocation_ = 3;

    std::shared_ptr<NAACCRLayout> layout_;
    std::string editsFolder_;
};

} // namespace quarnel
