// The compiled form of one logic: made on first use, its statements and
// expressions compiled where a run first asks for them. The compiler and the
// runner stand beside the interpreter files they mirror (CompiledLogic.h).

#include "CompiledLogic.h"

#include "CompiledTree.h"
#include "DecodedLogic.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace ketrel {

using namespace compiled_logic;

KZi_CompiledLogic::KZi_CompiledLogic(std::string_view logic)
    : logic_(logic),
      statements_(logic.size() + 1, kUnknown),
      expressions_(logic.size() + 1, kUnknown),
      nodes_(std::make_unique<KZi_CompiledNodes>())
{
}

KZi_CompiledLogic::~KZi_CompiledLogic() = default;


// Decoded logic makes its compiled form on first use; it is made here, with
// the compiler, so that the decoded form needs nothing of it but its name.
// The variable names' numbers last as long as their epoch, which changes
// only between runs: a run that takes the logic up numbers its expressions'
// names anew when the epoch has changed since they were numbered.
KZi_CompiledLogic& KZi_DecodedLogic::compiled()
{
    if (!compiled_)
        compiled_ = std::make_shared<KZi_CompiledLogic>(std::string_view(data_, length_));
    KZi_CompiledNodes& nodes = compiled_->nodes();
    if (nodes.namesEpoch != KZi_NameEpoch) {
        for (std::size_t i = 0; i < nodes.expressions.size(); ++i) {
            const ENode& n = nodes.expressions[i];
            if (n.kind == EK::VarAtom || n.kind == EK::VarLed)
                n.name.id();
        }
        nodes.namesEpoch = KZi_NameEpoch;
    }
    return *compiled_;
}

std::size_t KZi_CompiledLogic::compiledStatements() const
{
    return static_cast<std::size_t>(std::count_if(statements_.begin(), statements_.end(), [](int32_t id) { return id >= 0; }));
}

} // namespace ketrel
