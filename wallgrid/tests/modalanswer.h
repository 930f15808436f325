#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs `answer` on the next modal dialog of type T as soon as it shows. Modal dialogs block
// in their own event loop, so the answer has to be prepared before the click that opens one.
template <typename T>
void whenModal(std::function<void(T*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}
