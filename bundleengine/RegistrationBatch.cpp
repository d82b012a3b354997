/*
 * Turns records into registration rows, event rows and the text the store keeps, all gathered in
 * memory. start() opens a batch and add() then takes one record at a time; the rows pile up until
 * the next start() clears them, so they must be written out before that.
 */
#include "RegistrationBatch.h"

#include "TrackingRows.h"

#include <exception>
#include <utility>

namespace quarnel::registration {

BatchBuilder::BatchBuilder(BatchSettings settings, IdentifyingFields& lastRead)
    : settings_(std::move(settings)), fields_(lastRead)
{
}

void BatchBuilder::start(int32_t firstId)
{
    nextId_ = firstId;
    registrations_.clear();
    events_.clear();
    stampFailures_.clear();
}

BuiltAbstract BatchBuilder::add(std::string& record)
{
    const int32_t id = nextId_++;
    stamp::readIdentifying(record, settings_.identifying, fields_);
    registrations_.push_back(engine::registrationRow(id, settings_.bundleId, fields_));
    stamp::blankControlBytes(record);
    try {
        stamp::stampAbstract(record, id, settings_.receivedDate, settings_.today, settings_.doNotRelease,
                             settings_.stampAt);
    } catch (const std::exception& e) {
        // Reported after the batch; the abstract goes on unstamped.
        stampFailures_.push_back(e.what());
    }
    // The three events of one abstract differ in their code only (and share
    // their time).
    std::vector<Variant> event =
        engine::eventRow(settings_.eventsWithComment, id, settings_.eventCodes[0], settings_.user, Variant(""));
    // Each pass pushes the row with the previous code, then puts the next code at index 1, where
    // eventRow places it. Codes 5, 6, 7 give rows 5, 6, 7, the last one pushed after the loop.
    for (size_t i = 1; i < settings_.eventCodes.size(); ++i) {
        events_.push_back(event);
        event[1] = Variant(settings_.eventCodes[i]);
    }
    events_.push_back(std::move(event));
    return {id, std::string_view(record).substr(0, settings_.abstractLength)};
}

} // namespace quarnel::registration
