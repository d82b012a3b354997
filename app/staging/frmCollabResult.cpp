/*
 * Builds a fixed-size window from design measures in twips, fills it with the texts handed in, and
 * takes it down again. The message and the result boxes are set by separate calls, and showResult
 * is the one that makes the window visible. OK hides the window, runs the callback and then
 * closes; Escape closes without the callback. Both end in closeEvent, which signals the owner and
 * schedules the deletion, so a closed window is not to be used again.
 */
#include "frmCollabResult.h"

#include "WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <type_traits>

namespace quarnel::staging {

namespace {

// The design measures are twips at 15 to the pixel.
constexpr int px(int twips) { return twips / 15; }
// Already in pixels, as is the height that place takes; its other measures are twips.
constexpr int kLineHeight = 21;

// Captions keep at least their design width and grow to show their text
// where the screen's font is wider than the one the design was drawn in.
template <typename W>
W* place(W* w, const char* name, int left, int top, int width, int height = kLineHeight)
{
    w->setObjectName(QString::fromLatin1(name));
    int shown = px(width);
    // Just labels and check boxes may widen; other controls keep the design width, so 1935 twips
    // give a text box of 129 pixels whatever it holds.
    if constexpr (std::is_same_v<W, QLabel> || std::is_same_v<W, QCheckBox>)
        shown = std::max(shown, w->sizeHint().width());
    w->setGeometry(px(left), px(top), shown, height);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top, int width)
{
    return place(new QLabel(QString::fromLatin1(caption), parent), name, left, top, width);
}

QLineEdit* resultBox(QWidget* parent, const char* name, int left, int top, int width)
{
    auto* box = place(new QLineEdit(parent), name, left, top, width);
    box->setReadOnly(true);   // nothing reads the boxes back
    return box;
}

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

frmCollabResult::frmCollabResult(int16_t csCalculation, std::function<void()> onOk, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                         Qt::WindowCloseButtonHint),
      onOk_(std::move(onOk))
{
    setObjectName(QStringLiteral("frmCollabResult"));
    setWindowTitle(QStringLiteral("Collaborative Staging Result"));
    setFixedSize(px(6195), px(6120));
    widgets::SetFormFont(*this);   // before the controls, which take it
    setModal(false);
    setMouseTracking(true);

    label(this, "Label1", "CS Version", 240, 240, 1935);
    lblVersion_ = label(this, "lblVersion", "", 2400, 240, 2175);
    label(this, "Label3", "Calculation Preference", 240, 600, 1815);
    chkComputeAJCC_ = place(new QCheckBox(QStringLiteral("Compute AJCC"), this), "chkComputeAJCC", 2280, 600, 1695);
    chkComputeSEER77_ =
        place(new QCheckBox(QStringLiteral("Compute SEER 1977"), this), "chkComputeSEER77", 4080, 600, 1935);
    chkComputeSEER2000_ =
        place(new QCheckBox(QStringLiteral("Compute SEER 2000"), this), "chkComputeSEER2000", 2280, 960, 2055);
    label(this, "Label11", "SEER Summary Stage 1977", 240, 1680, 2175);
    txtSS77_ = resultBox(this, "txtSS77", 2520, 1680, 855);
    label(this, "Label7", "SEER Summary Stage  2000", 240, 2160, 2175);
    txtSS2000_ = resultBox(this, "txtSS2000", 2520, 2160, 855);
    label(this, "Label2", "AJCC TNM 6th ed.", 240, 2640, 2055);
    txtAjcctnm_ = resultBox(this, "txtAjcctnm", 2520, 2640, 2775);
    label(this, "Label4", "Message", 240, 3360, 1695);
    txtMessage_ = place(new QPlainTextEdit(this), "txtMessage", 240, 3720, 5775, px(1575));
    txtMessage_->setReadOnly(true);
    txtMessage_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cmdOk_ = place(new QPushButton(QStringLiteral("Ok"), this), "cmdOk", 2400, 5520, 1095, 25);
    cmdOk_->setDefault(true);
    connect(cmdOk_, &QPushButton::clicked, this, &frmCollabResult::accept);

    // Form_Load: the options as the program runs them; never read back.
    const CollabResultOptions options = ResultOptions(csCalculation);
    chkComputeAJCC_->setChecked(options.ajcc);
    chkComputeSEER77_->setChecked(options.seer1977);
    chkComputeSEER2000_->setChecked(options.seer2000);

    // Topmost state, no activation and position are settled here, before showResult first shows
    // the window.
    widgets::SetTopMost(*this, 1);
    // Showing the window leaves the keyboard with the window the user was working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Subtracting the window's own centre from the owner's gives the top left corner that puts one
    // centre over the other.
    if (owner != nullptr)
        move(owner->geometry().center() - rect().center());
    cmdOk_->setFocus();
}

void frmCollabResult::setMessage(const std::string& text) { txtMessage_->setPlainText(latin1(text)); }

// Leaves the message box alone, so a text given to setMessage earlier stays visible with the
// result.
void frmCollabResult::showResult(const CollabResultContents& c)
{
    lblVersion_->setText(latin1(c.version));
    txtAjcctnm_->setText(latin1(c.ajccLine));
    txtSS2000_->setText(latin1(c.ss2000));
    txtSS77_->setText(latin1(c.ss1977));
    show();
}

// The order counts: the window is lowered and hidden, and pending events run so that it is gone
// from the screen before the callback starts. Closing comes last, so the object still exists while
// the callback runs.
void frmCollabResult::accept()
{
    widgets::SetTopMost(*this, 0);
    hide();
    QApplication::processEvents();
    // Calling an empty std::function would throw, so a window made without a callback just closes.
    if (onOk_)
        onOk_();
    close();
}

// QDialog's own reject would merely hide the window; close() leads to closeEvent and so to its
// deletion.
void frmCollabResult::reject() { close(); }

// The base handler is not called, because QDialog's own would call reject(), which leads back to
// close(). Deletion is deferred since the OK button's signal may still be running.
void frmCollabResult::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit unloaded();
    deleteLater();
}

// Runs without a pressed button too, as the constructor turns mouse tracking on.
void frmCollabResult::mouseMoveEvent(QMouseEvent* event)
{
    unsetCursor();
    QDialog::mouseMoveEvent(event);
}

} // namespace quarnel::staging
