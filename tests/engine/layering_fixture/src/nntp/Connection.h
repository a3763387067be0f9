#pragma once

// Fixture of the layering check (never compiled): a header above the queue.
struct Connection
{
};
