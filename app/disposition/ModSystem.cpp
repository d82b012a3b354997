#include "ModSystem.h"

namespace quarnel::disposition {

ModSystem::ModSystem(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                     shell::SessionObjects& objects, DispositionHost& host)
    : run_(stores, inProcess, objects, host), setAside_(run_), held_(run_), marks_(run_), rejected_(run_, folders),
      release_(run_, rejected_, held_), abort_(run_, held_, rejected_, folders), events_(stores, objects)
{
}

} // namespace quarnel::disposition
