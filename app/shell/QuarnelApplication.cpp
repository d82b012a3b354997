#include "QuarnelApplication.h"

#include "ErrorReporter.h"
#include "MessageBox.h"
#include "WindowUtils.h"

#include <atomic>
#include <exception>
#include <string>

namespace quarnel::shell {

namespace {

std::atomic<uint64_t> escaped{0};

std::string receiverName(const QObject* receiver)
{
    // The nearest object with a name tells the user (and a maintainer
    // reading the box) where the failure came from.
    for (const QObject* o = receiver; o; o = o->parent())
        if (!o->objectName().isEmpty())
            return o->objectName().toStdString();
    return receiver ? std::string(receiver->metaObject()->className()) : std::string("?");
}

} // namespace

QuarnelApplication::QuarnelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

uint64_t QuarnelApplication::escapedFailures() { return escaped.load(); }

bool QuarnelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const FatalReport&) {
        // A fatal report has been made already (only a test's scripted
        // message box lets it reach here): nothing more to show.
        ++escaped;
    } catch (const std::exception&) {
        ++escaped;
        widgets::SetDefaultPointer();
        try {
            ReportError(kAppModule, receiverName(receiver), "Unexpected error in a window's event handler.", false);
        } catch (...) {
            // The reporter itself failed: the program still goes on.
        }
    } catch (...) {
        ++escaped;
        widgets::SetDefaultPointer();
    }
    return false;
}

} // namespace quarnel::shell
