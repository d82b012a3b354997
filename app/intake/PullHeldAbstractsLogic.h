#pragma once

#include "ModSystem.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::shell {
struct EditSettings;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::intake {

// What the "Held Abstracts" window shows and does, without the window: the
// abstracts held for the logged-in user as the grid's seven texts, the order
// of a header sort, and the pull of the chosen abstracts.
class PullHeldAbstractsLogic {
public:
    static constexpr int kColumns = 7;
    using GridRow = std::array<std::string, kColumns>;
    struct Column {
        const char* header;
        int widthTwips;
    };
    static const std::array<Column, kColumns>& columns();

    PullHeldAbstractsLogic(shell::SessionStores& stores, shell::EditSettings& editSettings,
                           shell::SessionObjects& objects, disposition::ModSystem& mod)
        : stores_(stores), editSettings_(editSettings), objects_(objects), mod_(mod)
    {
    }

    // The rows held for the logged-in user, read afresh (the tracking
    // connection is opened again, so rows written by other workstations
    // show). A row without DateHeld or HeldBy shows its message and ends the
    // list there, the rows before it kept. A failure is reported as fatal.
    std::vector<GridRow> ShowHeldAbs();

    // One held row as the grid's texts: the name, SSN and hospital cut from
    // the record at the key-field positions of the layout.
    GridRow gridRow(const disposition::HeldRow& row) const;

    // The header sort: two numbers compare as numbers, anything else as text.
    static bool sortsBefore(const std::string& a, const std::string& b);

    // "&Ok": with no abstract listed, says so and returns false; otherwise
    // pulls the abstracts `ids` into the in-process store and returns true.
    bool Pull(int listedRows, const std::vector<int32_t>& ids);

private:
    shell::SessionStores& stores_;
    shell::EditSettings& editSettings_;
    shell::SessionObjects& objects_;
    disposition::ModSystem& mod_;
};

} // namespace quarnel::intake
