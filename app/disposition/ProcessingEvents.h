#pragma once

#include <cstdint>

namespace quarnel::shell {
struct AppSession;
}

namespace quarnel::disposition {

// The program's own processing events in the tracking database.
class ProcessingEvents {
public:
    explicit ProcessingEvents(shell::AppSession& s) : s_(s) {}

    void TrackEvent(int32_t absRefId, int16_t eventCode);

private:
    shell::AppSession& s_;
};

} // namespace quarnel::disposition
