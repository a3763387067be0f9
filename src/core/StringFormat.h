#pragma once

// Moved to the platform floor; kept while older branches still include it here.
#include "platform/StringFormat.h"
