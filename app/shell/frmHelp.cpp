/*
 * Builds the help window and keeps its ways of reaching a topic in step. The contents tree, the
 * search hits and the links in the text all lead to showTopic, which loads the topic's HTML, keeps
 * its number in current_ and marks its entry in the tree. Signal blockers stop these updates from
 * calling back into showTopic.
 */
#include "frmHelp.h"

#include "ProgramPrinter.h"
#include "WindowUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace quarnel::shell {

namespace {

// Item data slot for a topic's number, used in the contents tree and in the search list alike.
// Group headings leave it unset, which is how a click on a heading is told from a click on a
// topic.
constexpr int kTopicRole = Qt::UserRole;

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

frmHelp::frmHelp(HelpFile file, QWidget* parent) : QWidget(parent, Qt::Window), file_(std::move(file))
{
    setObjectName("frmHelp");
    setWindowTitle("Quarnel Help");
    resize(900, 620);
    widgets::CloseOnEscape(*this);

    tabHelp_ = new QTabWidget(this);
    tabHelp_->setObjectName("tabHelp");
    tvwContents_ = new QTreeWidget(tabHelp_);
    tvwContents_->setObjectName("tvwContents");
    tvwContents_->setHeaderHidden(true);
    tabHelp_->addTab(tvwContents_, "&Contents");

    auto* search = new QWidget(tabHelp_);
    auto* sv = new QVBoxLayout(search);
    sv->addWidget(new QLabel("Type the words to find:", search));
    txtSearch_ = new QLineEdit(search);
    txtSearch_->setObjectName("txtSearch");
    sv->addWidget(txtSearch_);
    lstTopics_ = new QListWidget(search);
    lstTopics_->setObjectName("lstTopics");
    sv->addWidget(lstTopics_, 1);
    tabHelp_->addTab(search, "&Search");

    txtTopic_ = new QTextBrowser(this);
    txtTopic_->setObjectName("txtTopic");
    // With this off, a clicked link only emits anchorClicked, and the handler below decides what
    // to show.
    txtTopic_->setOpenLinks(false);
    // Must come before the first setHtml: Qt applies a default style sheet only to HTML loaded
    // afterwards.
    txtTopic_->document()->setDefaultStyleSheet(q(file_.style()));

    auto* split = new QSplitter(this);
    split->addWidget(tabHelp_);
    split->addWidget(txtTopic_);
    split->setStretchFactor(1, 1);
    // The two widths add up to the 900 of resize above; the stretch factor gives extra width to
    // the topic text.
    split->setSizes({280, 620});

    auto* cmdPrint = new QPushButton("&Print ...", this);
    cmdPrint->setObjectName("cmdPrint");
    auto* cmdClose = new QPushButton("&Close", this);
    cmdClose->setObjectName("cmdClose");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdClose);
    auto* v = new QVBoxLayout(this);
    v->addWidget(split, 1);
    v->addLayout(buttons);

    fillContents();

    connect(tvwContents_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, kTopicRole).isValid())
            showTopic(item->data(0, kTopicRole).toInt());
    });
    connect(txtSearch_, &QLineEdit::textChanged, this, &frmHelp::runSearch);
    connect(lstTopics_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            showTopic(item->data(kTopicRole).toInt());
    });
    // A link ending in #t12 has the fragment t12 and opens topic 12. Fragments that do not begin
    // with t are ignored.
    connect(txtTopic_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString f = url.fragment();
        if (f.startsWith('t'))
            showTopic(f.mid(1).toInt());
    });
    connect(cmdPrint, &QPushButton::clicked, this, &frmHelp::printTopic);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    // A file without topics leaves the text pane blank and current_ at 0.
    if (!file_.topics().empty())
        showTopic(file_.topics().front().number);
}

// Starts a new heading whenever the group differs from that of the topic before, so a group's
// topics must stand together in the file: groups A, A, B, A would give three headings.
void frmHelp::fillContents()
{
    QTreeWidgetItem* group = nullptr;
    for (const HelpTopic& t : file_.topics()) {
        if (!group || group->text(0) != q(t.group)) {
            group = new QTreeWidgetItem(tvwContents_, {q(t.group)});
            // The heading is already in the tree here, so the count is 1 only for the first one,
            // which alone starts expanded.
            group->setExpanded(tvwContents_->topLevelItemCount() == 1);
        }
        auto* item = new QTreeWidgetItem(group, {q(t.title)});
        item->setData(0, kTopicRole, t.number);
    }
}

bool frmHelp::showTopic(int32_t number)
{
    const HelpTopic* t = file_.find(number);
    if (!t) {
        current_ = 0;
        txtTopic_->setHtml("<p>This help file has no topic numbered " + QString::number(number) +
                           ". Choose a topic from the contents or search for it.</p>");
        showContents();
        return false;
    }
    current_ = number;
    txtTopic_->setHtml(q(t->html));
    // The contents follow the topic shown, without showing it again.
    for (int g = 0; g < tvwContents_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tvwContents_->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->data(0, kTopicRole).toInt() == number) {
                // setCurrentItem would otherwise emit currentItemChanged and call showTopic again
                // from inside itself.
                const QSignalBlocker block(tvwContents_);
                group->setExpanded(true);
                tvwContents_->setCurrentItem(group->child(i));
                tvwContents_->scrollToItem(group->child(i));
            }
    }
    return true;
}

QString frmHelp::currentAnchor() const
{
    return current_ > 0 ? "t" + QString::number(current_) : QString();
}

void frmHelp::showContents()
{
    tabHelp_->setCurrentIndex(0);
}

void frmHelp::showSearch()
{
    // Tab numbers follow the addTab order in the constructor: 0 is the contents, 1 the search.
    tabHelp_->setCurrentIndex(1);
    txtSearch_->setFocus();
    txtSearch_->selectAll();
}

void frmHelp::runSearch(const QString& words)
{
    // Runs at every change of the search text. Blocking the list's signals while it is rebuilt
    // keeps the shown topic in place until the user picks a hit.
    const QSignalBlocker block(lstTopics_);
    lstTopics_->clear();
    for (const HelpTopic* t : file_.search(words.toStdString())) {
        auto* item = new QListWidgetItem(q(t->title), lstTopics_);
        item->setData(kTopicRole, t->number);
    }
}

void frmHelp::printTopic()
{
    if (ChoosePrinterForPrint(this))
        PrintOnProgramPrinterOrSay([this](QPagedPaintDevice& device) {
            txtTopic_->print(&device);
            return true;
        });
}

} // namespace quarnel::shell
