/*
 * Helpers that windows call to place, scale, colour and font their widgets, to change how keys and
 * pointers behave, and to turn file names into screen text and back. No state is kept here between
 * calls: what must last is a setting on the widget or the application, or a filter, shortcut,
 * connection or delegate tied to the widget it serves. Functions that look up the screen pass
 * plain numbers to separate arithmetic functions, which need no window. A file name makes a round
 * trip from bytes to text and back, and needs its former bytes to survive when they are not UTF-8.
 */
#include "WindowUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextOption>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace quarnel::widgets {

QPoint centeredTopLeft(QSize screen, QSize window)
{
    return {(screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2};
}

void CenterForm(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A window not yet shown may not have its final size, so its size hint is the least size used
    // for centring.
    const QSize size = window.frameGeometry().size().expandedTo(window.sizeHint());
    // The centred point is relative to the usable area, whose corner is added because it need not
    // be (0, 0): an 800 x 600 window in a 1920 x 1040 area lands 560 right of and 220 below that
    // corner.
    window.move(area.topLeft() + centeredTopLeft(area.size(), size));
}

void SetFormFont(QWidget& window)
{
    QFont f("Arial");
    f.setPointSize(8);
    window.setFont(f);
    // Children with a font of their own would not take the window's, so it is set on each, at
    // every depth.
    for (QWidget* w : window.findChildren<QWidget*>())
        w->setFont(f);
}

namespace {

void setColours(QWidget& control, const QColor& back, const QColor& fore)
{
    // Both colour pairs are set because entry fields and lists paint with Base and Text, while
    // labels and plain widgets use Window and WindowText.
    QPalette p = control.palette();
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Text, fore);
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, fore);
    control.setPalette(p);
}

} // namespace

void HighlightControl(QWidget& control)
{
    setColours(control, QColor(0, 0, 128), Qt::white);
}

void UnhighlightControl(QWidget& control)
{
    setColours(control, Qt::white, Qt::black);
}

void SetBusyPointer()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void SetDefaultPointer()
{
    // Override cursors form a stack; this empties it, so one call ends every nested
    // SetBusyPointer, an outer one included.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void UpperCaseTyping(QLineEdit& box)
{
    // textEdited fires for the user's edits but not for setText, so the replacement below does not
    // call this again.
    QObject::connect(&box, &QLineEdit::textEdited, &box, [&box](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // Read before setText, which moves the cursor to the end; without this, typing in the
        // middle of the text would jump there.
        const int cursor = box.cursorPosition();
        box.setText(upper);
        box.setCursorPosition(cursor);
    });
}

namespace {

// Replaces a key press that carries a lower-case character by the same key
// carrying its upper-case form.
class UpperCaseKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        const QString upper = key->text().toUpper();
        if (upper == key->text())
            return false;
        QKeyEvent replaced(QEvent::KeyPress, key->key(), key->modifiers(), upper, key->isAutoRepeat(),
                           static_cast<quint16>(key->count()));
        // The replacement passes through this filter again, but its text is already upper case, so
        // it goes on to the control. Returning true then drops the original key press.
        QCoreApplication::sendEvent(watched, &replaced);
        return true;
    }
};

} // namespace

void UpperCaseKeys(QWidget& window)
{
    // One filter, owned by the window, serves it and the children that exist now; a control added
    // later is not covered.
    auto* filter = new UpperCaseKeyFilter(&window);
    window.installEventFilter(filter);
    for (QWidget* child : window.findChildren<QWidget*>())
        child->installEventFilter(filter);
}

void CloseOnEscape(QWidget& window)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

void MaskPasswordBox(QLineEdit& box, int maxLength)
{
    box.setMaxLength(maxLength);
    box.setEchoMode(QLineEdit::Password);
    box.setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
}

void ShowPasswordDelay(std::chrono::milliseconds wait, QLabel& lblWait, QPushButton& ok, QTimer& timer)
{
    if (wait.count() <= 0) {
        timer.stop();
        lblWait.hide();
        ok.setEnabled(true);
        return;
    }
    // Adding 999 before the division rounds up: 1500 ms gives 2 seconds and 1000 ms gives 1.
    const auto seconds = (wait.count() + 999) / 1000;
    lblWait.setText(QString("Wait %1 seconds").arg(seconds));
    lblWait.show();
    ok.setEnabled(false);
    // Starting a running timer would begin its interval anew, so repeated calls could keep putting
    // off the timeout.
    if (!timer.isActive())
        timer.start();
}

void SetTopMost(QWidget& window, int16_t onTop)
{
    // Changing a window flag hides the window, so its visibility is noted first and a visible
    // window is shown again.
    const bool visible = window.isVisible();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop != 0);
    if (visible)
        window.show();
}

namespace {

// Draws an item's text with one tab stop, as a list box with a set tab stop does.
class TabStopDelegate : public QStyledItemDelegate {
public:
    TabStopDelegate(QObject* parent, int tabPixels) : QStyledItemDelegate(parent), tabPixels_(tabPixels) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With its text emptied, the style draws only the rest of the item, such as the selection
        // background; the text is then drawn here, where a tab stop can be given.
        opt.text.clear();
        QWidget* w = qobject_cast<QWidget*>(parent());
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        QTextOption to;
        to.setTabStopDistance(tabPixels_);
        to.setWrapMode(QTextOption::NoWrap);
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
        painter->drawText(QRectF(opt.rect.adjusted(3, 0, 0, 0)), text, to);
        painter->restore();
    }

private:
    int tabPixels_;
};

int dialogUnitsToPixels(const QWidget& w, int32_t units)
{
    // Multiplying before dividing keeps the precision: with an average width of 6, 10 units are 60
    // / 4 = 15 pixels.
    return QFontMetrics(w.font()).averageCharWidth() * units / 4;
}

} // namespace

void ClearListControl(QListWidget& list, int32_t& tabPosition)
{
    list.clear();
    // The list is the delegate's parent, so it owns it and supplies the style for painting. The
    // tab stop is fixed from the list's present font; set the font before calling this.
    list.setItemDelegate(new TabStopDelegate(&list, dialogUnitsToPixels(list, tabPosition)));
}

void ClearListControl(QComboBox& list, int32_t& tabPosition)
{
    list.clear();
    list.setItemDelegate(new TabStopDelegate(&list, dialogUnitsToPixels(list, tabPosition)));
}

// The editor's design: 800 pixels wide, 479 pixels of client height at 15
// twips per pixel, after the main window's tool bar (29) and status bar (26).
ResizeScale resizeScale(int fullWidth, int fullHeight, int menuBar, int dpi)
{
    // At 96 dpi a pixel is 15 twips: 1600 x 1033 with a menu bar of 20 leaves 958 pixels of
    // height, so x is 24000 / 12000 = 2 and y is 14370 / 7185 = 2. At 120 dpi a pixel is 12 twips
    // and the same sizes scale less.
    const double twipsPerPixel = 1440.0 / dpi;
    ResizeScale s;
    s.x = (fullWidth * twipsPerPixel) / (800.0 * 15.0);
    s.y = ((fullHeight - menuBar - 29 - 26) * twipsPerPixel) / (479.0 * 15.0);
    s.font = std::min(s.x, s.y);
    s.largeFonts = dpi == 120;
    return s;
}

double scaledLeftTwips(double left, double scaleX)
{
    // With a scale of 2, -74000 lies 1000 from the parking point and moves to 2000 from it,
    // -73000.
    return left < 0 ? (left + 75000.0) * scaleX - 75000.0 : left * scaleX;
}

void ResizeForm(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int dpi = static_cast<int>(screen->logicalDotsPerInchX());
    const ResizeScale s = resizeScale(area.width(), area.height(), 20, dpi);
    // Qt positions are pixels already scaled to the screen's resolution, so
    // the twip form of a position is pixels times 15 at the design's 96 dpi.
    struct Recorded {
        QWidget* w;
        QRect g;
        qreal pointSize;
    };
    // Only direct children are taken, all measured before any is changed. The measures are the
    // current ones, so a second call scales the scaled layout again.
    std::vector<Recorded> recorded;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        recorded.push_back({w, w->geometry(), w->font().pointSizeF()});
    for (const Recorded& r : recorded) {
        // A font sized in pixels reports a point size of -1 and is left alone.
        if (s.largeFonts && r.pointSize > 0) {
            QFont f = r.w->font();
            f.setPointSizeF(r.pointSize * s.font);
            r.w->setFont(f);
        }
        const int left = static_cast<int>(scaledLeftTwips(r.g.x() * 15.0, s.x) / 15.0);
        r.w->setGeometry(left, static_cast<int>(r.g.y() * s.y), static_cast<int>(r.g.width() * s.x),
                         static_cast<int>(r.g.height() * s.y));
    }
}

QString fileNameOnScreen(const std::string& name)
{
    // Stateless makes a sequence cut off at the end of the name count as an error instead of being
    // held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString shown = utf8(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    if (!utf8.hasError())
        return shown;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

std::string fileNameFromScreen(const QString& typed) { return typed.toUtf8().toStdString(); }

std::string fileNameFromScreen(const QString& typed, const std::string& was)
{
    // A name holding the lone byte E9 shows as "é"; encoding that text would give C3 A9, a
    // different name, so unchanged text returns the old bytes.
    return typed == fileNameOnScreen(was) ? was : fileNameFromScreen(typed);
}

} // namespace quarnel::widgets
