/*
 * Turns a named description from the source tree's data folder into a metafile on disk and hands
 * back its path.
 */
#include "DescribedMetafiles.h"

#include "DescriptionReader.h"
#include "MetafileCompiler.h"
#include "TempDir.h"

namespace ketrel::test {

std::filesystem::path describedFixture(const std::string& name)
{
    return quarnel::test::sourceDir() / "tests/editsengine/described/data" / name;
}

std::string writeDescribedMetafile(const std::string& description, const std::filesystem::path& folder)
{
    // Comes before the read, so callers need no set-up of their own.
    quarnel::editc::installMetafileLogicCompiler();
    const quarnel::metafile::MetafileBuilder builder =
        quarnel::metafile::readDescriptionFile(describedFixture(description));
    // Only the suffix changes: "a.txt" becomes "a.rmf", so repeating a name in one folder targets
    // the same path.
    const std::filesystem::path path = folder / std::filesystem::path(description).replace_extension(".rmf");
    builder.write(path);
    return path.string();
}

} // namespace ketrel::test
