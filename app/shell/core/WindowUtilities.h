#pragma once

#include <cstdint>
#include <functional>

// What the windows share that needs no window system: the busy and normal
// mouse pointer behind a seam the program fills with the window system's
// cursor (tests record it), and the standard colours and font. The window
// geometry (scaling, centring, keeping on top) lives with the windows.
namespace quarnel::shell {

enum class MousePointer { Default, Hourglass };

// The program installs the function that shows a pointer; returns the
// previous one. With none installed the calls only remember the pointer.
using PointerHandler = std::function<void(MousePointer)>;
PointerHandler setPointerHandler(PointerHandler handler);

void SetBusyPointer();
void SetDefaultPointer();
MousePointer currentPointer();

// The hourglass for the life of the object: the default pointer comes back
// on every way out of the work, an exception included.
class BusyPointer {
public:
    BusyPointer() { SetBusyPointer(); }
    ~BusyPointer() { SetDefaultPointer(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Text boxes take the focus colours when they get the focus and the normal
// ones when they lose it.
inline constexpr Rgb kNormalBackColour{255, 255, 255};
inline constexpr Rgb kNormalForeColour{0, 0, 0};
inline constexpr Rgb kHighlightBackColour{0, 0, 128};
inline constexpr Rgb kHighlightForeColour{255, 255, 255};

// The font every control of a window gets.
inline constexpr const char* kStandardFontName = "Arial";
inline constexpr int kStandardFontSize = 8;

} // namespace quarnel::shell
