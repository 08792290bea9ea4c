// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 停止 pressed in the box of a records window's long work at a step the
// test chooses: the work waits before that step until the test has clicked.

#include "WorkerBox.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>

namespace vq::test {

class StopAtStep
{
public:
    // The work of the box `name` waits when its figure reaches `at` until
    // the box, showing `figure`, has had its 停止 clicked.
    StopAtStep(const QString &name, qint64 at, const QString &figure)
    {
        SetWorkerStep([this, name, at](const QString &running, qint64 done) {
            // bounded: work run on the window's thread would wait for ever
            if (running == name && done == at)
                m_stopped.tryAcquire(1, 20000);
        });
        m_watch.setInterval(10);
        QObject::connect(&m_watch, &QTimer::timeout, [this, name, figure] {
            if (m_clicked)
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QProgressDialog *>(w);
                if (!box || box->objectName() != name || !box->isVisible() || !box->labelText().contains(figure))
                    continue;
                for (QPushButton *button : box->findChildren<QPushButton *>()) {
                    if (button->text() == QStringLiteral("停止")) {
                        button->click();
                        m_clicked = true;
                        m_stopped.release();
                        return;
                    }
                }
            }
        });
        m_watch.start();
    }
    ~StopAtStep() { SetWorkerStep({}); }
    StopAtStep(const StopAtStep &) = delete;
    StopAtStep &operator=(const StopAtStep &) = delete;
    bool Clicked() const { return m_clicked; }

private:
    QSemaphore m_stopped;
    QTimer m_watch;
    bool m_clicked = false;
};

} // namespace vq::test
