// SPDX-License-Identifier: GPL-3.0-or-later
#include "Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegion>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace vq::test {

QString screenshot(QWidget *window, const QString &name)
{
    if (!window)
        return {};
    QWidget *top = window->window();
    if (!top->isVisible())
        top->show();
    (void)QTest::qWaitForWindowExposed(top, 2000);
    // Let queued layouts, timers of zero and first paints run.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
    const QString dir = qEnvironmentVariable("VQ_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (const QRegion shape = window->mask(); !shape.isEmpty()) {
        // Only what the window's shape lets through reaches the screen.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!shape.contains(QPoint(x, y)))
                    image.setPixel(x, y, 0);
    }
    return image.save(file) ? file : QString();
}

} // namespace vq::test
