#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::shell {

// One numbered topic of the program's help file.
struct HelpTopic {
    int32_t number = 0;
    std::string group;   // the contents heading it stands under
    std::string title;
    std::string html;    // the topic's own markup, heading included
    std::string text;    // the same as plain text, for the search
};

// The program's help file read into its numbered topics. The file is one
// HTML document whose topics are the blocks
//     <div class="topic" id="tN" data-group="Heading"> ... </div>
// (N the topic number; no block holds another div), so that it also reads
// as an ordinary page in any browser, its links "#tN" leading from topic to
// topic.
class HelpFile {
public:
    // Throws std::runtime_error naming the file when it cannot be read or
    // holds no topic.
    static HelpFile load(const std::string& path);
    static HelpFile parse(const std::string& html, const std::string& sourceName);

    const std::vector<HelpTopic>& topics() const { return topics_; }
    const HelpTopic* find(int32_t number) const;
    // The document's style sheet (the text of its <style> element).
    const std::string& style() const { return style_; }
    const std::string& path() const { return path_; }

    // The topics that hold every word of `words` (case-blind; in the title
    // or the text): those whose title holds them all first, then the rest,
    // each part in the file's order. Empty words: no topic.
    std::vector<const HelpTopic*> search(const std::string& words) const;

private:
    std::vector<HelpTopic> topics_;
    std::string style_;
    std::string path_;
};

} // namespace quarnel::shell
