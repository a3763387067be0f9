#pragma once

#include <QString>
#include <QStringList>

// A named pipe through which the test acts in the program as a user does:
// picks menu items, types keys, presses a dialog's buttons, clicks a row of a
// list (the program reads it when BINORAMA_TEST_ACTION_PIPE names it; see
// TestActionPipe for the lines it takes).
class MenuPipe
{
public:
    explicit MenuPipe(const QString& path);
    bool isMade() const { return ok_; }
    QString path() const { return path_; }
    // Writes the lines; false when the program is not reading the pipe.
    bool pick(const QStringList& actions) const;

private:
    QString path_;
    bool ok_ = false;
};
