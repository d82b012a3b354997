/*
 * Adds one row per call to the tracking database's event table, stamped with the program clock's
 * time and the session's user, in a transaction run inside a reported call.
 */
#include "ProcessingEvents.h"

#include "Clock.h"
#include "ModGlobal.h"
#include "ReportedCall.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "clsUser.h"

namespace quarnel::disposition {

void ProcessingEvents::TrackEvent(int32_t absRefId, int16_t eventCode)
{
    shell::ReportedCall("DbModule", "TrackEvent", "Error in Database reading while setting TrackEvent.", [&] {
        // With no current user the event is still inserted, under an empty name.
        const std::string user = objects_.gCurrentUser ? objects_.gCurrentUser->User() : std::string();
        inOneTransaction(*stores_.gTrackDB, [&] {
            // "User" is quoted because it is a reserved word in standard SQL.
            stores_.gTrackDB->execute(
                "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\") VALUES (?, ?, ?, ?)",
                {Variant(absRefId), Variant(eventCode), Variant(dbDateTime(quarnel::clock().now())), Variant(user)});
        });
    });
}

} // namespace quarnel::disposition
