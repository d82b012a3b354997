// quarnel-setup: makes a Quarnel installation, or shows the record layout an
// installation loads.
//
//   quarnel-setup DIR              write a new installation into DIR
//   quarnel-setup --summary DIR    load DIR's record layout and summarise it

#include "ComError.h"
#include "Installation.h"
#include "LayoutSummary.h"

#include <cstring>
#include <iostream>

namespace {

int usage()
{
    std::cerr << "usage: quarnel-setup DIR\n"
                 "       quarnel-setup --summary DIR\n";
    return 2;
}

int summary(const char* dir)
{
    quarnel::setup::printLayoutSummary(dir, std::cout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::strcmp(argv[1], "--summary") == 0)
            return summary(argv[2]);
        if (argc != 2 || argv[1][0] == '-')
            return usage();
        quarnel::setup::createInstallation(argv[1]);
        std::cout << "Quarnel installation written to " << argv[1] << "\n";
        return 0;
    } catch (const quarnel::ComError& e) {
        std::cerr << "quarnel-setup: " << e.description() << " (error " << e.number() << ", " << e.source() << ")\n";
    } catch (const std::exception& e) {
        std::cerr << "quarnel-setup: " << e.what() << "\n";
    }
    return 1;
}
