/*
 * Lets the user walk through drives and folders and hands the chosen path to logic_, which the tag
 * has told which working folder is meant. Choosing a drive, double-clicking a folder and the
 * initial folder all go through setPath(), which alone changes path_ and redraws the list.
 */
#include "frmFolderSelect.h"

#include "ConfigWidgets.h"
#include "WindowUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel::editruns {

namespace {

// Serves both as the list entry for the parent folder and as the text the double-click handler
// compares with.
constexpr const char* kUp = "..";

} // namespace

frmFolderSelect::frmFolderSelect(shell::SessionFolders& folders, shell::SessionObjects& objects,
                                 const std::string& tag, QWidget* parent)
    : QDialog(parent), logic_(folders, objects, tag)
{
    setObjectName("frmFolderSelect");
    setProperty("Tag", qtext(tag));
    setWindowTitle(qtext(logic_.caption()));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(qtext(logic_.label()), this);
    label->setObjectName("Label1");
    layout->addWidget(label);
    Drive1_ = new QComboBox(this);
    Drive1_->setObjectName("Drive1");
    for (const QFileInfo& drive : QDir::drives())
        Drive1_->addItem(QDir::toNativeSeparators(drive.absoluteFilePath()));
    layout->addWidget(Drive1_);
    current_ = new QLabel(this);
    current_->setObjectName("lblPath");
    current_->setTextFormat(Qt::PlainText);
    layout->addWidget(current_);
    Dir1_ = new QListWidget(this);
    Dir1_->setObjectName("Dir1");
    layout->addWidget(Dir1_, 1);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = namedButton("cmdOk", "&Ok", this);
    ok->setDefault(true);
    QPushButton* cancel = namedButton("cmdCancel", "&Cancel", this);
    QPushButton* help = namedButton("cmdHelp", "", this);
    help->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    widgets::SetFormFont(*this);
    resize(360, 320);

    connect(Drive1_, &QComboBox::activated, this, [this](int index) { setPath(Drive1_->itemText(index)); });
    connect(Dir1_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString name = item->text();
        // For the parent, dir() drops the last part of the path: /data/raw becomes /data. Other
        // names are resolved against the current folder.
        setPath(name == kUp ? QFileInfo(path_).dir().absolutePath() : QDir(path_).absoluteFilePath(name));
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // The window stays open when logic_ does not take the folder.
        if (logic_.Ok(widgets::fileNameFromScreen(QDir::toNativeSeparators(path_))))
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &frmFolderSelect::reject);

    std::string folder;
    if (logic_.Activate(folder))
        setPath(widgets::fileNameOnScreen(folder));
    else
        setPath(QDir::currentPath());
}

// The logic hears of the cancellation before the dialog ends.
void frmFolderSelect::reject()
{
    logic_.Cancel();
    QDialog::reject();
}

bool frmFolderSelect::setPath(const QString& folder)
{
    const QFileInfo info(folder);
    // Checked before anything is changed, so a refused folder leaves the path and list as they
    // were.
    if (!info.isDir())
        return false;
    path_ = QDir::cleanPath(info.absoluteFilePath());
    const QString root = QDir(path_).rootPath();
    // The drive entries were added with native separators, so the root is converted before the
    // search. A root that is not listed leaves the selection alone.
    const int drive = Drive1_->findText(QDir::toNativeSeparators(root));
    if (drive >= 0)
        Drive1_->setCurrentIndex(drive);
    showFolders();
    return true;
}

void frmFolderSelect::showFolders()
{
    current_->setText(QDir::toNativeSeparators(path_));
    Dir1_->clear();
    QDir dir(path_);
    // A root has no parent, so it gets no entry for going up.
    if (!dir.isRoot())
        Dir1_->addItem(kUp);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        Dir1_->addItem(name);
}

} // namespace quarnel::editruns
