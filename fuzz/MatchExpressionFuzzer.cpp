// Coverage-guided: the input is a match expression for the patient
// matcher's evaluator, with one host object as the matcher adds it. Every
// expression gives a value or a ComError; nothing else may escape, and no
// input runs past the evaluator's bounds on length and depth.

#include "ComError.h"
#include "ExpressionEvaluator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {
quarnel::outside::ExpressionEvaluator* evaluator = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using quarnel::Variant;
    static quarnel::outside::ExpressionEvaluator e;
    e.addObject("Functions", {
        {"Soundex", [](const std::vector<Variant>& a) { return a.empty() ? Variant::null() : Variant(std::string("S530")); }},
        {"Field", [](const std::vector<Variant>& a) {
             return a.empty() ? Variant(std::string()) : Variant(std::string("SMITH  "));
         }},
    });
    evaluator = &e;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string expression(reinterpret_cast<const char*>(data), size);
    try {
        evaluator->eval(expression);
    } catch (const quarnel::ComError&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "an error other than ComError: %s\n", e.what());
        std::abort();
    }
    return 0;
}
