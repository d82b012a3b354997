#pragma once

#include "StagingEditor.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

// The editor as the staging windows see it: every call recorded in order.
class RecordingEditor : public staging::StagingEditor {
public:
    void RunEdits() override { calls.push_back("RunEdits"); }
    void RepaintEditor() override { calls.push_back("Repaint"); }
    void SetValueText(const std::string& text) override
    {
        valueBox = text;
        calls.push_back("Value=" + text);
    }
    void ClickOk() override { calls.push_back("OK:" + valueBox); }

    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }

    std::string valueBox = "unchanged";
    std::vector<std::string> calls;
};

// An input box that answers from a script (none: Cancel) and records each
// prompt and title it was shown with.
class ScriptedInputBox {
public:
    staging::InputBoxFn fn()
    {
        return [this](const std::string& prompt, const std::string& title, const std::string&) {
            asked.push_back(title + ": " + prompt);
            if (answers.empty())
                return std::optional<std::string>();
            std::optional<std::string> a = answers.front();
            answers.pop_front();
            return a;
        };
    }

    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> asked;
};

} // namespace quarnel::test
