/*
 * Answers modal windows from inside the event loops that block the test. onModal makes a poller
 * that owns itself; its timer keeps firing while the window's exec() runs, and it either acts on
 * the window once or fails the test after its bound. The live pollers are kept in one shared set,
 * through which forgetModalWaits stops them all. onModal has to be called before the window opens,
 * as exec() returns only once it is closed.
 */
#include "ModalWindow.h"

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <set>

#include <gtest/gtest.h>

namespace quarnel::test {

namespace {

class ModalPoller;
// The pollers still waiting.
std::set<ModalPoller*>& waiting()
{
    static std::set<ModalPoller*> all;
    return all;
}

// Looks for the window every few milliseconds from whatever event loop runs,
// and deletes itself once done.
class ModalPoller : public QObject {
public:
    ModalPoller(std::string name, std::function<void(QWidget*)> act, std::chrono::milliseconds bound)
        : name_(std::move(name)), act_(std::move(act)), bound_(bound),
          deadline_(std::chrono::steady_clock::now() + bound)
    {
        waiting().insert(this);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        // Gives a first look as soon as an event loop runs, instead of after the first 10 ms.
        QTimer::singleShot(0, this, [this] { poll(); });
        timer_.start();
    }

    ~ModalPoller() override { waiting().erase(this); }

    void forget()
    {
        stop();
        deleteLater();
    }

private:
    QWidget* shownWindow() const
    {
        if (name_.empty())
            return QApplication::activeModalWidget();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName().toStdString() == name_)
                return top;
        return nullptr;
    }
    void stop()
    {
        timer_.stop();
        done_ = true;
    }
    void poll()
    {
        // Deletion is deferred, so a poll already queued can still arrive after stop().
        if (done_)
            return;
        if (QWidget* w = shownWindow()) {
            // Stops before acting: the action may run an event loop of its own, where a live timer
            // would run it a second time.
            stop();
            act_(w);
            if (w->isVisible())
                w->close();
            deleteLater();
            return;
        }
        // Tested only after the search, so a window that is up past the deadline is still
        // answered.
        if (std::chrono::steady_clock::now() > deadline_) {
            stop();
            deleteLater();
            ADD_FAILURE() << "the window " << (name_.empty() ? std::string("awaited") : name_)
                          << " never came up within " << bound_.count() << " ms";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    }

    std::string name_;
    std::function<void(QWidget*)> act_;
    std::chrono::milliseconds bound_;
    std::chrono::steady_clock::time_point deadline_;
    QTimer timer_;
    bool done_ = false;
};

} // namespace

void onModal(const std::string& name, std::function<void(QWidget*)> act, std::chrono::milliseconds bound)
{
    new ModalPoller(name, std::move(act), bound);
}

void forgetModalWaits()
{
    // Walks a copy, since a poller's destructor erases it from the shared set.
    for (ModalPoller* p : std::set<ModalPoller*>(waiting()))
        p->forget();
}

} // namespace quarnel::test
