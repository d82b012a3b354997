#include "MessageTemplate.h"

#include <gtest/gtest.h>

using namespace ketrel;

namespace {

// Field 1: a blank primary site code; field 2: a three-character code
// holding a percent sign; field 3: a long text field.
KZi_MessageContext sampleContext()
{
    KZi_MessageContext c;
    c.field = [](int32_t position) -> const KZi_MessageField* {
        static const KZi_MessageField fields[] = {
            {540, 4, "PRIMSITE", "Primary Site", "Primary Site (T)", "    "},
            {12, 3, "GRADE", "Grade", "Grade (T)", "%V1  "},
            {100, 25, "NAME", "NAME", "NAME", "SMITH"},
        };
        return position >= 1 && position <= 3 ? &fields[position - 1] : nullptr;
    };
    c.dateStatus = 64;
    c.editName = "Primary Site, Laterality";
    c.failureCount = 7;
    return c;
}

struct Case {
    const char* tmpl;
    const char* expected;
};

TEST(MessageTemplate, ExpandsPlaceholders)
{
    const Case cases[] = {
        {"%F1 at %C1 is %V1", "Primary Site (T) at (540) is <BLANK>"},
        {"%S2 / %L2 / %N2", "GRADE / Grade / GRADE/Grade"},
        {"value %V2 stays", "value %V1 stays"},           // inserted text is not scanned again
        {"%W2|%W3|", "_ _ _ |_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _|"},
        {"%E failed %K times", "Primary Site, Laterality failed 7 times"},
        {"date %DC.", "date missing the month."},
        {"date %D1.", "date missing the month."},
        {"%v3 %s3", "SMITH NAME"},                         // code letters in either case
        {"%V4|%S4|%C4", "<BLANK>||"},                      // a position without a field
        {"%V12x", "<BLANK>x"},                             // only the digits are taken
        {"%E1: %K2x", "Primary Site, Laterality: 7x"},    // digits after any code are taken
    };
    const auto context = sampleContext();
    for (const auto& c : cases)
        EXPECT_EQ(KZi_ExpandTemplate(c.tmpl, context), c.expected) << c.tmpl;
}

TEST(MessageTemplate, BadPositionsInsertXxx)
{
    const Case cases[] = {
        {"a%V100b", "axxxb"},
        {"a%V0b", "axxxb"},
        {"a%Qb", "axxxb"},       // an unknown code still needs a position
        {"a%Q1b", "ab"},         // ... and then inserts nothing
        {"a%Dxb", "axxxxb"},     // %D needs C or a position
        {"end%", "endxxx"},
        {"%V 1", "<BLANK> 1"},   // a blank before the number is read over but stays
        {"%V-1", "xxx-1"},
    };
    const auto context = sampleContext();
    for (const auto& c : cases)
        EXPECT_EQ(KZi_ExpandTemplate(c.tmpl, context), c.expected) << c.tmpl;
}

TEST(MessageTemplate, DateStatusWording)
{
    EXPECT_EQ(KZi_DateStatusWording(0), "no error / other");
    EXPECT_EQ(KZi_DateStatusWording(1024), "unknown as to year");
    EXPECT_EQ(KZi_DateStatusWording(0x7FFFFFFF), "unknown");
    EXPECT_EQ(KZi_DateStatusWording(3), "");
}

} // namespace
