// Answers modal dialogs opened by the code under test: a timer waits for the
// next visible modal widget of the wanted type and hands it to a function.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

class ModalAnswer
{
public:
    // Calls answer(widget) once a modal T is on top. When none turns up within
    // the timeout, every open modal dialog is rejected so the test fails on
    // its checks instead of hanging, and answered() stays false.
    template <typename T> void when(std::function<void(T*)> answer, int timeoutMs = 20000)
    {
        m_answered = false;
        auto* timer = new QTimer;
        timer->setInterval(10);
        int* waited = new int(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer, waited, answer, timeoutMs]() {
            *waited += timer->interval();
            T* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            if (widget != nullptr && widget->isVisible()) {
                Finish(timer, waited);
                m_answered = true;
                answer(widget);
            } else if (*waited > timeoutMs) {
                Finish(timer, waited);
                while (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dlg->reject();
            }
        });
        timer->start();
    }
    bool answered() const { return m_answered; }

private:
    static void Finish(QTimer* timer, int* waited)
    {
        timer->stop();
        timer->deleteLater();
        delete waited;
    }
    bool m_answered = false;
};
