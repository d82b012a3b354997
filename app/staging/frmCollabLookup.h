#pragma once

#include "CollabLookupLogic.h"
#include "SchemaTable.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;
class QScrollBar;
class QTableWidget;

namespace quarnel::staging {

// The schema table window: the schema's name, the looked-up field, the
// table's notes, the table as a grid of codes and descriptions, and its
// footnotes, on a canvas that two scroll bars move inside a viewport.
// Modeless, owned by the main window; a pick goes through CollabLookupLogic.
//
// Measures are pixels, as the filling sets them; grid row heights are
// computed in twips, the table's own unit, and shown in pixels.
class frmCollabLookup : public QWidget {
    Q_OBJECT
public:
    // The loading step: counts 0, placed against the screen's right edge,
    // the grid's design height noted.
    frmCollabLookup(CollabLookupLogic& logic, QWidget* owner);

    // Fills the window with `table`, replacing whatever an earlier request
    // left in it, and selects the first data row without picking it.
    void Fill(const SchemaTableContent& table);
    // Places the footnotes under the grid, sizes the canvas and scroll bars
    // to the window; grows the grid once when its last row is hidden.
    void RearrangeControls();

    int16_t NoteCount = 0;
    int16_t FootnoteCount = 0;

    // The grid's row and the text of its code column, as the pick reads them.
    QTableWidget* grid() const { return grid_; }
    bool expanded() const { return expanded_; }

signals:
    void unloaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearLines();
    QLabel* textLine(const char* name, const std::string& text, int top);
    QWidget* bullet(int top);
    int fullGridHeight() const;
    std::string codeOfRow(int flexRow) const;
    void pick(int flexRow);
    void toggleExpand();

    CollabLookupLogic& logic_;
    QWidget* Picture2_;
    QWidget* Picture1_;
    QLabel* lblSchema_;
    QLabel* lblTable_;
    QTableWidget* grid_;
    QPushButton* cmdExpand_;
    QScrollBar* HScroll1_;
    QScrollBar* VScroll1_;
    std::vector<QLabel*> lblNote_, lblFootnote_;
    std::vector<QWidget*> picBullets_;
    int savedGridHeight_ = 0;
    bool expanded_ = false;
    int pressRow_ = -1;   // the current row when a mouse press began
};

} // namespace quarnel::staging
