#pragma once

#include "Connection.h"
#include "SqlStatement.h"
#include "Variant.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarnel::inprocess {

// The registrations of the tracking database, the one gate to them: a
// bundle's row (Bundle_Registration), written when its file is taken in, and
// a row for each of its abstracts (Abstract_Registration), under the
// abstract's reference number. Both stay until the bundle is aborted; they
// are what every later step finds an abstract's bundle, and a bundle's file,
// by.
//
// Each operation is one statement (or one prepared statement run per row);
// the callers keep their transactions, since a registration stands or falls
// with the counter, the events or the store written beside it. Failures
// raise ComError.
class Registrations {
public:
    explicit Registrations(Connection& trackDb) : db_(trackDb) {}

    // ---- bundles
    // A bundle's row as it is added: the file's name without folders, as
    // text, the dates as the tracking database keeps them.
    struct NewBundle {
        int32_t bundleId = 0;
        Variant fileName, fileDate, abstractor, source, timeStamp, disposition, userSource, comment;
    };
    void addBundle(const NewBundle& bundle);
    void dropBundle(int32_t bundleId);
    // How many rows the bundle has (1 once registered).
    int32_t bundleRows(int32_t bundleId);
    // The highest bundle id registered; 0 for none.
    int32_t highestBundleId();
    // The highest bundle id above `above` registered by `abstractor` under
    // either name; 0 for none.
    int32_t highestBundleIdNamed(int32_t above, const Variant& name, const Variant& formerName,
                                 const Variant& abstractor);
    // Whether the bundle is registered by `abstractor`.
    bool registeredBy(int32_t bundleId, const Variant& abstractor);
    // The bundle's file name (null as kept); none when it is not registered.
    std::optional<Variant> fileNameOf(int32_t bundleId);
    // The bundle's file name read as one value (by its distinct names):
    // empty when it is not registered.
    Variant distinctFileNameOf(int32_t bundleId);
    // The reporting source the user chose for the bundle; empty when it is
    // not registered.
    Variant userSourceOf(int32_t bundleId);
    // The bundles whose first abstract (the one of the lowest number: the
    // first record of the file registered) has the names `lastName` and
    // `firstName` (compared as the columns compare; an empty one matches an
    // empty or null column), in the order of their ids: when each was
    // registered, by whom, and from a file of what name. Found through the
    // bundles' first abstracts (kFirstAbstracts, one row a bundle, indexed
    // by the names), so that it stays cheap whatever the number of abstracts
    // registered; where the database lacks that table (a server its owner
    // has not upgraded yet) through the abstracts themselves, slower.
    struct Registered {
        int32_t bundleId = 0;
        Variant timeStamp, abstractor, fileName;
    };
    std::vector<Registered> bundlesBeginningWith(const std::string& lastName, const std::string& firstName);
    // Each bundle's first abstract, kept beside its registration by
    // addAbstract(s) and dropAbstractsOf where the database has the table.
    static constexpr const char* kFirstAbstracts = "Bundle_FirstAbstract";
    // Fills the table with the first abstract of every bundle registered
    // that it lacks (the registrations of a version that did not keep it).
    static void fillFirstAbstracts(Connection& trackDb);
    // On a tracking file: makes the table where it is missing (a file of an
    // earlier version) and fills it, in one transaction, and drops the index
    // of every abstract's names an earlier build made in its place.
    static void makeFirstAbstracts(Connection& trackDb);
    struct BundleNames {
        Variant fileName, userSource;
    };
    std::optional<BundleNames> namesOf(int32_t bundleId);

    // ---- abstracts
    // Adds abstracts' rows, each in the columns' order: AbsRefID, BundleId,
    // LastName, FirstName, MiddleName, PrimarySite, Laterality, Histology,
    // Behaviour, Abstractor, ReportingHospital, MedicalRecordNo, DxState,
    // DxCounty, DateOfBirth, Ssn, DateOfDx (17 values). addAbstracts sends
    // up to 500 rows a statement. The first row registered of a bundle
    // (the lowest of the first batch) is kept as its first abstract.
    void addAbstract(const std::vector<Variant>& row);
    void addAbstracts(const std::vector<std::vector<Variant>>& rows);
    // The bundle's abstracts leave, and before them their processing events
    // (the events are found through the abstracts' rows).
    void dropEventsOfAbstractsOf(int32_t bundleId);
    void dropAbstractsOf(int32_t bundleId);

    std::vector<int32_t> abstractsOf(int32_t bundleId);
    // The registration rows of the bundle's abstracts in the order of their
    // numbers (the order of the records of the file they were registered
    // from), each from LastName on: the identifying fields as registered.
    class IdentifyingRows {
    public:
        IdentifyingRows(Connection& trackDb, int32_t bundleId);
        // The next abstract's fields; false after the last.
        bool next(std::vector<Variant>& fields);

    private:
        SqlStatement st_;
    };
    int32_t abstractCount(int32_t bundleId);
    // The bundle's abstracts that have a processing event of a code from
    // `low` to `high` (the site's user-defined functions log 3000 to 3999
    // for an abstract they have removed at the take-in).
    std::set<int32_t> withEventCodes(int32_t bundleId, int16_t low, int16_t high);
    // The bundle's abstracts that have an event of that description.
    std::set<int32_t> withEvent(int32_t bundleId, const std::string& description);
    // The number the next abstract registered receives (the counter's);
    // every number below it has been handed out. 0 when there is no counter.
    int32_t nextAbstractNumber();
    // How many of the numbers `low` to `high` are registered.
    int32_t registeredBetween(const Variant& low, const Variant& high);
    // How many of the bundle's abstracts are registered, with the lowest and
    // highest of their numbers (null when there is none).
    struct Numbers {
        int32_t count = 0;
        Variant low, high;
    };
    Numbers numbersOf(int32_t bundleId);
    // The last event of the description `description` of each of
    // `absRefIds` that has one: when (as the log keeps it) and by whom.
    // Read a few hundred numbers a statement.
    struct LoggedEvent {
        Variant timeStamp, user;
    };
    std::map<int32_t, LoggedEvent> lastEventsOf(const std::set<int32_t>& absRefIds, const std::string& description);
    // The bundle an abstract was registered in; empty when it is not.
    Variant bundleOf(int32_t absRefId);
    // The bundle each of `absRefIds` was registered in; an abstract it does
    // not know is left out. Read a few hundred numbers a statement.
    std::map<int32_t, int32_t> bundlesOf(const std::set<int32_t>& absRefIds);
    // Who abstracted it and whom it is of, as the edit reports name them.
    struct AbstractNames {
        Variant abstractor, firstName, lastName, ssn;
    };
    std::optional<AbstractNames> namesOfAbstract(const Variant& absRefId);

    // ---- the abstracts at work
    // The abstracts of the bundles taken in that are still at work, by the
    // user ID of the registrar who took them in: neither released nor
    // rejected (their events), nor removed at the take-in by a site function
    // (an event 3000 to 3999), nor in the held store. One set aside as held
    // is in the registrar's store until the bundle's release; one another
    // registrar pulled back from the held store since is in that
    // registrar's, and leaves no trace here: KnownWork says where it is.
    std::map<std::string, std::set<int32_t>> atWork();

    // Whether one number after another is registered, the statement
    // prepared once (a file's every record is looked up through one).
    class Lookup {
    public:
        explicit Lookup(Connection& trackDb);
        bool registered(int32_t absRefId);

    private:
        SqlStatement st_;
    };

private:
    void keepFirstAbstracts(const std::vector<std::vector<Variant>>& rows);

    Connection& db_;
};

} // namespace quarnel::inprocess
