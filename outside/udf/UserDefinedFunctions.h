#pragma once

#include "Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarnel::outside {

// The per-abstract user-defined-functions component: the program hands it
// one abstract at a time, runs its functions 1..FunctionCount on it, reads
// each function's result code and message, and takes the record back when a
// function changed it.
//
// Result codes: 0 no finding; 1000-1999 an event to log; 2000-2999 an event
// whose description tells whether the record changed; 3000-3999 the
// abstract must leave the in-process store; 4000-4999 the record changed.
class UserDefinedFunctions {
public:
    virtual ~UserDefinedFunctions() = default;
    virtual std::string RecordText() const = 0;
    virtual void setRecordText(const std::string& record) = 0;
    virtual int16_t FunctionCount() const = 0;
    virtual int16_t RunFunction(int16_t& index) = 0;
    // "Dummy" marks a stand-by component whose removal codes are not obeyed.
    virtual std::string ComponentName() const = 0;
    virtual Variant FunctionMessage() const = 0;
};

// The component installed with the program: it holds no functions, so no
// abstract is handed over and nothing is checked.
class DefaultUserDefinedFunctions : public UserDefinedFunctions {
public:
    std::string RecordText() const override { return record_; }
    void setRecordText(const std::string& record) override { record_ = record; }
    int16_t FunctionCount() const override { return 0; }
    int16_t RunFunction(int16_t&) override { return 0; }
    std::string ComponentName() const override { return "Quarnel"; }
    Variant FunctionMessage() const override { return Variant(""); }

private:
    std::string record_;
};

// The component the program uses (made on first use; the default one
// unless another was installed).
UserDefinedFunctions& userDefinedFunctions();
// Installs a component (tests, a site's own); null restores the default.
void setUserDefinedFunctions(std::shared_ptr<UserDefinedFunctions> component);

} // namespace quarnel::outside
