/*
 * Checks the path from a tab-separated field description to a metafile. parseFieldTable turns the
 * text into field records, and importLayout then adds one layout and the dictionary items still
 * lacking to a MetafileBuilder. A second test feeds the parser broken tables and looks for the
 * file name, with the line where there is one, in the error.
 */
#include "LayoutImport.h"

#include "Bytes.h"
#include "MetafileImage.h"

#include <gtest/gtest.h>

using namespace quarnel::metafile;

TEST(LayoutImport, FieldTableBecomesLayoutAndDictionary)
{
    const std::string tsv =
        "# version 10 fields\n"
        "Field Name\tItem Number\tStart Column\tLength\tJustification\tDescription\n"
        "RecordType\t10\t1\t1\tL\tRecord Type\n"
        "Reserved00\t\t2\t3\tL\tReserved\n"
        "\n"
        "DateOfDx\t390\t5\t8\tD\tDate of Initial Diagnosis (the long form)\r\n"
        "AgeAtDx\t230\t13\t3\tR\t\n";
    const auto fields = parseFieldTable(tsv, "fields.tsv");
    ASSERT_EQ(fields.size(), 3u); // the reserved area has no item number
    EXPECT_EQ(fields[1].name, "DateOfDx");
    EXPECT_EQ(fields[1].start, 5);

    MetafileBuilder b;
    // Item 230 is already there when the import runs, so the import adds just 10 and 390, giving
    // three items with "Age" still first.
    b.addItem({230, 230, "Age", "Age at Diagnosis", "Age", 3, "N", "", ' '}); // declared ahead: kept as it is
    importLayout(b, 10, "NAACCR 10", fields, "D8");
    ASSERT_EQ(b.layouts().size(), 1u);
    const auto& layout = b.layouts()[0];
    ASSERT_EQ(layout.fields.size(), 3u);
    EXPECT_EQ(layout.fields[1].type, "D8");
    EXPECT_EQ(layout.fields[1].localNum, 390);
    EXPECT_EQ(layout.fields[2].type, "C");
    ASSERT_EQ(b.items().size(), 3u);
    EXPECT_EQ(b.items()[0].sName, "Age");
    EXPECT_EQ(b.items()[2].sName, "DateOfDx");
    // The description is longer than the 25 characters a dictionary row has for this name; the
    // expected text is exactly its first 25.
    EXPECT_EQ(b.items()[2].lName, "Date of Initial Diagnosis");
    EXPECT_NO_THROW(MetafileImage(b.build()).entry("_RE_COMP.DBF"));
}

TEST(LayoutImport, BadTablesNameTheLine)
{
    struct Case {
        const char* name;
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"header without a start column", "name\titem\tlength\n", "fields.tsv:1"},
        {"start that is not a number", "name\titem\tstart\tlength\nA\t1\tx\t2\n", "fields.tsv:2"},
        {"field without a name", "name\titem\tstart\tlength\n\t1\t1\t2\n", "fields.tsv:2"},
        {"no header at all", "# only a comment\n", "fields.tsv"},
    };
    for (const auto& c : cases) {
        try {
            parseFieldTable(c.text, "fields.tsv");
            // ADD_FAILURE does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << c.name;
        } catch (const MetafileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << c.name << ": " << e.what();
        }
    }
}
