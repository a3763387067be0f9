#include "support/ModalDriver.h"

#include "platform/NotificationHub.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

void whenShown(std::function<bool(QWidget*)> find, std::function<void(QWidget*)> action, int timeoutMs)
{
    // Owned by the application, so that a watch for a window that never came
    // (a test that expects none) ends with the program instead of leaking.
    auto* timer = new QTimer(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, find, action, timeoutMs] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && find(w)) {
                timer->stop();
                timer->deleteLater();
                action(w);
                return;
            }
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no such window appeared";
            NotificationHub::defaultCenter().post(QStringLiteral("ApplicationWillTerminate"));
        }
    });
    timer->start(10);
}
