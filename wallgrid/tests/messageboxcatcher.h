#pragma once

#include "widgets/messagebox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// Answers the next message box as soon as it runs modally: notes its text and clicks the
// button with the given flag (Ok by default). Message boxes block in their own event
// loop, so the answer has to be prepared before the click that opens one.
class MessageBoxCatcher : public QObject
{
public:
    explicit MessageBoxCatcher(int answer = WALLGRID::MessageBox::Ok) : m_answer(answer)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxCatcher::poll);
        m_timer.start();
    }

    QStringList texts;

private:
    void poll()
    {
        auto* box = qobject_cast<WALLGRID::MessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->findChild<QLabel*>(QStringLiteral("text"))->text();
        const auto buttons = box->findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->isVisible() && button->property("standardButton").toInt() == m_answer) {
                button->click();
                return;
            }
        }
        box->reject();
    }

    int m_answer;
    QTimer m_timer;
};
