#pragma once

#include "HelpFile.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

namespace quarnel::shell {

// The help viewer: the program's help file, one topic at a time, beside its
// contents (the topics under their headings) and a search over the topics
// (every word typed must occur in a topic). Links between topics stay inside
// the viewer. Modeless; the program keeps one (ContextHelp).
class frmHelp : public QWidget {
    Q_OBJECT
public:
    explicit frmHelp(HelpFile file, QWidget* parent = nullptr);

    // Shows topic `number`; a number the file lacks shows a note saying so
    // beside the contents and answers false.
    bool showTopic(int32_t number);
    // The contents tab, or the search tab with the focus in its box.
    void showContents();
    void showSearch();

    // The topic shown (0 when none) and its anchor in the file, "t" and the
    // number ("" when none).
    int32_t currentTopic() const { return current_; }
    QString currentAnchor() const;
    const HelpFile& file() const { return file_; }

private:
    void fillContents();
    void runSearch(const QString& words);
    void printTopic();

    HelpFile file_;
    int32_t current_ = 0;
    QTabWidget* tabHelp_;
    QTreeWidget* tvwContents_;
    QLineEdit* txtSearch_;
    QListWidget* lstTopics_;
    QTextBrowser* txtTopic_;
};

} // namespace quarnel::shell
