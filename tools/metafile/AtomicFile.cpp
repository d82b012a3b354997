/*
 * Forwards to the write function of the enclosing namespace and rethrows its std::system_error as
 * MetafileError, keeping the message text.
 */
#include "AtomicFile.h"

#include "Bytes.h"

#include "AtomicWrite.h"

namespace quarnel::metafile {

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    try {
        quarnel::writeFileAtomically(path, bytes);
    } catch (const std::system_error& e) {
        throw MetafileError(e.what());
    }
}

} // namespace quarnel::metafile
