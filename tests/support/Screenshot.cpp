// SPDX-License-Identifier: GPL-3.0-or-later
#include "Screenshot.h"

#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QRegion>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace vq::test {

namespace {

// Sees the paint of the window or of any widget in it (a window its
// children cover whole gets none of its own).
class PaintSeen : public QObject
{
public:
    explicit PaintSeen(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintSeen() override { qApp->removeEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && receiver->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(receiver);
            if (widget == m_window || m_window->isAncestorOf(widget))
                seen = true;
        }
        return false;
    }

private:
    QWidget *m_window;
};

// The first widget of the window (itself included) whose load still runs:
// a widget that fills itself from a worker says so by a property "loading".
QWidget *stillLoading(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : std::as_const(widgets)) {
        if (widget->property("loading").toBool())
            return widget;
    }
    return nullptr;
}

} // namespace

QString screenshot(QWidget *window, const QString &name)
{
    if (!window)
        return {};
    QWidget *top = window->window();
    // The picture is taken once the window has painted itself on the screen
    // after everything queued before it (layouts, timers of zero) has run and
    // every load the window runs (a list filled by a worker, started when it
    // opened or when it was shown) has ended: a picture of a list still
    // loading shows what the user sees for a moment only. The window is
    // asked to paint once the loads have ended.
    PaintSeen painted(top);
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    if (!top->isVisible()) {
        top->show();
        (void)QTest::qWaitForWindowExposed(top, 5000);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    if (!waitUntil([&] { return !stillLoading(top); })) {
        const QWidget *loading = stillLoading(top);
        ADD_FAILURE() << "picture " << name.toStdString() << ": a load of the window "
                      << top->objectName().toStdString() << " has not ended within " << vq::test::WaitCeilingMs / 1000 << " s: "
                      << (loading ? loading->metaObject()->className() + (" " + loading->objectName().toStdString())
                                  : std::string());
    }
    painted.seen = false;
    top->update();
    if (!waitUntil([&] { return painted.seen; }))
        ADD_FAILURE() << "picture " << name.toStdString() << ": the window " << top->objectName().toStdString()
                      << " never painted";
    QApplication::processEvents();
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
