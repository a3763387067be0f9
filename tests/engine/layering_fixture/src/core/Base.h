#pragma once

// Fixture of the layering check (never compiled): a header of a floor the
// queue may include.
struct Base
{
};
