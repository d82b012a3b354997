/*
 * Lays out one schema table with its notes and footnotes, and turns the user's choice of a row
 * into a pick. Fill rebuilds the labels, bullets and grid cells, then hands over to
 * RearrangeControls, which places whatever depends on the grid's height and the window's size; a
 * resize and the Expand button run that same step. A changed row, a click on the current row and
 * the Enter key pass a row number counted from 1 and the row's stored code to CollabLookupLogic,
 * whose answer decides whether the window closes. A double click closes it without asking. Closing
 * signals the owner first and deletes the window later.
 */
#include "frmCollabLookup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace quarnel::staging {

namespace {

// Pixel positions on the canvas, not twips; a bullet stands 20 pixels left of the text line it
// marks.
constexpr int kTextLeft = 50, kTextWidth = 550, kBulletLeft = 30, kFirstNoteTop = 60;
// Fill uses this width both for the column and for measuring the wrapped text, so the row heights
// hold only while the two agree.
constexpr int kDescriptionWidthTwips = 3000;
constexpr int kCodeColumnWidth = 64;

// Latin-1 maps each byte to one character, so codeOfRow can turn the text back into the same
// bytes.
QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// There are 1440 twips to the inch: 96 dpi gives 15 twips to a pixel, 120 dpi gives 12. The lower
// bound of 1 rules out a division by zero.
double twipsPerPixel(const QWidget& w) { return 1440.0 / std::max(1, w.logicalDpiY()); }

int toPixels(const QWidget& w, double twips) { return static_cast<int>(std::lround(twips / twipsPerPixel(w))); }

QFont sansSerif(double points, bool bold)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

frmCollabLookup::frmCollabLookup(CollabLookupLogic& logic, QWidget* owner) : QWidget(owner, Qt::Window), logic_(logic)
{
    setObjectName(QStringLiteral("frmCollabLookup"));
    setWindowTitle(QStringLiteral("Collaborative Stage Lookup"));

    Picture2_ = new QWidget(this);
    Picture2_->setObjectName(QStringLiteral("Picture2"));
    // A bare QWidget paints no background of its own; with auto fill on it paints the colour of
    // its palette.
    Picture2_->setAutoFillBackground(true);
    Picture2_->setPalette(QPalette(Qt::white));
    // Being a child of Picture2_, the canvas is clipped to the viewport's rectangle, which is what
    // makes moving it look like scrolling.
    Picture1_ = new QWidget(Picture2_);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setAutoFillBackground(true);
    Picture1_->setPalette(QPalette(Qt::white));

    // The staging library's texts are shown as they stand.
    lblSchema_ = new QLabel(Picture1_);
    lblSchema_->setObjectName(QStringLiteral("lblSchema"));
    lblSchema_->setFont(sansSerif(8.25, true));
    lblTable_ = new QLabel(Picture1_);
    lblTable_->setObjectName(QStringLiteral("lblTable"));
    lblTable_->setFont(sansSerif(12, true));
    for (QLabel* l : {lblSchema_, lblTable_})
        l->setTextFormat(Qt::PlainText);

    grid_ = new QTableWidget(Picture1_);
    grid_->setObjectName(QStringLiteral("MSFlexGrid1"));
    grid_->setFont(sansSerif(8.25, false));
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionsClickable(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setWordWrap(true);
    grid_->horizontalHeader()->setDefaultSectionSize(kCodeColumnWidth);
    // At 96 dpi this is 16, 0, 561 by 233 pixels. The top of 0 is provisional, as Fill moves the
    // grid below the notes.
    grid_->setGeometry(toPixels(*this, 240), 0, toPixels(*this, 8415), toPixels(*this, 3495));
    // Mouse presses arrive at the viewport and key presses at the table itself, so eventFilter has
    // to watch both.
    grid_->viewport()->installEventFilter(this);
    grid_->installEventFilter(this);

    cmdExpand_ = new QPushButton(QStringLiteral("Expand"), Picture1_);
    cmdExpand_->setObjectName(QStringLiteral("cmdExpand"));
    // Level with the schema's name at the grid's right edge: at its design
    // place (240, 720 twips, which is 16, 48 pixels) it would cover the
    // first note line (top 60) and its bullet.
    const int expandWidth = toPixels(*this, 1215);
    cmdExpand_->setGeometry(grid_->x() + grid_->width() - expandWidth, 10, expandWidth, toPixels(*this, 375));

    HScroll1_ = new QScrollBar(Qt::Horizontal, this);
    HScroll1_->setObjectName(QStringLiteral("HScroll1"));
    VScroll1_ = new QScrollBar(Qt::Vertical, this);
    VScroll1_->setObjectName(QStringLiteral("VScroll1"));
    HScroll1_->setSingleStep(10);
    VScroll1_->setSingleStep(10);

    // The canvas moves against the scroll value, and each bar changes its own axis and keeps the
    // other.
    connect(HScroll1_, &QScrollBar::valueChanged, this, [this](int v) { Picture1_->move(-v, Picture1_->y()); });
    connect(VScroll1_, &QScrollBar::valueChanged, this, [this](int v) { Picture1_->move(Picture1_->x(), -v); });
    connect(cmdExpand_, &QPushButton::clicked, this, &frmCollabLookup::toggleExpand);
    // Moving to another column of the same row is no new pick, and row -1, meaning no current
    // cell, has no code to offer. The added 1 makes room for the header, which counts as row 0 in
    // a pick.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (row != previousRow && row >= 0)
            pick(row + 1);
    });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) {
        // A press that moved the selection has picked already.
        if (row == pressRow_)
            pick(row + 1);
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        logic_.DoubleClick();
        close();
    });

    // Loading: against the screen's right edge, nearly its full height.
    const QRect screen = (owner != nullptr ? owner->screen() : QApplication::primaryScreen())->availableGeometry();
    // On a screen 1920 pixels wide starting at 0, the width is 1097 and the left edge 1920 - 1097
    // = 823. QRect::right() is the last pixel inside the rectangle, hence the added 1.
    const int width = static_cast<int>(screen.width() / 1.75);
    setGeometry(screen.right() + 1 - width, screen.top(), width, screen.height() - toPixels(*this, 500));
    // Noted before anything can grow the grid; Fill goes back to this height for each new table.
    savedGridHeight_ = grid_->height();
}

// Deletes the labels and bullets at once and empties the lists with them, so that no list keeps a
// dangling pointer. The counts must drop to 0 in the same step because RearrangeControls uses them
// as indexes into these lists.
void frmCollabLookup::clearLines()
{
    for (auto* set : {&lblNote_, &lblFootnote_})
        for (QLabel* l : *set)
            delete l;
    for (QWidget* b : picBullets_)
        delete b;
    lblNote_.clear();
    lblFootnote_.clear();
    picBullets_.clear();
    NoteCount = 0;
    FootnoteCount = 0;
}

QLabel* frmCollabLookup::textLine(const char* name, const std::string& text, int top)
{
    auto* line = new QLabel(latin1(text), Picture1_);
    line->setObjectName(QString::fromLatin1(name));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setAttribute(Qt::WA_TranslucentBackground);
    // The height follows from wrapping at the fixed width, with one line of the font as the least,
    // so an empty text still takes up a line.
    line->setGeometry(kTextLeft, top, kTextWidth, std::max(line->heightForWidth(kTextWidth), line->fontMetrics().height()));
    // A child added to a parent that is already visible stays hidden until shown, which is the
    // case when the window is filled again.
    line->show();
    return line;
}

QWidget* frmCollabLookup::bullet(int top)
{
    auto* b = new QWidget(Picture1_);
    b->setObjectName(QStringLiteral("picBullets"));
    b->setAutoFillBackground(true);
    b->setPalette(QPalette(Qt::black));
    b->setGeometry(kBulletLeft, top + 5, 3, 3);
    b->show();
    // The order of this list matters: the bullets of the notes come first, then those of the
    // footnotes.
    picBullets_.push_back(b);
    return b;
}

void frmCollabLookup::Fill(const SchemaTableContent& table)
{
    // A second request finds the earlier table here: start again from empty.
    clearLines();
    // Setting the bars to 0 also brings the canvas back to its origin through their valueChanged
    // slots.
    HScroll1_->setValue(0);
    VScroll1_->setValue(0);
    expanded_ = false;
    cmdExpand_->setText(QStringLiteral("Expand"));
    grid_->setFixedHeight(savedGridHeight_);

    // Holds back the grid's signals until the end of the method. Without it, selecting the first
    // row below would emit currentCellChanged and count as a pick by the user.
    const QSignalBlocker quiet(grid_);
    const int columns = static_cast<int>(table.headers.size());
    const int rows = static_cast<int>(table.cells.size());
    grid_->clear();
    grid_->setColumnCount(columns);
    grid_->setRowCount(rows);
    QStringList headers;
    for (const std::string& h : table.headers)
        headers << latin1(h);
    grid_->setHorizontalHeaderLabels(headers);
    for (int j = 0; j < columns; ++j)
        grid_->horizontalHeaderItem(j)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int descriptionWidth = toPixels(*this, kDescriptionWidthTwips);
    grid_->setColumnWidth(table.descriptionColumn, descriptionWidth);

    const double tpp = twipsPerPixel(*this);
    const int lineHeightTwips = static_cast<int>(std::lround(QFontMetrics(QApplication::font()).height() * tpp));
    const QFontMetrics gridFont(grid_->font());
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const std::string& text = table.cells[static_cast<size_t>(i)][static_cast<size_t>(j)];
            QString shown = latin1(text);
            // The cell shows plain line feeds, while the item's user data keeps the text as
            // delivered; codeOfRow reads the latter.
            if (j == table.descriptionColumn)
                shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            auto* item = new QTableWidgetItem(shown);
            item->setData(Qt::UserRole, latin1(text));
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            grid_->setItem(i, j, item);
            if (j == table.descriptionColumn && !text.empty()) {
                // Measures the text in a box of the column's width less 6 pixels, 194 of 200 at 96
                // dpi. The box is made very tall so that its height sets no limit on the wrapping.
                const QRect wrapped =
                    gridFont.boundingRect(QRect(0, 0, descriptionWidth - 6, 1 << 20), Qt::TextWordWrap, shown);
                // A wrapped height of 39 pixels at a line spacing of 13 gives 3 lines. The inner
                // bound prevents a division by zero, the outer one keeps at least one line.
                const int lines = std::max(1, wrapped.height() / std::max(1, gridFont.lineSpacing()));
                grid_->setRowHeight(i, toPixels(*this, SchemaRowHeightTwips(lines, lineHeightTwips)));
            }
        }
    }

    lblSchema_->setText(latin1(table.schemaName));
    lblSchema_->adjustSize();
    lblSchema_->move(20, 10);
    lblTable_->setText(latin1(table.fieldDescription));
    lblTable_->adjustSize();
    lblTable_->move(30, 30);

    // The counts are 16 bits wide, so they are capped at 32767 before the cast; texts beyond that
    // number get no label.
    NoteCount = static_cast<int16_t>(std::min<size_t>(table.notes.size(), INT16_MAX));
    FootnoteCount = static_cast<int16_t>(std::min<size_t>(table.footnotes.size(), INT16_MAX));
    int top = kFirstNoteTop;
    // Starting value for a table without notes: the grid then begins as if one line of text stood
    // at the first note's place.
    int lastNoteBottom = kFirstNoteTop + fontMetrics().height();
    for (int k = 0; k < NoteCount; ++k) {
        QLabel* line = textLine("lblNote", table.notes[static_cast<size_t>(k)], top);
        lblNote_.push_back(line);
        bullet(top);
        lastNoteBottom = line->y() + line->height();
        // With a first note at 60 that is 13 pixels high, the next one starts at 78; if it was the
        // last, the grid starts at 83.
        top = lastNoteBottom + 5;
    }
    grid_->move(grid_->x(), lastNoteBottom + 10);
    // The footnotes are made at top 0 because their place depends on the grid's final height,
    // which RearrangeControls settles at the end.
    for (int k = 0; k < FootnoteCount; ++k) {
        QLabel* line = textLine("lblFootnote", table.footnotes[static_cast<size_t>(k)], 0);
        lblFootnote_.push_back(line);
        bullet(0);
    }

    if (rows > 0) {
        grid_->setCurrentCell(0, 0);
        grid_->selectRow(0);
    }
    RearrangeControls();
}

// Header, rows, the grid's own horizontal bar if visible, and 6 pixels to spare: a header of 24
// and ten rows of 20 come to 230.
int frmCollabLookup::fullGridHeight() const
{
    int sum = grid_->horizontalHeader()->height();
    for (int i = 0; i < grid_->rowCount(); ++i)
        sum += grid_->rowHeight(i);
    // A horizontal scroll bar of the grid's own would hide the last row.
    if (grid_->horizontalScrollBar()->isVisible())
        sum += grid_->horizontalScrollBar()->height();
    return sum + 6;
}

void frmCollabLookup::RearrangeControls()
{
    // The row positions read next are relative to the viewport, so the grid must stand at its top
    // for them to tell whether the whole table fits.
    grid_->scrollToTop();
    const int last = grid_->rowCount() - 1;
    if (last >= 0) {
        const int bottom = grid_->rowViewportPosition(last) + grid_->rowHeight(last);
        const bool hidden = grid_->rowViewportPosition(last) < 0 || bottom > grid_->viewport()->height();
        // Grown once per call: a row hidden behind the grid's own scroll bar
        // would otherwise ask for growth without end.
        if (hidden && fullGridHeight() > grid_->height())
            grid_->setFixedHeight(fullGridHeight());
    }

    const int gridBottom = grid_->y() + grid_->height();
    int top = gridBottom + 10;
    int footnoteHeights = 0;
    for (int k = 0; k < FootnoteCount; ++k) {
        QLabel* line = lblFootnote_[static_cast<size_t>(k)];
        line->setGeometry(kTextLeft, top, kTextWidth,
                          std::max(line->heightForWidth(kTextWidth), line->fontMetrics().height()));
        line->show();
        // Skips the bullets of the notes: with 2 notes, the first footnote has bullet 2.
        QWidget* b = picBullets_[static_cast<size_t>(NoteCount + k)];
        b->move(kBulletLeft, top + 5);
        b->show();
        footnoteHeights += line->height();
        top += line->height();
    }
    // Without footnotes the canvas still keeps room for one line of text.
    if (FootnoteCount == 0)
        footnoteHeights = fontMetrics().height();

    // With the grid ending at 316 and one footnote of 13 pixels, the canvas is 429 high.
    const int canvasHeight = gridBottom + 100 + footnoteHeights;
    // The text lines' left edge, their width and a margin.
    const int canvasWidth = kTextLeft + kTextWidth + 10;
    Picture1_->resize(canvasWidth, canvasHeight);

    // The bars take their strips from the window's bottom and right edges; the bound of 0 covers a
    // window smaller than a bar.
    const int viewportHeight = std::max(0, height() - HScroll1_->sizeHint().height());
    const int viewportWidth = std::max(0, width() - VScroll1_->sizeHint().width());
    Picture2_->setGeometry(0, 0, viewportWidth, viewportHeight);
    // The range is the part of the canvas that does not fit: 429 in a viewport of 400 scrolls from
    // 0 to 29. A canvas that fits leaves the range 0 to 0, and a value beyond a shrunken range is
    // pulled in, which moves the canvas too.
    VScroll1_->setRange(0, std::max(0, canvasHeight - viewportHeight));
    HScroll1_->setRange(0, std::max(0, canvasWidth - viewportWidth));
    VScroll1_->setPageStep(std::max(1, viewportHeight));
    HScroll1_->setPageStep(std::max(1, viewportWidth));
    VScroll1_->setGeometry(viewportWidth, 0, VScroll1_->sizeHint().width(), viewportHeight);
    HScroll1_->setGeometry(0, viewportHeight, viewportWidth, HScroll1_->sizeHint().height());
}

void frmCollabLookup::toggleExpand()
{
    if (!expanded_) {
        // The height is set before the controls are arranged, since footnotes and canvas are
        // measured from the grid's bottom.
        grid_->setFixedHeight(fullGridHeight());
        RearrangeControls();
        expanded_ = true;
        cmdExpand_->setText(QStringLiteral("Restore"));
    } else {
        grid_->setFixedHeight(savedGridHeight_);
        expanded_ = false;
        RearrangeControls();
        cmdExpand_->setText(QStringLiteral("Expand"));
    }
}

// Takes the row as a pick counts it, from 1, so row 1 reads item row 0. A row without an item,
// such as 0, yields an empty code.
std::string frmCollabLookup::codeOfRow(int flexRow) const
{
    const QTableWidgetItem* item = grid_->item(flexRow - 1, 0);
    return item == nullptr ? std::string() : item->data(Qt::UserRole).toString().toLatin1().toStdString();
}

void frmCollabLookup::pick(int flexRow)
{
    if (logic_.Pick(flexRow, codeOfRow(flexRow)) == CollabLookupLogic::Outcome::Accepted)
        close();
}

bool frmCollabLookup::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the table handles the press, so this is still the old row. With row 0
    // current, a click on row 2 picks through currentCellChanged, and the click handler sees 2
    // against 0 and stays quiet; a second click on row 2 changes no cell, and the handler picks.
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonPress)
        pressRow_ = grid_->currentRow();
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // With no current cell this is row 0 with an empty code, and the logic decides what
            // comes of it.
            const int row = grid_->currentRow() + 1;
            if (logic_.Enter(row, codeOfRow(row)))
                close();
            // The key is used up here and does not reach the table.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmCollabLookup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RearrangeControls();
}

void frmCollabLookup::closeEvent(QCloseEvent* event)
{
    // The owner is told while the window still exists. Deletion waits for the event loop because
    // close() is called from inside the grid's own signals and the event filter.
    event->accept();
    emit unloaded();
    deleteLater();
}

} // namespace quarnel::staging
