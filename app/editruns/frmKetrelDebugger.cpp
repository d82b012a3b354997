/*
 * Shows the state of a paused edit in four read-only panes and returns the button the user
 * pressed. The presenter runs the window modally; a click stores its code in answer_ and ends the
 * dialog, after which show() reads the answer.
 */
#include "frmKetrelDebugger.h"

#include "ConfigWidgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quarnel::editruns {

namespace {

// Without wrapping, each line of text is one scroll step, so topLine can be used directly as the
// scroll value. The text has to be set first, because an empty pane has no range to scroll in.
QPlainTextEdit* pane(const char* name, const std::string& text, int32_t topLine, QWidget* parent)
{
    auto* p = new QPlainTextEdit(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setReadOnly(true);
    p->setLineWrapMode(QPlainTextEdit::NoWrap);
    p->setPlainText(qlines(text));
    p->verticalScrollBar()->setValue(topLine);
    return p;
}

} // namespace

frmKetrelDebugger::frmKetrelDebugger(const EditDebugWindow& w, QWidget* parent) : QDialog(parent)
{
    setObjectName("DBEDIT");
    setWindowTitle(qtext(w.caption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* grid = new QGridLayout(this);
    auto titled = [&](int row, int column, const char* title, QPlainTextEdit* p) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromLatin1(title), this));
        box->addWidget(p, 1);
        grid->addLayout(box, row, column);
    };
    titled(0, 0, "Variables", pane("txtVariables", w.variables, w.variablesTopLine, this));
    titled(1, 0, "Fields", pane("txtFields", w.fields, 0, this));
    titled(0, 1, "Executing Logic", pane("txtLogic", w.logic, w.logicTopLine, this));
    titled(1, 1, "Notes", pane("txtNotes", w.notes, 0, this));
    grid->setColumnStretch(1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto add = [&](const char* name, const char* caption, int32_t id, bool enabled) {
        QPushButton* b = namedButton(name, caption, this);
        b->setEnabled(enabled);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, id] {
            // Stored before done(), since exec() returns to the presenter once the dialog has
            // ended.
            answer_ = id;
            done(QDialog::Accepted);
        });
        return b;
    };
    // Step and Run need both conditions; otherwise Close is the only button that can be pressed.
    const bool debugging = w.form == 1 && w.stepEnabled;
    QPushButton* step = add("cmdStep", "&Step", EditDebugStep, debugging);
    add("cmdRun", "&Run", EditDebugRun, debugging);
    add("cmdDebug", "&Debug", EditDebugDebug, debugging)->hide();
    // Close stays enabled in either case, because reject() does nothing and the window would have
    // no way out. Enter presses Step while debugging and Close otherwise.
    QPushButton* close = add("cmdClose", "&Close", EditDebugClose, true);
    (debugging ? step : close)->setDefault(true);
    grid->addLayout(buttons, 2, 0, 1, 2);
    resize(720, 460);
}

int32_t QtEditDebugPresenter::show(const EditDebugWindow& window)
{
    // Without an active window the parent is null and the dialog stands alone.
    frmKetrelDebugger w(window, QApplication::activeWindow());
    w.exec();
    return w.answer();
}

} // namespace quarnel::editruns
