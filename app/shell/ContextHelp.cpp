/*
 * Leads F1 and the help commands to one shared viewer window. An application-wide filter takes the
 * key, walks up from the widget to the nearest help context and shows that topic. The path and the
 * viewer are function-local statics shared by the functions here. The path has to be set first:
 * while it is empty, openViewer gives null and F1 passes through.
 */
#include "ContextHelp.h"

#include "MessageBox.h"
#include "frmHelp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>

#include <stdexcept>

namespace quarnel::shell {

namespace {

constexpr const char* kHelpContextProperty = "HelpContextID";

std::string& helpFilePath()
{
    static std::string path;
    return path;
}

QPointer<frmHelp>& viewer()
{
    static QPointer<frmHelp> window;
    return window;
}

// F1 anywhere in the program: the help of the control that gets the key.
class F1Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || helpFilePath().empty())
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !watched->isWidgetType())
            return false;
        ShowContextHelp(static_cast<QWidget*>(watched));
        return true;
    }
};

frmHelp* openViewer()
{
    if (helpFilePath().empty())
        return nullptr;
    QPointer<frmHelp>& w = viewer();
    // Deleting the window clears the QPointer, so the block below loads the new file.
    if (w && w->file().path() != helpFilePath())
        delete w.data();
    if (!w) {
        try {
            w = new frmHelp(HelpFile::load(helpFilePath()));
        } catch (const std::exception& e) {
            showMessageBox(e.what(), std::string("Quarnel"), MsgButtons::OK, MsgIcon::Exclamation);
            return nullptr;
        }
        // Closing destroys the window and so empties the QPointer: the next call loads the file
        // anew.
        w->setAttribute(Qt::WA_DeleteOnClose);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace

void SetProgramHelpFile(const std::string& path)
{
    helpFilePath() = path;
    static bool installed = false;
    // Without a QApplication the path is kept but no filter is installed; a later call still can.
    // The flag keeps repeated calls from adding a second filter.
    if (!installed && qApp) {
        qApp->installEventFilter(new F1Filter(qApp));
        installed = true;
    }
}

const std::string& ProgramHelpFile() { return helpFilePath(); }

void SetHelpContext(QWidget* control, int32_t topic)
{
    if (control)
        control->setProperty(kHelpContextProperty, topic);
}

int32_t HelpContextOf(const QWidget* control)
{
    // An unset property reads as 0 and the walk goes on: a button with none in a frame set to 12
    // gives 12.
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (const int32_t topic = w->property(kHelpContextProperty).toInt(); topic > 0)
            return topic;
    return 0;
}

frmHelp* ShowHelpTopic(int32_t topic)
{
    frmHelp* w = openViewer();
    if (w && topic > 0)
        w->showTopic(topic);
    else if (w)
        w->showContents();
    return w;
}

frmHelp* ShowHelpContents()
{
    return ShowHelpTopic(0);
}

frmHelp* ShowHelpSearch()
{
    frmHelp* w = openViewer();
    if (w)
        w->showSearch();
    return w;
}

frmHelp* ShowContextHelp(const QWidget* control)
{
    return ShowHelpTopic(HelpContextOf(control));
}

frmHelp* HelpWindow() { return viewer(); }

} // namespace quarnel::shell
