#pragma once

#include "FieldValueGrid.h"
#include "NAACCRLayout.h"

#include <cstdint>
#include <memory>
#include <string>

// The program's Collaborative Staging: builds the staging record from an
// abstract, calls the staging library, keeps the outcome, and writes the
// derived fields back into the abstract and the editor's field grid.
//
// Ownership: the program's session object owns the one modCollabStaging; it
// shares the program's record layout and borrows the editor's grid, which
// the editor registers while it exists and withdraws before it goes.
namespace quarnel::staging {

// Bits of gCSCalculation: which staging results the system takes.
enum CSCalculationBits : int16_t {
    csSEERSummaryStage1977 = 1,
    csSEERSummaryStage2000 = 2,
    csAJCCTNM = 4,
};

// The outcome of the last calculation that reached the staging library.
struct StagingResultType {
    std::string DerivedT, DerivedTDescrip, DerivedN, DerivedNDescrip, DerivedM, DerivedMDescrip, DerivedStageGroup;
    std::string DerivedSS1977, DerivedSS2000;
    std::string AJCCTText, AJCCNText, AJCCMText, AJCCStageText;
    std::string AJCCTPrefix, AJCCNPrefix, AJCCMPrefix;
    std::string SS1977Text, SS2000Text;
    std::string CSVersion;
    bool StagingFailed = false;
};

class modCollabStaging {
public:
    static constexpr const char* kYearRefusal =
        "Cannot compute collaborative staging on records with Year of Diagnosis earlier than 2004 or unknown year.";
    static constexpr const char* kInterpretationHeader = "----- Return Code Interpretation -------";

    // `csCalculation` is gCSCalculation as the start-up read it; it never
    // changes while the program runs.
    modCollabStaging(std::shared_ptr<const NAACCRLayout> layout, int16_t csCalculation);

    int16_t gCSCalculation() const { return csCalculation_; }
    const StagingResultType& StagingResult() const { return result_; }
    // The editor's field grid, or null while there is none.
    void setEditorGrid(FieldValueGrid* grid) { grid_ = grid; }

    // True when the record's year of diagnosis (characters 5 to 8 of
    // "DxDate") is "2004" or later, compared as text, and not "9999"; a
    // blank or short year is refused.
    bool StagingYearAccepted(const std::string& record) const;

    // Stages the record (only read) and returns the message for the user,
    // possibly empty; the outcome goes to StagingResult(). A refused year
    // returns kYearRefusal and changes nothing.
    std::string CalculateStaging(const std::string& record);
    // The lines (each ended by CR LF) that explain a failed return code, for
    // the computations switched on in gCSCalculation.
    std::string InterpretReturnCode(int32_t code) const;
    // The 19 NAACCR items that feed the calculation, and the 12 it derives.
    static bool IsInputItem(int16_t itemNo);
    static bool IsDerivedItem(int16_t itemNo);

    // Writes the version fields and the derived fields of the last
    // calculation into the record in place (its length never changes) and,
    // with updateEditor, into the editor's grid; after a failed calculation
    // the derived fields are blanked instead. A refused year writes nothing.
    void WriteDerivedToRecord(std::string& record, bool updateEditor) const;
    // Blanks the twelve derived fields in the record and, with updateEditor,
    // in the grid: " " for the three flags, empty for the nine values.
    void ClearDerivedFields(std::string& record, bool updateEditor) const;

private:
    // Writes a field of the record and shows the value in the grid when
    // asked to and the field is on the current display.
    void writeField(std::string& record, const std::string& fieldName, const std::string& value,
                    bool updateEditor) const;
    void showInGrid(const std::string& fieldName, const std::string& text, bool updateEditor) const;

    std::shared_ptr<const NAACCRLayout> layout_;
    int16_t csCalculation_;
    StagingResultType result_;
    FieldValueGrid* grid_ = nullptr;
};

} // namespace quarnel::staging
