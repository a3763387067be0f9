#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

class QSocketNotifier;
class QWidget;

// Lets a test of the built program pick the main window's menu items as a
// user does: each line written to the named pipe is the object name of a
// menu action ("menuResumeAllQueueObjects"), which is triggered on the main
// thread. Made only when the environment names the pipe
// (BINORAMA_TEST_ACTION_PIPE, set by the tests alone); without it the
// program has none.
class TestActionPipe : public QObject
{
    Q_OBJECT
public:
    static std::unique_ptr<TestActionPipe> fromEnvironment(QWidget* window);
    ~TestActionPipe() override;

private:
    TestActionPipe(QWidget* window, int fd);
    void readPipe();
    void trigger(const QString& name);

    QPointer<QWidget> window_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
};
