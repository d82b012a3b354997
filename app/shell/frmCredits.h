#pragma once

#include "frmCompany.h"
