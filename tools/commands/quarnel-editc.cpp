// quarnel-editc: compiles one edit's logic from source to byte code.
//
//   quarnel-editc [--fields TABLE] [--hex] SOURCE [OUTPUT]
//
// --fields names a field description table (tab-separated, as the metafile
// writer imports layouts from), so that the source may name fields as
// #S"name"; without it fields are given by local number. The byte code goes
// to OUTPUT (written under a temporary name, then renamed) or to standard
// output; --hex writes it as hexadecimal pairs, the form a metafile
// description's `logic =` takes. Errors name the source file, line and
// column. Exit status: 0 done, 1 bad source or file, 2 wrong command line.

#include "AtomicFile.h"
#include "LayoutImport.h"
#include "MetafileCompiler.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: quarnel-editc [--fields TABLE] [--hex] SOURCE [OUTPUT]\n");
    return 2;
}

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        hex += digits[b >> 4];
        hex += digits[b & 15];
        hex += (i + 1) % 32 == 0 || i + 1 == bytes.size() ? '\n' : ' ';
    }
    return hex;
}

} // namespace

int main(int argc, char** argv)
{
    std::string fieldsPath, sourcePath, outputPath;
    bool hex = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fields" && i + 1 < argc)
            fieldsPath = argv[++i];
        else if (arg == "--hex")
            hex = true;
        else if (!arg.empty() && arg[0] == '-')
            return usage();
        else if (sourcePath.empty())
            sourcePath = arg;
        else if (outputPath.empty())
            outputPath = arg;
        else
            return usage();
    }
    if (sourcePath.empty())
        return usage();

    try {
        std::vector<quarnel::metafile::DataItem> items;
        quarnel::editc::FieldDictionary dictionary;
        if (!fieldsPath.empty()) {
            for (const auto& f : quarnel::metafile::readFieldTable(fieldsPath)) {
                quarnel::metafile::DataItem item;
                item.localNum = f.itemNumber;
                item.sName = f.name;
                items.push_back(item);
            }
            dictionary = quarnel::editc::dictionaryOf(items);
        }
        const std::string source = readWhole(sourcePath);
        quarnel::editc::CompiledEdit compiled;
        try {
            compiled = quarnel::editc::compileEditLogic(source, dictionary);
        } catch (const quarnel::editc::CompileError& e) {
            std::fprintf(stderr, "%s:%d:%d: %s\n", sourcePath.c_str(), e.line(), e.column(), e.message().c_str());
            return 1;
        }
        const std::string output = hex ? hexOf(compiled.byteCode) : compiled.byteCode;
        if (outputPath.empty())
            std::cout << output << std::flush;
        else
            quarnel::metafile::writeFileAtomically(outputPath, output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel-editc: %s\n", e.what());
        return 1;
    }
    return 0;
}
