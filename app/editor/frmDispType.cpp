/*
 * Runs the dialog that adds and deletes display types by name. The constructor builds the widgets,
 * wraps the list in items_ and gives it with the store to DispTypeLogic, which does the work
 * behind both buttons. The name box is the meeting point: a clicked row is copied into it, Add and
 * Delete read the name from it, and the name they return is written back to it. Both run inside
 * guarded, so a std::exception becomes an error report and the dialog stays open.
 */
#include "frmDispType.h"

#include "ErrorReporter.h"
#include "WindowUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quarnel::editor {

namespace {

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

frmDispType::frmDispType(DisplayTypes& store, EditorDisplayCombo editor, std::function<void(int32_t)> help,
                         QWidget* parent)
    : QDialog(parent), help_(std::move(help))
{
    setObjectName(QStringLiteral("frmDispType"));
    setWindowTitle(QStringLiteral("Edit Display Types"));
    setModal(true);
    // Closing only hides the dialog; its creator or its parent has to free it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* listLabel = new QLabel(QStringLiteral("List of Current Displays"), this);
    lstDisplays_ = new QListWidget(this);
    lstDisplays_->setObjectName(QStringLiteral("lstDisplays"));

    auto* frame = new QGroupBox(QStringLiteral("Enter Display Type Name"), this);
    txtName_ = new QLineEdit(frame);
    txtName_->setObjectName(QStringLiteral("txtName"));
    // The limit holds for setText as well as for typing, so names from the list or the logic are
    // held to 10 characters too; "SEER D1" takes 7.
    txtName_->setMaxLength(10);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(txtName_);
    frameLayout->addWidget(new QLabel(QStringLiteral("Ex:  SEER D1"), frame));
    frameLayout->addWidget(new QLabel(QStringLiteral("[10 characters Maximum]"), frame));

    auto* cmdAdd = button(this, "cmdAdd", "&Add");
    auto* cmdDelete = button(this, "cmdDelete", "&Delete");
    auto* cmdHelp = button(this, "cmdHelp", "");
    cmdHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    cmdHelp->setToolTip(QStringLiteral("Help"));
    cmdHelp->setAccessibleName(QStringLiteral("Help"));
    auto* cmdCancel = button(this, "cmdCancel", "&Close");
    pnlStatus_ = new QLabel(this);
    pnlStatus_->setObjectName(QStringLiteral("pnlStatus"));
    // Plain text keeps a name containing "<" from being read as markup.
    pnlStatus_->setTextFormat(Qt::PlainText);
    pnlStatus_->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* right = new QVBoxLayout;
    right->addWidget(frame);
    right->addWidget(cmdAdd);
    right->addWidget(cmdDelete);
    right->addStretch();
    right->addWidget(cmdHelp);
    right->addWidget(cmdCancel);
    auto* left = new QVBoxLayout;
    left->addWidget(listLabel);
    left->addWidget(lstDisplays_);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addWidget(pnlStatus_);
    // Typed letters arrive in upper case wherever the focus is; a pasted
    // name keeps its letters as they are.
    widgets::UpperCaseKeys(*this);

    items_ = std::make_unique<ListWidgetItems>(*lstDisplays_);
    // The logic is built on *items_, so the wrapper must exist first; members are destroyed in
    // reverse order, so logic_ also goes before it.
    logic_ = std::make_unique<DispTypeLogic>(store, *items_, std::move(editor));
    int32_t tab = 8;
    widgets::ClearListControl(*lstDisplays_, tab);
    logic_->Open();

    connect(lstDisplays_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        txtName_->setText(item->text());
    });
    // When a click on Add takes the focus out of the box, this trim runs before the button's
    // handler reads the name.
    connect(txtName_, &QLineEdit::editingFinished, this, [this] { txtName_->setText(txtName_->text().trimmed()); });
    connect(cmdAdd, &QPushButton::clicked, this, &frmDispType::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmDispType::cmdDelete_Click);
    connect(cmdHelp, &QPushButton::clicked, this, [this] {
        if (help_)
            help_(kHelpTopic);
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::close);
}

void frmDispType::guarded(const char* procedure, const std::function<void()>& work)
{
    try {
        // Only std::exception is caught; anything else thrown passes through to the caller.
        work();
    } catch (const std::exception&) {
        shell::ReportError("frmDispType", procedure, std::string("Error in ") + procedure, false);
    }
}

void frmDispType::cmdAdd_Click()
{
    // Cleared before the attempt, so a failing Add does not leave the message of an earlier one
    // standing.
    pnlStatus_->clear();
    guarded("cmdAdd_Click", [this] {
        const auto r = logic_->Add(txtName_->text().toLatin1().toStdString());
        txtName_->setText(latin1(r.name));
        pnlStatus_->setText(latin1(r.status));
    });
}

void frmDispType::cmdDelete_Click()
{
    guarded("cmdDelete_Click", [this] {
        // If Delete throws, setText is never reached and the box keeps the typed name.
        txtName_->setText(latin1(logic_->Delete(txtName_->text().toLatin1().toStdString()).name));
    });
}

} // namespace quarnel::editor
