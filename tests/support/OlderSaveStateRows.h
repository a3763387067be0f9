#pragma once

#include <QString>

// The statements that empty the save state's columns in which this build
// keeps what a written file lacks and a job's stop for its disk: the rows
// as a build that did not keep them left them.
inline QString rowsAsAnOlderBuildLeftThem()
{
    return QStringLiteral("UPDATE queue SET issample = NULL, maxsize = NULL WHERE type = 1;"
                          "UPDATE queue SET maxsize = NULL, embnzb = NULL, groups = NULL WHERE type = 2;");
}
