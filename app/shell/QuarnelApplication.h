#pragma once

#include <QApplication>

#include <cstdint>

namespace quarnel::shell {

// The program's application object. A failure that escapes a window's event
// handler is never allowed to end the program: it is shown through the
// central error reporter (not fatal) and the event is taken as not handled.
class QuarnelApplication : public QApplication {
public:
    QuarnelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // How many failures reached the reporter this way since the program
    // started; tests read it to prove no handler let one escape.
    static uint64_t escapedFailures();
};

} // namespace quarnel::shell
