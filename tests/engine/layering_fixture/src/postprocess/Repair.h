#pragma once

// Fixture of the layering check (never compiled): a header of a folder the
// queue's rule does not name, forbidden because it is not allowed.
struct Repair
{
};
