#pragma once

// Fixture of the layering check (never compiled): a nested folder with a
// rule of its own, which includes its floor and, above it, the folder that
// holds it.
#include "core/Base.h"
#include "queue/Offending.h"

struct Job : Base
{
};
