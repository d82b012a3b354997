/*
 * Turns a match expression and the current row into quoted text. Column markers are first replaced
 * by literals; the resulting text is then either looked up as a column or run by an evaluator kept
 * for each thread, whose Soundex function calls back into GetSoundexCode here.
 */
#include "modMatch.h"

#include "ComError.h"
#include "ExpressionEvaluator.h"
#include "PemmoraLibrary.h"
#include "VbHelpers.h"

namespace quarnel {

namespace {

// The thread's evaluator, made on the first evaluation and kept.
const outside::ExpressionEvaluator& matchEvaluator()
{
    // The lambda runs once per thread; later calls on that thread reuse the finished, constant
    // evaluator.
    thread_local const outside::ExpressionEvaluator evaluator = [] {
        outside::ExpressionEvaluator e;
        e.addObject("Functions", {{"Soundex", [](const std::vector<Variant>& args) {
                                       if (args.size() != 1)
                                           throw ComError(450, "Expression", "Wrong number of arguments for Soundex");
                                       return Variant(GetSoundexCode(vb::CStr(args[0])));
                                   }}});
        return e;
    }();
    return evaluator;
}

std::string textForm(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : vb::CStr(v); }

std::string scriptLiteral(const Variant& v)
{
    // Inner quotes are doubled, as a single one would end the literal early: 5" pipe becomes "5""
    // pipe".
    std::string literal = "\"";
    for (char c : textForm(v))
        literal += c == '"' ? std::string("\"\"") : std::string(1, c);
    return literal + "\"";
}

std::string replaceMarkers(const std::string& expression, quarnel::Recordset& rs)
{
    std::string out;
    size_t done = 0;   // everything before this was copied or replaced
    for (;;) {
        const size_t close = expression.find(">>", done);
        if (close == std::string::npos)
            break;
        // Searching back from the '>>' pairs it with the nearest '<<'. In Soundex(<<NAME>>) open
        // is 8 and close is 14, so the name is the 4 characters from 10. The test against done
        // stops a marker from reaching back into text already handled.
        const size_t open = expression.rfind("<<", close == 0 ? 0 : close - 1);
        if (open == std::string::npos || open < done || open + 2 > close)
            throw ComError(vb::ErrInvalidCall, "EvalMatchExpression",
                           "The match expression '" + expression + "' has a '>>' that no '<<' opens.");
        out += expression.substr(done, open - done);
        out += scriptLiteral(rs.value(expression.substr(open + 2, close - open - 2)));
        done = close + 2;
    }
    return out + expression.substr(done);
}

} // namespace

std::string GetSoundexCode(const std::string& text)
{
    char code[4];
    return pemmora().PEMM_Soundex(text.c_str(), code);
}

std::string EvalMatchExpression(const std::string& expression, quarnel::Recordset& rs)
{
    const outside::ExpressionEvaluator& evaluator = matchEvaluator();
    const std::string text = replaceMarkers(expression, rs);
    if (text.find('(') == std::string::npos)
        return "'" + textForm(rs.value(text)) + "'";
    return "'" + textForm(evaluator.eval(text)) + "'";
}

} // namespace quarnel
