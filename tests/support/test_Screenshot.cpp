// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of a window is taken once the loads the window runs have ended,
// not while a list still shows its loading caption.

#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// A stand-in for a list filled by a worker: its rows come a step per turn of
// the window's event loop, as a worker's figures do; while they come its
// property "loading" holds and it paints grey, then green.
class FillingList : public QWidget
{
public:
    explicit FillingList(int steps) : m_left(steps)
    {
        setProperty("loading", true);
        next();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), property("loading").toBool() ? Qt::gray : Qt::green);
    }

private:
    void next()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (--m_left > 0)
                    return next();
                setProperty("loading", false);
                update();
            },
            Qt::QueuedConnection);
    }
    int m_left;
};

TEST(PictureTaking, APictureWaitsUntilTheWindowsLoadsHaveEnded)
{
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QByteArray before = qgetenv("VQ_SCREENSHOT_DIR");
    qputenv("VQ_SCREENSHOT_DIR", pictures.path().toUtf8());
    QWidget window;
    window.resize(200, 100);
    auto *list = new FillingList(500);
    (new QVBoxLayout(&window))->addWidget(list);

    const QString file = vq::test::screenshot(&window, u"filling"_s);
    if (before.isNull())
        qunsetenv("VQ_SCREENSHOT_DIR");
    else
        qputenv("VQ_SCREENSHOT_DIR", before);
    EXPECT_FALSE(list->property("loading").toBool());
    ASSERT_FALSE(file.isEmpty());
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(QColor(picture.pixel(list->geometry().center())).name(), QColor(Qt::green).name())
        << "the picture shows the list while it loads";
}

} // namespace
