/*
 * Runs two dialogs: one picks and orders the fields of a display type, the other sets the
 * properties of one chosen field. The first wraps its three lists and hands them to GrdFldsLogic;
 * after that, buttons, double clicks and drops only call logic_. ChooseDisplay, Save and
 * CloseButton also receive the dialog itself, whose setStatusText and setProgress fill the bottom
 * line. Drops are taken from Qt by eventFilter and passed on as row numbers. frmDispProp works on
 * the same logic object while it is open on top.
 */
#include "frmGrdFlds.h"

#include "ErrorReporter.h"
#include "WindowUtils.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quarnel::editor {

namespace {

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

QPushButton* button(QWidget* parent, const char* name, const char* caption, QStyle::StandardPixmap icon = {})
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // The zero enumerator stands for "no icon", so the standard pixmap with that value cannot be
    // asked for through this helper.
    if (icon != QStyle::StandardPixmap{})
        b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

QListWidget* list(QWidget* parent, const char* name)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setDragEnabled(true);
    l->setAcceptDrops(true);
    l->viewport()->setAcceptDrops(true);
    l->setDragDropMode(QAbstractItemView::DragDrop);
    // After a drag that ends as a move, Qt's view deletes the dragged rows from the source list.
    // Copying leaves every change of the lists to logic_.
    l->setDefaultDropAction(Qt::CopyAction);
    return l;
}

} // namespace

frmGrdFlds::frmGrdFlds(DisplayTypes& store, DisplayFieldSet& fieldSet, NAACCRLayout& layout,
                       EditorSession& session, std::function<void(int32_t)> help, QWidget* parent)
    : QDialog(parent), help_(std::move(help))
{
    setObjectName(QStringLiteral("frmGrdFlds"));
    setWindowTitle(QStringLiteral("Display Fields Selection"));
    setModal(true);

    lstDisplays_ = new QListWidget(this);
    lstDisplays_->setObjectName(QStringLiteral("lstDisplays"));
    lstFrom_ = list(this, "lstFrom");
    lstTo_ = list(this, "lstTo");
    lblProject_ = new QLabel(this);
    lblProject_->setObjectName(QStringLiteral("lblProject"));
    lblProject_->setTextFormat(Qt::PlainText);
    lblDragDrop_ = new QLabel(this);
    lblDragDrop_->setObjectName(QStringLiteral("lblDragDrop"));
    lblDragDrop_->hide();
    pnlStatus_ = new QLabel(this);
    pnlStatus_->setObjectName(QStringLiteral("pnlStatus"));
    pnlStatus_->setTextFormat(Qt::PlainText);
    pnlStatus_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlBar_ = new QProgressBar(this);
    pnlBar_->setObjectName(QStringLiteral("pnlBar"));
    // Matches the percent setProgress takes; QProgressBar ignores a value outside its range and
    // keeps the old one.
    pnlBar_->setRange(0, 100);
    pnlBar_->setValue(0);
    pnlBar_->setTextVisible(false);

    auto* cmdAdd = button(this, "cmdAdd", "", QStyle::SP_ArrowRight);
    auto* cmdDel = button(this, "cmdDel", "", QStyle::SP_ArrowLeft);
    auto* cmdUp = button(this, "cmdUp", "", QStyle::SP_ArrowUp);
    auto* cmdDown = button(this, "cmdDown", "", QStyle::SP_ArrowDown);
    auto* cmdClear = button(this, "cmdClear", "", QStyle::SP_DialogResetButton);
    auto* cmdProperties = button(this, "cmdProperties", "&Properties");
    auto* cmdApply = button(this, "cmdApply", "&Save");
    auto* cmdCancel = button(this, "cmdCancel", "&Close");
    auto* cmdHelp = button(this, "cmdHelp", "", QStyle::SP_DialogHelpButton);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Select Display"), this), 0, 0);
    grid->addWidget(lstDisplays_, 1, 0, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Select From Fields Below to Add to Limited View for the Project"), this),
                    0, 1);
    grid->addWidget(lstFrom_, 1, 1, 3, 1);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(cmdAdd);
    moves->addWidget(cmdDel);
    moves->addStretch();
    grid->addLayout(moves, 1, 2, 3, 1);
    auto* toHeader = new QVBoxLayout;
    toHeader->addWidget(new QLabel(QStringLiteral("Selected Fields for Limited View"), this));
    toHeader->addWidget(lblProject_);
    grid->addLayout(toHeader, 0, 3);
    grid->addWidget(lstTo_, 1, 3, 3, 1);
    auto* order = new QVBoxLayout;
    order->addStretch();
    order->addWidget(cmdUp);
    order->addWidget(new QLabel(QStringLiteral("s e q u e n c e"), this));
    order->addWidget(cmdDown);
    order->addWidget(new QLabel(QStringLiteral("Clear List"), this));
    order->addWidget(cmdClear);
    order->addStretch();
    grid->addLayout(order, 1, 4, 3, 1);
    // The three lists share the width 1 to 2 to 2, with the displays list narrowest; the two
    // button columns have no stretch and stay at their natural width.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(3, 1);   // the lists take the height, not their captions
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdProperties);
    buttons->addStretch();
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    auto* status = new QHBoxLayout;
    status->addWidget(pnlStatus_, 3);
    status->addWidget(pnlBar_, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(buttons);
    all->addLayout(status);
    resize(900, 480);

    // The flags after a field's description stand at one tab stop.
    int32_t flagsTab = 105;
    widgets::ClearListControl(*lstTo_, flagsTab);
    // The wrappers come before logic_, which is built from all three.
    displays_ = std::make_unique<ListWidgetItems>(*lstDisplays_);
    from_ = std::make_unique<ListWidgetItems>(*lstFrom_);
    to_ = std::make_unique<ListWidgetItems>(*lstTo_);
    logic_ = std::make_unique<GrdFldsLogic>(store, fieldSet, layout, session,
                                            GrdFldsLists{*displays_, *from_, *to_}, [this] { lblDragDrop_->hide(); });
    // A failure here is reported and construction goes on, so the buttons are still connected and
    // the dialog can be closed.
    guarded("Form_Load", [this] { logic_->Open(); });

    connect(lstDisplays_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        guarded("lstDisplays_Click", [&] {
            // If ChooseDisplay throws, the label keeps its former text, since setText is never
            // reached.
            lblProject_->setText(latin1(logic_->ChooseDisplay(lstDisplays_->row(item), *this)));
        });
    });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { logic_->Add(); });
    // The double click makes the same call as the button, so both ways of adding follow the same
    // rules. The clicked item is not passed on; Add takes no argument and has to find the field
    // from the lists.
    connect(lstFrom_, &QListWidget::itemDoubleClicked, this, [this] { logic_->Add(); });
    connect(cmdDel, &QPushButton::clicked, this, [this] { logic_->Del(); });
    connect(lstTo_, &QListWidget::itemDoubleClicked, this, [this] { logic_->Del(); });
    connect(cmdUp, &QPushButton::clicked, this, [this] { logic_->Up(); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { logic_->Down(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { logic_->Clear(); });
    connect(cmdProperties, &QPushButton::clicked, this, &frmGrdFlds::openProperties);
    connect(cmdApply, &QPushButton::clicked, this, [this] { guarded("cmdApply_Click", [this] { logic_->Save(*this); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        guarded("cmdCancel_Click", [this] { logic_->CloseButton(*this); });
        // Stands outside guarded, so the dialog closes even when CloseButton failed and the error
        // was reported.
        close();
    });
    connect(cmdHelp, &QPushButton::clicked, this, [this] {
        if (help_)
            help_(kHelpTopic);
    });
    // Qt delivers drag events to a list's viewport, not to the list, so the filter sits there.
    // lstDisplays_ gets no filter and is no drop target.
    for (QListWidget* l : {lstFrom_, lstTo_})
        l->viewport()->installEventFilter(this);
}

frmGrdFlds::~frmGrdFlds() = default;

void frmGrdFlds::guarded(const char* procedure, const std::function<void()>& work)
{
    try {
        // The work runs before guarded returns, which is why callers may capture locals by
        // reference, as the click on lstDisplays_ does.
        work();
    } catch (const std::exception&) {
        shell::ReportError("frmGrdFlds", procedure, std::string("Error in ") + procedure, false);
    }
}

void frmGrdFlds::openProperties()
{
    // Must be asked first, because frmDispProp reads the selected field's properties in its
    // constructor.
    if (!logic_->CanOpenProperties())
        return;
    frmDispProp properties(*logic_, this);
    // The result is not needed: by the time exec returns, OK has already given its values to
    // logic_, and Cancel has given none.
    properties.exec();
}

void frmGrdFlds::setStatusText(const std::string& text) { pnlStatus_->setText(latin1(text)); }

void frmGrdFlds::setProgress(int32_t percent, bool showPercent)
{
    pnlBar_->setValue(percent);
    pnlBar_->setTextVisible(showPercent);
}

// Drops between and within the lists; Qt's own item moves are never used,
// so the entries keep their item data and the order rules of MoveListItem.
bool frmGrdFlds::eventFilter(QObject* watched, QEvent* event)
{
    // Tells the list by its viewport; anything else watched goes to the base class.
    QListWidget* target = watched == lstTo_->viewport() ? lstTo_ : watched == lstFrom_->viewport() ? lstFrom_ : nullptr;
    if (target == nullptr)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // Qt's drag enter and drag move events both derive from QDropEvent, so one cast serves
        // both.
        auto* e = static_cast<QDropEvent*>(event);
        // Only drags from this dialog's two lists are accepted. A drag from another program has a
        // null source and is ignored.
        if (e->source() == lstFrom_ || e->source() == lstTo_) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        // Returning true keeps the event from the list's own handler, which would otherwise judge
        // the drag by its own rules.
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        const bool fromLstTo = e->source() == lstTo_;
        if (e->source() == lstFrom_ || e->source() == lstTo_) {
            if (target == lstTo_) {
                const QModelIndex at = lstTo_->indexAt(e->position().toPoint());
                // The row under the pointer, or the count when the drop falls on empty space. With
                // five entries, a drop on the third gives 2 and one below the last gives 5.
                logic_->DropOnTo(fromLstTo, at.isValid() ? at.row() : lstTo_->count());
            } else {
                // No row is passed here, only whether the entry came from lstTo_.
                logic_->DropOnFrom(fromLstTo);
            }
        }
        // Reported as a copy even though logic_ may have moved the entry; a move would make the
        // source view remove its selected rows as well.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Needs a selected field and a logic object that outlives the dialog, since only a reference is
// kept. The dialog does not check the selection itself; openProperties does that through
// CanOpenProperties.
frmDispProp::frmDispProp(GrdFldsLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName(QStringLiteral("frmDispProp"));
    setModal(true);
    auto* chkProtected =
        new QCheckBox(QStringLiteral("Protected   (When selected, cannot be edited by user)"), this);
    chkProtected->setObjectName(QStringLiteral("chkProtected"));
    auto* chkInvisible = new QCheckBox(QStringLiteral("Invisible   (When selected, will not be visible but can still "
                                                      "participate in edits and receive Default Values."),
                                       this);
    chkInvisible->setObjectName(QStringLiteral("chkInvisible"));
    auto* txtDefault = new QLineEdit(this);
    txtDefault->setObjectName(QStringLiteral("txtDefault"));
    auto* cmdOK = button(this, "cmdOK", "OK");
    auto* cmdCanx = button(this, "cmdCanx", "Cancel");
    auto* defaults = new QHBoxLayout;
    defaults->addWidget(new QLabel(QStringLiteral("Default Value:"), this));
    defaults->addWidget(txtDefault);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCanx);
    auto* all = new QVBoxLayout(this);
    all->addWidget(chkProtected);
    all->addWidget(chkInvisible);
    all->addLayout(defaults);
    all->addLayout(buttons);

    const GrdFldsLogic::Properties p = logic_.PropertiesOfSelected();
    setWindowTitle(latin1(p.caption));
    chkProtected->setChecked(p.isProtected);
    chkInvisible->setChecked(p.invisible);
    txtDefault->setText(latin1(p.defaultValue));

    // The captured widgets are children of the dialog, so the pointers stay valid as long as this
    // connection can fire.
    connect(cmdOK, &QPushButton::clicked, this, [this, chkProtected, chkInvisible, txtDefault] {
        // When PropertiesOk answers false the dialog stays open with the entries as they are, so
        // the user can correct them or cancel.
        if (logic_.PropertiesOk(chkProtected->isChecked(), chkInvisible->isChecked(),
                                txtDefault->text().toLatin1().toStdString()))
            accept();
    });
    // Nothing is passed to logic_ before OK, so Cancel has nothing to undo.
    connect(cmdCanx, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace quarnel::editor
