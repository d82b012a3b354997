/*
 * Holds one unowned presenter pointer for the process; each registration replaces the one before.
 */
#include "EditDebugPresenter.h"

namespace quarnel {

namespace {
EditDebugPresenter* registered = nullptr;
}

void setEditDebugPresenter(EditDebugPresenter* presenter)
{
    registered = presenter;
}

EditDebugPresenter* editDebugPresenter()
{
    return registered;
}

} // namespace quarnel
