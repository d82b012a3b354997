/*
 * Turns one HTML help document into topics held in memory, and finds them by number or by words.
 * load reads the file and hands its text to parse, which cuts out the blocks with regular
 * expressions and keeps both markup and plain text. The pointers that find and search return lead
 * into topics_, so they hold only while the HelpFile does.
 */
#include "HelpFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>

#include <stdexcept>

namespace quarnel::shell {

namespace {

std::string plainText(const QString& html)
{
    // Entities are decoded and each run of white space becomes one space, so line breaks in the
    // markup do not reach titles or search text.
    return QTextDocumentFragment::fromHtml(html).toPlainText().simplified().toStdString();
}

} // namespace

HelpFile HelpFile::load(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("The help file " + path + " cannot be read: " + f.errorString().toStdString());
    HelpFile file = parse(QString::fromUtf8(f.readAll()).toStdString(), path);
    // parse leaves the path empty; the viewer's opening compares this one with the program's help
    // path to see whether it must reload.
    file.path_ = path;
    return file;
}

HelpFile HelpFile::parse(const std::string& html, const std::string& sourceName)
{
    HelpFile file;
    const QString doc = QString::fromStdString(html);
    static const QRegularExpression styleRe("<style[^>]*>(.*?)</style>",
                                            QRegularExpression::DotMatchesEverythingOption |
                                                QRegularExpression::CaseInsensitiveOption);
    if (const auto m = styleRe.match(doc); m.hasMatch())
        file.style_ = m.captured(1).toStdString();
    // The attributes must stand in this order. The lazy body ends at the first closing div, so a
    // nested div would cut the topic short.
    static const QRegularExpression topicRe(R"re(<div class="topic" id="t(\d+)" data-group="([^"]*)">(.*?)</div>)re",
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression titleRe("<h[1-3][^>]*>(.*?)</h[1-3]>",
                                            QRegularExpression::DotMatchesEverythingOption);
    for (auto it = topicRe.globalMatch(doc); it.hasNext();) {
        const auto m = it.next();
        HelpTopic t;
        bool ok = false;
        t.number = m.captured(1).toInt(&ok);
        // Digits beyond the int range fail to convert, and that block is skipped.
        if (!ok)
            continue;
        t.group = plainText(m.captured(2));
        t.html = m.captured(3).trimmed().toStdString();
        if (const auto title = titleRe.match(m.captured(3)); title.hasMatch())
            t.title = plainText(title.captured(1));
        t.text = plainText(m.captured(3));
        file.topics_.push_back(std::move(t));
    }
    if (file.topics_.empty())
        throw std::runtime_error("The help file " + sourceName + " holds no help topic.");
    return file;
}

const HelpTopic* HelpFile::find(int32_t number) const
{
    // With duplicate numbers the first in the file wins.
    for (const HelpTopic& t : topics_)
        if (t.number == number)
            return &t;
    return nullptr;
}

std::vector<const HelpTopic*> HelpFile::search(const std::string& words) const
{
    const QStringList list = QString::fromStdString(words).split(' ', Qt::SkipEmptyParts);
    std::vector<const HelpTopic*> inTitle, inText;
    if (list.isEmpty())
        return inTitle;
    auto holdsAll = [&list](const std::string& s) {
        const QString q = QString::fromStdString(s);
        for (const QString& w : list)
            if (!q.contains(w, Qt::CaseInsensitive))
                return false;
        return true;
    };
    // For "print report", a title with both words goes to the first list; "print" in the title and
    // "report" in the text goes to the second.
    for (const HelpTopic& t : topics_) {
        if (holdsAll(t.title))
            inTitle.push_back(&t);
        else if (holdsAll(t.title + " " + t.text))
            inText.push_back(&t);
    }
    inTitle.insert(inTitle.end(), inText.begin(), inText.end());
    return inTitle;
}

} // namespace quarnel::shell
