/*
 * Builds edit byte code as text from small pieces, and a metafile for such edits to run against.
 * Operand builders encode a name, number or text, call joins them into a call, the statement
 * builders close with a semicolon, and logic wraps the finished main code last. The pieces are
 * plain strings that nest, as in ret(call(...)), and nothing checks them: an expression passed in
 * must already be encoded and carry no semicolon.
 */
#include "LogicFixture.h"

#include "BuiltinLibrary.h"

#include <cstdio>
#include <stdexcept>

namespace ketrel::test {

namespace {

// The buffer holds two digits and the terminator, so an operand may have at most 99 bytes. The
// byte N with SEEN gives N04SEEN.
std::string withLength(char byte, const std::string& operand)
{
    char length[3];
    std::snprintf(length, sizeof length, "%02zu", operand.size());
    return std::string(1, byte) + length + operand;
}

} // namespace

std::string str(const std::string& t) { return withLength('"', t); }
std::string var(const std::string& name) { return withLength('N', name); }
std::string field(int32_t localNum) { return "#" + std::to_string(localNum); }

std::string num(int32_t value)
{
    // The sign goes in front as an operator and the digits are encoded without it: -12 becomes
    // -U0212.
    if (value < 0)
        return "-" + num(-value);
    return withLength('U', std::to_string(value));
}

std::string call(const std::string& builtin, std::initializer_list<std::string> args)
{
    for (int32_t i = 0; i < KZi_LibFunctionCount; ++i) {
        if (builtin == KZi_LibFncTable[i].name) {
            std::string code = "M";
            // The letter is the built-in's place in the table, so reordering the table changes the
            // code made here. The third entry with U011 and U012 gives MC(U011,U012).
            code += static_cast<char>('A' + i);
            code += "(";
            bool first = true;
            for (const auto& a : args) {
                if (!first)
                    code += ",";
                code += a;
                first = false;
            }
            return code + ")";
        }
    }
    throw std::invalid_argument("no built-in " + builtin);
}

std::string ret(const std::string& expression) { return "D" + expression + ";"; }
std::string stmt(const std::string& expression) { return expression + ";"; }
std::string charArray(const std::string& name, int32_t size) { return "H" + var(name) + "[" + num(size) + "];"; }
std::string intVar(const std::string& name) { return "I" + var(name) + ";"; }
std::string assign(const std::string& name, const std::string& expression) { return var(name) + "=" + expression + ";"; }
std::string logic(const std::string& mainCode) { return "@" + mainCode; }

MetafileFixture logicMetafile()
{
    MetafileFixture m = MetafileFixture::standard();

    auto message = [](int n, const std::string& t) { return number(n, 4) + text(t, 60); };
    EmbeddedFile* erms = m.find("_RE_ERMS.DBF");
    erms->image = dbfImage({{"NUM", 'N', 4}, {"MESSAGE", 'C', 60}},
                           {message(1, "Site is not valid"), message(5, "%F1, then %C1, then %V1"),
                            message(6, "%S3 of %E: %DC   ")});
    erms->recordCount = 3;
    // The two columns take 4 + 60 bytes, and the dBASE deletion flag adds one.
    erms->recordLength = 65;

    // _RE_COMP again, with a second layout.
    MemoImage compMemo(32);
    auto fieldRow = [](int64_t localNum, const std::string& type, int64_t layout, int64_t start, int64_t length,
                       int64_t ddicRow) {
        // The widths add up to 34, the row length that rl writes beside the field count.
        return number(localNum, 8) + text(type, 2) + number(layout, 4) + number(start, 4) + number(0, 4) +
               number(length, 4) + " " + number(ddicRow, 7);
    };
    // Memo blocks are added before the table rows, which store their block numbers.
    const int64_t layout1 = compMemo.add(fieldRow(400, "S", 7, 1, 4, 1) + fieldRow(390, "D1", 7, 5, 8, 2) +
                                         fieldRow(220, "C", 7, 13, 1, 3));
    const int64_t layout2 = compMemo.add(fieldRow(400, "S", 8, 1, 4, 1) + fieldRow(390, "D6", 8, 5, 10, 2));
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    const int64_t setList = compMemo.add(std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));
    auto rl = [](int id, const std::string& name, int fields, int64_t block) {
        // Padding to 152, the columns before CMEMO (2 + 4 + 1 + 45 + 100), puts the block number
        // at the start of CMEMO.
        return text(text("RL" + number(id, 4) + " " + text(name, 45) + number(34, 4) + number(fields, 4), 152) +
                        number(block, 10),
                    181);
    };
    const std::string es = text(text("ES" + text("SET1", 50) + number(16, 8) + number(0, 8) + number(2, 8), 152) +
                                    number(setList, 10),
                                181);
    EmbeddedFile* comp = m.find("_RE_COMP.DBF");
    comp->image = dbfImage({{"CTYPE", 'C', 2}, {"CID", 'C', 4}, {"CFILL", 'C', 1}, {"CNAME", 'C', 45},
                            {"CNUMS", 'C', 100}, {"CMEMO", 'C', 30}},
                           {rl(7, "LAYOUT1", 3, layout1), rl(8, "LAYOUT2", 2, layout2), es});
    comp->memo = compMemo.bytes();
    comp->recordCount = 3;

    // Binary tables keep their element width in bits in the record count.
    m.files.push_back({"BITS.BIN", std::string("\x80\x01", 2), "", "", 1, 8});
    // At 16 bits each, the four bytes make two elements.
    m.files.push_back({"WORDS.BIN", std::string("\xFE\xFF\x2C\x01", 4), "", "", -16, 2});
    return m;
}

} // namespace ketrel::test
