#pragma once

#include <cstdint>

namespace quarnel::shell {
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::disposition {

// The program's own processing events in the tracking database.
class ProcessingEvents {
public:
    ProcessingEvents(shell::SessionStores& stores, shell::SessionObjects& objects)
        : stores_(stores), objects_(objects)
    {
    }

    void TrackEvent(int32_t absRefId, int16_t eventCode);

private:
    shell::SessionStores& stores_;
    shell::SessionObjects& objects_;
};

} // namespace quarnel::disposition
