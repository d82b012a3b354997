#pragma once

#include <QPoint>
#include <QSize>

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

class QWidget;
class QLabel;
class QPushButton;
class QTimer;
class QListWidget;
class QComboBox;
class QLineEdit;

namespace quarnel::widgets {

// Helpers the program's windows share. Measures are pixels; the editor's
// design measures (800 x 479 client pixels at 96 dots per inch) are those its
// layout is drawn for.

// Centres the window on its screen: (screen - window) / 2, integer division;
// negative when the window is larger than the screen.
void CenterForm(QWidget& window);
QPoint centeredTopLeft(QSize screen, QSize window);

// Every control of the window gets the font Arial, 8 points.
void SetFormFont(QWidget& window);

// Focus colours (white on dark blue) and normal colours (black on white).
void HighlightControl(QWidget& control);
void UnhighlightControl(QWidget& control);

// The hourglass and the default pointer. Prefer BusyPointer, which restores
// the pointer on every way out of a scope.
void SetBusyPointer();
void SetDefaultPointer();
class BusyPointer {
public:
    BusyPointer() { SetBusyPointer(); }
    ~BusyPointer() { SetDefaultPointer(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// Letters typed into the box arrive in upper case; text set by the program
// is left as it is.
void UpperCaseTyping(QLineEdit& box);

// Every character typed anywhere in the window reaches its control in upper
// case, as if the window saw each key first; pasted text is left as it is.
void UpperCaseKeys(QWidget& window);

// Escape closes the window, as it closes the program's dialogs.
void CloseOnEscape(QWidget& window);

// A password box: at most `maxLength` characters, each shown as "*".
void MaskPasswordBox(QLineEdit& box, int maxLength);
// The wait after a failed password check, shown: while `wait` is left, OK
// is disabled, `lblWait` says "Wait n seconds" (whole seconds, rounded up)
// and `timer` runs (its timeout calls this again); once the wait is over OK
// returns, the label goes and the timer stops.
void ShowPasswordDelay(std::chrono::milliseconds wait, QLabel& lblWait, QPushButton& ok, QTimer& timer);

// Keeps the window above all others (non-zero) or ends that (zero).
void SetTopMost(QWidget& window, int16_t onTop);

// Empties the list and sets its one tab stop, in dialog units (a quarter of
// the average character width), so that text after a tab character in an
// item starts there.
void ClearListControl(QListWidget& list, int32_t& tabPosition);
void ClearListControl(QComboBox& list, int32_t& tabPosition);

// File and folder names between the file system and the screen, one way in
// every window: a name is the file system's bytes (UTF-8 here) and shows as
// the UTF-8 it is; bytes that are not UTF-8 show as Latin-1, each byte a
// character, so that every name still shows.
QString fileNameOnScreen(const std::string& name);
// The file system's bytes of a name typed or chosen on screen. With `was`,
// the name the box showed before: a text left as it showed gives `was` back
// byte for byte (a name that is not UTF-8 included).
std::string fileNameFromScreen(const QString& typed);
std::string fileNameFromScreen(const QString& typed, const std::string& was);

// The scale by which the editor window fits the screen.
struct ResizeScale {
    double x = 1.0;
    double y = 1.0;
    double font = 1.0;   // min(x, y); applied to fonts only on large-font screens
    bool largeFonts = false;
};
// fullWidth, fullHeight: client area of a full-screen window in pixels;
// menuBar: a menu bar's height in pixels; dpi: the screen's logical dots per
// inch (120 counts as the large-font setting).
ResizeScale resizeScale(int fullWidth, int fullHeight, int menuBar, int dpi);
// A control parked off the window at a negative position keeps its distance
// from -75000 twips, scaled.
double scaledLeftTwips(double left, double scaleX);
// Scales the window's controls to its screen.
void ResizeForm(QWidget& window);

} // namespace quarnel::widgets
