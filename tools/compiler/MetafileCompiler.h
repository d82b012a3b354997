#pragma once

// The compiler as the metafile writer's logic compiler: fields named in the
// source are looked up by S name (without regard to case) in the data
// dictionary the writer passes along.

#include "EditCompiler.h"
#include "LogicCompiler.h"

namespace quarnel::editc {

// The compiler in the form the metafile writer takes.
metafile::LogicCompiler metafileLogicCompiler();

// Makes it the writer's default compiler, for builders given none.
void installMetafileLogicCompiler();

// A field dictionary over the writer's data items.
FieldDictionary dictionaryOf(const std::vector<metafile::DataItem>& items);

} // namespace quarnel::editc
