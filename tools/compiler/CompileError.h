#pragma once

#include <stdexcept>
#include <string>

namespace quarnel::editc {

// Bad edit source: where it is (line and column from 1) and what is wrong.
class CompileError : public std::runtime_error {
public:
    CompileError(int line, int column, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message),
          line_(line), column_(column), message_(message)
    {
    }

    int line() const { return line_; }
    int column() const { return column_; }
    const std::string& message() const { return message_; }

private:
    int line_;
    int column_;
    std::string message_;
};

} // namespace quarnel::editc
