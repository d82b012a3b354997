/*
 * Stores the received date at exactly eight characters: "0704" gains four blanks.
 */
#include "clsBundle.h"

namespace quarnel {

void clsBundle::setReceivedDate(const std::string& d)
{
    receivedDate_ = d.substr(0, 8);
    receivedDate_.resize(8, ' ');
}

} // namespace quarnel
