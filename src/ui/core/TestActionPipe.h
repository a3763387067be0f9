#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

class QSocketNotifier;
class QWidget;

// Lets a test of the built program act as a user does, one line written to
// the named pipe at a time, run on the main thread:
//   "menuResumeAllQueueObjects"  the main window's menu action of that
//                                object name is picked;
//   "key:Ctrl+Q"                 the keys are pressed in the window that has
//                                the focus, and go through the program's
//                                shortcuts as typed keys do (a modal window
//                                keeps them from the main window's menus);
//   "press:OK"                   the button of that title in the dialog on
//                                top is clicked;
//   "select:tableviewQueue:Film" in the item view of that object name, on
//                                screen, the first row whose first column
//                                reads "Film" (a job's title, a file's
//                                name) is clicked: selected and made
//                                current, so that the page follows it (the
//                                queue's list is "tableviewQueue", the files
//                                pane's "tableViewQueueFiles");
//   "click:addGroupsButton"      the button of that object name, on screen
//                                and enabled in any window, is clicked (a
//                                side bar button, a window's own buttons).
// One line a turn of the event loop, as a user's steps come: what a line
// asked for (a page shown, its layout) is done before the next line runs.
// Made only when the environment names the pipe (BINORAMA_TEST_ACTION_PIPE,
// set by the tests alone); without it the program has none.
class TestActionPipe : public QObject
{
    Q_OBJECT
public:
    static std::unique_ptr<TestActionPipe> fromEnvironment(QWidget* window);
    ~TestActionPipe() override;

private:
    TestActionPipe(QWidget* window, int fd);
    void readPipe();
    void scheduleLine();
    void runNextLine();
    void run(const QString& line);
    void trigger(const QString& name);
    void pressKeys(const QString& keys);
    void pressButton(const QString& title);
    void selectRow(const QString& viewAndText);
    void clickButton(const QString& name);

    QPointer<QWidget> window_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
    bool lineScheduled_ = false;
};
