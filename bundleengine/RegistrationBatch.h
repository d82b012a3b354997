#pragma once

#include "AbstractStamp.h"
#include "ModGlobal.h"
#include "Variant.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One batch of abstract registration, built without a database: records in,
// registration rows, events and stamped abstracts out. The writer
// (RegistrationWriter.h) puts them into the stores.
namespace quarnel::registration {

using IdentifyingFields = std::array<std::string, kIdentifyingFields.size()>;

// What every abstract of one registration run is given.
struct BatchSettings {
    int32_t bundleId = 0;
    std::string receivedDate;    // "mmddyyyy": stamped as the received date
    std::string today;           // "mmddyyyy": stamped as the load date
    int16_t doNotRelease = 0;    // bits ORed into the unusual follow-up field
    std::array<stamp::FieldPlace, kIdentifyingFields.size()> identifying{};
    stamp::StampPlaces stampAt{};
    size_t abstractLength = 0;   // what the store keeps of a record: the length of type A
    // The events of each abstract, in this order: registered, stamped,
    // transferred into the store.
    std::array<int16_t, 3> eventCodes{};
    std::string user;
    bool eventsWithComment = false;   // the event table has its comment column
};

// An abstract as the store receives it.
struct BuiltAbstract {
    int32_t absRefId = 0;
    // The stamped record cut to the abstract length; it views the record
    // given to add() and lasts as long as that record is left unchanged.
    std::string_view text;
};

class BatchBuilder {
public:
    // `lastRead` receives the identifying fields of each record as it is
    // read (the engine state's "record read last").
    BatchBuilder(BatchSettings settings, IdentifyingFields& lastRead);

    // Begins a batch whose abstracts are numbered from `firstId`; forgets the
    // rows and stamp failures of the one before.
    void start(int32_t firstId);

    // Takes the next record of the batch, under the next number. Its
    // registration row is made from the identifying fields as the record
    // holds them (bytes outside printable ASCII included, for the tracking
    // database to store as text); then every byte below 32 or from 127 up
    // becomes a blank and the record is stamped in place. A stamp that fails
    // (a value that does not fit its field) is kept in stampFailures(): what
    // was stamped before it stays and the abstract goes on.
    BuiltAbstract add(std::string& record);

    // How many abstracts the batch holds.
    int32_t size() const { return static_cast<int32_t>(registrations_.size()); }
    // For inprocess::Registrations::addAbstracts, one a record.
    const std::vector<std::vector<Variant>>& registrations() const { return registrations_; }
    // For engine::eventInsert's statement, three a record.
    const std::vector<std::vector<Variant>>& events() const { return events_; }
    const std::vector<std::string>& stampFailures() const { return stampFailures_; }

private:
    BatchSettings settings_;
    IdentifyingFields& fields_;
    int32_t nextId_ = 0;
    std::vector<std::vector<Variant>> registrations_;
    std::vector<std::vector<Variant>> events_;
    std::vector<std::string> stampFailures_;
};

} // namespace quarnel::registration
