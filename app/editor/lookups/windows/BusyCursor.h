#pragma once

namespace quarnel::editor {

// The hourglass pointer while the object lives; restored on every exit path.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace quarnel::editor
