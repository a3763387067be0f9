#pragma once

// Fixture of the layering check (never compiled): one allowed include, then
// two that reach up, each of which the check must list.
#include "core/Base.h"
#include "nntp/Connection.h"
#include <postprocess/Repair.h>

struct Offending : Base
{
};
