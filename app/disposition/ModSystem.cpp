#include "ModSystem.h"

namespace quarnel::disposition {

ModSystem::ModSystem(shell::AppSession& s, DispositionHost& host)
    : run_(s, host), setAside_(run_), held_(run_), marks_(run_), rejected_(run_), release_(run_, rejected_, held_),
      abort_(run_, held_, rejected_), events_(s)
{
}

} // namespace quarnel::disposition
