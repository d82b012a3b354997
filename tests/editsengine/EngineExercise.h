#pragma once

// Drives a started engine through the exports a host uses, on whatever
// metafile it was started on: every layout bound to records of several
// lengths (the same layout again under a padded name, a second record, an
// alternate binding), every field written, every edit set loaded and run on
// whole records and on single fields, choice lists walked both ways, layouts
// unbound and records freed. Shared by the robustness drivers and the
// coverage-guided harnesses.

#include <string>

namespace ketrel::test {

// Runs the exports; answers a description of every broken promise found (a
// field pointing outside its record, objects of a run left behind), empty
// when there was none. Result codes of the exports are not judged: a damaged
// metafile may refuse anything.
std::string exerciseEngine();

} // namespace ketrel::test
