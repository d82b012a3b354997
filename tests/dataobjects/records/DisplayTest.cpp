/*
 * Checks the collection of display fields, first built by hand and then loaded from the database.
 * Positions start at 1, keys ignore case, and the collection shares its field objects with the
 * caller instead of copying them. Loading fills it in sequence order, and removing a field moves
 * the later ones up.
 */
#include "Display.h"
#include "ErrorMatchers.h"
#include "RegistryFixture.h"

#include <gtest/gtest.h>

using namespace quarnel;
using quarnel::test::errorOf;

namespace {

TEST(DisplayTest, ANewSetIsEmptyAndHoldsSharedFields)
{
    Display d;
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(d.DisplayID(), 0);
    EXPECT_EQ(d.Name(), "");
    EXPECT_FALSE(d.Default());
    auto f = std::make_shared<DisplayField>();
    d.Add(f, "k");
    f->setDefault("changed after adding");
    EXPECT_EQ(d.Item(1)->Default(), "changed after adding");
    // "K" clashes with the "k" already used.
    EXPECT_EQ(errorOf([&] { d.Add(std::make_shared<DisplayField>(), "K"); })->number, 457);
    d.Add(std::make_shared<DisplayField>());
    d.Add(std::make_shared<DisplayField>());
    // The refused field was not kept: one keyed and two unkeyed fields make three, so 4 is past
    // the end.
    EXPECT_EQ(errorOf([&] { d.Item(4); })->number, 9);
    EXPECT_EQ(errorOf([&] { d.Remove(0); })->number, 9);
}

TEST(DisplayTest, LoadDisplayReadsTheSetInSequenceOrder)
{
    test::RegistryDb db;
    db.seed();
    auto d = db.sets().LoadDisplay(1);
    EXPECT_EQ(d->Name(), "Short");
    EXPECT_EQ(d->DisplayID(), 1);
    ASSERT_EQ(d->Count(), 3);
    std::vector<std::string> items;
    for (const auto& f : *d)
        items.push_back(f->FieldNumber() + ":" + std::to_string(f->Sequence()));
    EXPECT_EQ(items, (std::vector<std::string>{"20:1", "2230:2", "390:3"}));
    EXPECT_TRUE(d->Item(1)->Protected());
    EXPECT_TRUE(d->Item(2)->Invisible());
    EXPECT_EQ(d->Item(2)->Default(), "UNKNOWN");
    EXPECT_NE(d->Item(1), d->Item(2));

    // Kept to show by pointer that removal shifts the same objects down one position.
    const auto second = d->Item(2), third = d->Item(3);
    d->Remove(1);
    EXPECT_EQ(d->Count(), 2);
    EXPECT_EQ(d->Item(1), second);
    EXPECT_EQ(d->Item(2), third);
    EXPECT_EQ(db.sets().SaveDisplay(*d), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM displayfields"), Variant(int32_t{3}));

    // An unknown id gives an empty set, not an error or a null pointer.
    auto none = db.sets().LoadDisplay(9);
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(none->DisplayID(), 0);
}

} // namespace
