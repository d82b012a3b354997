/*
 * Builds demo records by overlaying small sets of field changes on one clean abstract, and keeps
 * with each record the edits it is expected to fail or warn on. eachDemoRecord is the one
 * generator: it prepares the cases, then makes each record in a reused object and hands it to a
 * callback. demoRecords collects those records in memory, while writeDemoFiles streams them to
 * disk. Field positions come from the version 10 description through setField, and expected names
 * are checked against demoEditNames before the first record is made, so a misspelt field or edit
 * name stops the run with an exception.
 */
#include "DemoRecords.h"

#include "AtomicWrite.h"
#include "FieldDescription.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace quarnel::demo {
namespace {

constexpr int kRecordLength = 6694;  // record type A

using Changes = std::vector<std::pair<const char*, std::string>>;

// A field of the clean abstract; dates are MMDDCCYY as the record stores them.
const Changes& cleanAbstract()
{
    static const Changes fields = {
        {"RecordType", "A"},          {"RegistryType", "1"},        {"NAACCRRecVer", "A"},
        {"RegistryID", "0000004711"}, {"TumorRecNum", "01"},        {"PatientIDNum", "00010001"},
        {"AddrDxCity", "FERNDALE"},   {"DxState", "CA"},            {"AddrDxPostal", "95536"},
        {"DxCounty", "023"},          {"MaritalStatus", "2"},       {"Race1", "01"},
        {"Race2", "88"},              {"SpanHispOrigin", "0"},      {"Sex", "2"},
        {"AgeDx", "056"},             {"BirthDate", "06011944"},    {"SeqNumCentr", "00"},
        {"DxDate", "03152001"},       {"PSite", "C504"},            {"Lateral", "1"},
        {"HistTypeICDO3", "8500"},    {"BehaviorICDO3", "3"},       {"Grade", "2"},
        {"DxConfirmation", "1"},      {"TypeRepSrc", "1"},          {"DateFirstContact", "03202001"},
        {"ClassOfCase", "1"},         {"DateLastContact", "06302003"}, {"VitalStatus", "1"},
        {"CauseOfDeath", "0000"},     {"LastName", "LINDQVIST"},    {"FirstName", "MARTA"},
        {"AddrDxNoStreet", "12 ORCHARD LANE"},
    };
    return fields;
}

// One variation of the clean abstract. The changes are applied in the order listed, so a later one
// for the same field wins. The expected names may be written in any order, as inSetOrder sorts
// them before use, but each must be spelt exactly as in demoEditNames. Two empty lists mean that
// the record passes without a warning.
struct Case {
    const char* label;
    Changes changes;
    std::vector<std::string> failing;
    std::vector<std::string> warning;
};

// Today plus one year, on the first of the month (so that 29 February never
// lands on a common year), as MMDDCCYY.
std::string aYearFromNow(int32_t today)
{
    char text[32];
    // 20240229 gives month 02 and year 2025, hence 02012025. The result lies after today even late
    // in a month, as the year has moved on while the month stays: 20241231 gives 12012025.
    std::snprintf(text, sizeof text, "%02d01%04d", today / 100 % 100, today / 10000 + 1);
    return text;
}

// Only the case diagnosed a year from now depends on today; the others are fixed. When changing a
// case, follow its effect through the edits that compare fields: moving the diagnosis date alone
// also upsets the age and the date of last contact, so that case lists three failures. Age 105
// comes with birth date 06011895 for the same reason, since on 15 March 2001 that person has not
// yet turned 106 and the age edit stays quiet.
std::vector<Case> cases(int32_t today)
{
    const std::string later = aYearFromNow(today);
    // setField pads a value to the width of its field, so this one overwrites the whole field with
    // spaces.
    const std::string blank;
    return {
        {"clean abstract", {}, {}, {}},
        {"clean: unknown month and day of birth", {{"BirthDate", "99991944"}}, {}, {}},
        {"clean: benign meningioma of the cerebral meninges",
         {{"PSite", "C700"}, {"HistTypeICDO3", "9530"}, {"BehaviorICDO3", "0"}, {"Lateral", "0"}, {"Grade", "9"}},
         {},
         {}},
        {"clean: died of the cancer", {{"VitalStatus", "0"}, {"CauseOfDeath", "C504"}}, {}, {}},
        {"clean: nine-digit postal code", {{"AddrDxPostal", "955361234"}}, {}, {}},
        {"warning only: aged 105", {{"AgeDx", "105"}, {"BirthDate", "06011895"}}, {}, {"Age over 100"}},
        {"record type X", {{"RecordType", "X"}}, {"Record Type"}, {}},
        {"registry id of five digits", {{"RegistryID", "12345"}}, {"Registry ID"}, {}},
        {"patient id with letters", {{"PatientIDNum", "AB012345"}}, {"Patient ID Number"}, {}},
        {"tumor record number 00", {{"TumorRecNum", "00"}}, {"Tumor Record Number"}, {}},
        {"sex blank", {{"Sex", blank}}, {"Sex"}, {}},
        {"sex 7", {{"Sex", "7"}}, {"Sex"}, {}},
        {"race 55", {{"Race1", "55"}}, {"Race 1"}, {}},
        {"hispanic origin 8", {{"SpanHispOrigin", "8"}}, {"Spanish/Hispanic Origin"}, {}},
        {"marital status 0", {{"MaritalStatus", "0"}}, {"Marital Status"}, {}},
        {"birth month 13", {{"BirthDate", "13011950"}}, {"Birth Date"}, {}},
        {"born after diagnosis", {{"BirthDate", "06012005"}},
         {"Birth Date, Date of Diagnosis", "Age, Birth Date, Date of Diagnosis"}, {}},
        {"age 070 against the dates", {{"AgeDx", "070"}}, {"Age, Birth Date, Date of Diagnosis"}, {}},
        {"age 1a5", {{"AgeDx", "1a5"}}, {"Age at Diagnosis"}, {}},
        {"diagnosis date blank", {{"DxDate", blank}}, {"Date of Diagnosis"}, {}},
        {"diagnosed a year from now", {{"DxDate", later}},
         {"Date of Diagnosis in the future", "Age, Birth Date, Date of Diagnosis",
          "Date of Diagnosis, Date of Last Contact"},
         {}},
        {"last contact before diagnosis", {{"DateLastContact", "01012000"}}, {"Date of Diagnosis, Date of Last Contact"}, {}},
        {"last contact on 30 February", {{"DateLastContact", "02302003"}}, {"Date of Last Contact"}, {}},
        {"first contact blank", {{"DateFirstContact", blank}}, {"Date of 1st Contact"}, {}},
        {"first contact on 31 April", {{"DateFirstContact", "04312001"}}, {"Date of 1st Contact"}, {}},
        {"site C999", {{"PSite", "C999"}}, {"Primary Site"}, {}},
        {"prostate in a woman", {{"PSite", "C619"}, {"HistTypeICDO3", "8140"}, {"Lateral", "0"}},
         {"Sex, Primary Site"}, {}},
        {"ovary in a man", {{"PSite", "C569"}, {"HistTypeICDO3", "8480"}, {"Sex", "1"}, {"Lateral", "2"}},
         {"Sex, Primary Site"}, {}},
        {"breast without laterality", {{"Lateral", "0"}}, {"Laterality, Primary Site"}, {}},
        {"colon with laterality", {{"PSite", "C189"}, {"HistTypeICDO3", "8140"}}, {"Laterality, Primary Site"}, {}},
        {"laterality 7", {{"Lateral", "7"}}, {"Laterality"}, {}},
        {"histology 8888", {{"HistTypeICDO3", "8888"}}, {"Histologic Type ICD-O-3"}, {}},
        {"in situ lymphoma",
         {{"PSite", "C779"}, {"Lateral", "0"}, {"HistTypeICDO3", "9680"}, {"Grade", "6"}, {"BehaviorICDO3", "2"}},
         {"Behavior, Histology"}, {}},
        {"lymphoma with grade 2", {{"PSite", "C779"}, {"Lateral", "0"}, {"HistTypeICDO3", "9680"}},
         {"Grade, Histology"}, {}},
        {"carcinoma with grade 6", {{"Grade", "6"}}, {"Grade, Histology"}, {}},
        {"unknown primary in situ", {{"PSite", "C809"}, {"Lateral", "0"}, {"BehaviorICDO3", "2"}},
         {"Primary Site, Behavior"}, {}},
        {"borderline tumor of the breast", {{"BehaviorICDO3", "1"}}, {"Behavior, Primary Site"}, {}},
        {"behavior 4", {{"BehaviorICDO3", "4"}}, {"Behavior Code ICD-O-3"}, {}},
        {"grade 0", {{"Grade", "0"}}, {"Grade"}, {}},
        {"diagnostic confirmation 3", {{"DxConfirmation", "3"}}, {"Diagnostic Confirmation"}, {}},
        {"reporting source 8", {{"TypeRepSrc", "8"}}, {"Type of Reporting Source"}, {}},
        {"sequence number 45", {{"SeqNumCentr", "45"}}, {"Sequence Number--Central"}, {}},
        {"class of case blank", {{"ClassOfCase", blank}}, {"Class of Case"}, {}},
        {"vital status 2", {{"VitalStatus", "2"}}, {"Vital Status"}, {}},
        {"dead without a cause", {{"VitalStatus", "0"}}, {"Vital Status, Cause of Death"}, {}},
        {"alive with a cause of death", {{"CauseOfDeath", "C504"}}, {"Vital Status, Cause of Death"}, {}},
        {"state QQ", {{"DxState", "QQ"}}, {"Addr at DX--State"}, {}},
        {"state blank", {{"DxState", blank}}, {"Addr at DX--State"}, {}},
        {"postal code of four digits", {{"AddrDxPostal", "9553"}}, {"Addr at DX--Postal Code"}, {}},
        {"three bad codes", {{"Sex", "7"}, {"Race1", "55"}, {"Grade", "0"}}, {"Sex", "Race 1", "Grade"}, {}},
        {"nothing filled in but the names",
         {{"RecordType", blank},       {"RegistryType", blank},     {"NAACCRRecVer", blank},  {"RegistryID", blank},
          {"TumorRecNum", blank},      {"PatientIDNum", blank},     {"AddrDxCity", blank},    {"DxState", blank},
          {"AddrDxPostal", blank},     {"DxCounty", blank},         {"MaritalStatus", blank}, {"Race1", blank},
          {"Race2", blank},            {"SpanHispOrigin", blank},   {"Sex", blank},           {"AgeDx", blank},
          {"BirthDate", blank},        {"SeqNumCentr", blank},      {"DxDate", blank},        {"PSite", blank},
          {"Lateral", blank},          {"HistTypeICDO3", blank},    {"BehaviorICDO3", blank}, {"Grade", blank},
          {"DxConfirmation", blank},   {"TypeRepSrc", blank},       {"DateFirstContact", blank},
          {"ClassOfCase", blank},      {"DateLastContact", blank},  {"VitalStatus", blank},   {"CauseOfDeath", blank}},
         {"Record Type", "Registry ID", "Patient ID Number", "Tumor Record Number", "Sex", "Race 1",
          "Spanish/Hispanic Origin", "Marital Status", "Birth Date", "Date of Diagnosis", "Date of Last Contact",
          "Date of 1st Contact", "Age at Diagnosis", "Primary Site", "Histologic Type ICD-O-3", "Behavior Code ICD-O-3",
          "Grade", "Laterality", "Diagnostic Confirmation", "Type of Reporting Source", "Sequence Number--Central",
          "Class of Case", "Vital Status", "Addr at DX--State", "Addr at DX--Postal Code"},
         {}},
    };
}

// The date is taken in UTC, so near midnight it can differ from the local calendar day. tm_year
// counts from 1900 and tm_mon from 0: 101, 5 and 30 become 20010630.
int32_t systemToday()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    return (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
}

// Overwrites one field in place, left-justified and padded with spaces. Names and values come from
// the tables above and from the generator, not from user input, so a mismatch is reported as a
// logic_error.
void setField(std::string& record, const std::string& name, const std::string& value)
{
    const setup::FieldSpec* f = setup::FieldDescription::version10().find(name);
    if (f == nullptr)
        throw std::logic_error("demo records: no field " + name + " in the version 10 description");
    // Has to come before the resize, which would otherwise cut a long value without a word.
    if (static_cast<int>(value.size()) > f->length)
        throw std::logic_error("demo records: \"" + value + "\" does not fit " + name);
    std::string cell = value;
    // Padding to the full width clears what stood there before: postal code 9553 written over
    // 95536 must not leave the 6 behind.
    cell.resize(static_cast<std::size_t>(f->length), ' ');
    // start counts columns from 1 and the string from 0. The piece put in is as long as the piece
    // taken out, so the fields after it keep their columns.
    record.replace(static_cast<std::size_t>(f->start - 1), cell.size(), cell);
}

// Orders edit names as the set runs them.
void inSetOrder(std::vector<std::string>& names)
{
    const auto& order = demoEditNames();
    // Checked before sorting, because unknown names would all compare as standing at the end of
    // the order and slip through unnoticed.
    for (const auto& n : names)
        if (std::find(order.begin(), order.end(), n) == order.end())
            throw std::logic_error("demo records: no demo edit named " + n);
    // Compares positions in the demo set, not the alphabet: Race 1 and Sex come out as Sex, Race
    // 1, because Sex stands fifth in the set and Race 1 sixth.
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
    });
}

// The separator is a semicolon because edit names contain commas themselves, as in \"Sex, Primary
// Site\". An empty list gives empty text.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& n : names)
        text += (text.empty() ? "" : "; ") + n;
    return text;
}

} // namespace

// The position of a name in this list is its rank in inSetOrder, so moving an entry changes the
// order of the expected failures in every record that lists it. The list is built on the first
// call, and the reference stays valid for the rest of the program.
const std::vector<std::string>& demoEditNames()
{
    static const std::vector<std::string> names = {
        "Record Type",
        "Registry ID",
        "Patient ID Number",
        "Tumor Record Number",
        "Sex",
        "Race 1",
        "Spanish/Hispanic Origin",
        "Marital Status",
        "Birth Date",
        "Date of Diagnosis",
        "Date of Last Contact",
        "Date of 1st Contact",
        "Date of Diagnosis in the future",
        "Birth Date, Date of Diagnosis",
        "Age at Diagnosis",
        "Age, Birth Date, Date of Diagnosis",
        "Age over 100",
        "Primary Site",
        "Histologic Type ICD-O-3",
        "Behavior Code ICD-O-3",
        "Grade",
        "Laterality",
        "Diagnostic Confirmation",
        "Type of Reporting Source",
        "Sequence Number--Central",
        "Class of Case",
        "Vital Status",
        "Addr at DX--State",
        "Addr at DX--Postal Code",
        "Sex, Primary Site",
        "Laterality, Primary Site",
        "Behavior, Histology",
        "Primary Site, Behavior",
        "Behavior, Primary Site",
        "Grade, Histology",
        "Date of Diagnosis, Date of Last Contact",
        "Vital Status, Cause of Death",
    };
    return names;
}

// Work that is the same for all records, such as the clean text and the ordering of names, is done
// once up front. The loop then only copies the clean text and applies the changes, so the cost of
// a record does not grow with the count.
void eachDemoRecord(const DemoOptions& options, const std::function<void(std::size_t, const DemoRecord&)>& take)
{
    const int32_t today = options.today != 0 ? options.today : systemToday();
    std::vector<Case> mix = cases(today);
    if (options.bundle)
        mix.erase(std::remove_if(mix.begin(), mix.end(),
                                 [](const Case& c) {
                                     return std::any_of(c.changes.begin(), c.changes.end(), [](const auto& change) {
                                         return change.first == "RecordType" || change.first == "NAACCRRecVer";
                                     });
                                 }),
                  mix.end());
    // Read from the mix as it stands by now, so a count of 0 gives each case still in it once.
    const std::size_t count = options.count != 0 ? options.count : mix.size();

    std::string clean(kRecordLength, ' ');
    for (const auto& [name, value] : cleanAbstract())
        setField(clean, name, value);
    // Sorted in place, hence the reference. An unknown edit name throws here, before take has seen
    // a record, even if the count is too small to reach the case concerned.
    for (Case& c : mix) {
        inSetOrder(c.failing);
        inSetOrder(c.warning);
    }
    // One object serves all records, so its strings can reuse their memory. The reference given to
    // take is overwritten by the next record, and a receiver that wants to keep it must copy it,
    // as demoRecords does.
    DemoRecord r;
    for (std::size_t i = 0; i < count; ++i) {
        // Starts again from the first case when the mix is used up: record mix.size() + 1 has the
        // same label and changes as record 1.
        const Case& c = mix[i % mix.size()];
        r.label = c.label;
        // Starting from the clean text each time keeps the changes of one case out of the next.
        r.text = clean;
        // Each record is its own patient (a case that blanks the number keeps it blank).
        // Eight digits, which the largest count the command takes still fits.
        char patient[32];
        std::snprintf(patient, sizeof patient, "%08zu", 10001 + i);
        // Has to come before the changes of the case, or the one that sets AB012345 would get a
        // proper number back. The first record gets 00010001, the forty-second 00010042.
        setField(r.text, "PatientIDNum", patient);
        for (const auto& [name, value] : c.changes)
            setField(r.text, name, value);
        r.failingEdits = c.failing;
        r.warningEdits = c.warning;
        take(i + 1, r);
    }
}

std::vector<DemoRecord> demoRecords(const DemoOptions& options)
{
    std::vector<DemoRecord> records;
    // A count of 0 reserves nothing, and the vector grows as the mix arrives.
    records.reserve(options.count);
    eachDemoRecord(options, [&](std::size_t, const DemoRecord& r) { records.push_back(r); });
    return records;
}

std::string recordsFileText(const std::vector<DemoRecord>& records)
{
    std::string text;
    // One byte more per record for its line feed: two records take 2 * 6695 = 13390 bytes.
    text.reserve(records.size() * (kRecordLength + 1));
    for (const auto& r : records)
        text.append(r.text).push_back('\n');
    return text;
}

namespace {

// Used by both expectationsText and writeDemoFiles, so the two give the same format. The three
// tabs are written even when no edit is expected to fire, so a clean record ends in two empty
// cells and the columns stay countable.
std::string expectationLine(std::size_t number, const DemoRecord& r)
{
    return std::to_string(number) + "\t" + r.label + "\t" + joined(r.failingEdits) + "\t" + joined(r.warningEdits) +
           "\n";
}

} // namespace

std::string expectationsText(const std::vector<DemoRecord>& records)
{
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i)
        text += expectationLine(i + 1, records[i]);
    return text;
}

void writeDemoFiles(const std::filesystem::path& recordsPath, const std::filesystem::path& expectationsPath,
                    const DemoOptions& options)
{
    // Both files are written a record at a time, through buffers of their
    // own: the memory taken is the same for any number of records.
    constexpr std::size_t kBuffered = std::size_t(1) << 20;
    quarnel::AtomicFileWriter records(recordsPath);
    quarnel::AtomicFileWriter expectations(expectationsPath);
    // A bundle is written for the registrars who take it in from its folder.
    if (options.bundle)
        records.shareWithFolderGroup();
    std::string recordBuffer, expectationBuffer;
    // Clearing the buffer keeps its memory, so after the first round it hardly needs to grow
    // again. With 6695 bytes to a record line, the record buffer passes 1048576 bytes and is
    // written after 157 records.
    const auto flush = [&](quarnel::AtomicFileWriter& out, std::string& buffer, std::size_t atLeast) {
        if (buffer.size() >= atLeast) {
            out.write(buffer);
            buffer.clear();
        }
    };
    eachDemoRecord(options, [&](std::size_t number, const DemoRecord& r) {
        recordBuffer.append(r.text).push_back('\n');
        expectationBuffer += expectationLine(number, r);
        flush(records, recordBuffer, kBuffered);
        flush(expectations, expectationBuffer, kBuffered);
    });
    // A threshold of 1 writes whatever is left and skips a buffer that is already empty.
    flush(records, recordBuffer, 1);
    flush(expectations, expectationBuffer, 1);
    // Both files have been written in full before either is committed, so an exception while
    // records are being made leaves this function ahead of both commits.
    records.commit();
    expectations.commit();
}

} // namespace quarnel::demo
