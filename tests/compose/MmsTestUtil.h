// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the MMS tests: pictures and packages made on the spot, and the
// driving of the modal dialogs that the windows open.

#include "Gbk.h"
#include "MmsPackageTarget.h"
#include "TestFiles.h"
#include "TestProgramFolder.h"
#include "TmsPackage.h"
#include "ui_Base.h"
#include "ut_Vorqline.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace vq::test {

inline QImage solidImage(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A JPEG of `size` in one colour, with a gradient so it is no trivial file.
inline QString makeJpeg(const QString &path, QSize size, QColor color = QColor(200, 60, 40))
{
    QImage image = solidImage(size, color);
    for (int x = 0; x < size.width(); ++x)
        image.setPixelColor(x, x % size.height(), Qt::white);
    EXPECT_TRUE(image.save(path, "JPG", 90)) << path.toStdString();
    return path;
}

// A JPEG of `size` that reads as a package of one entry: right after its
// start marker stands a comment segment whose bytes fill the entry header's
// size field with the length of the rest of the file. The picture still
// loads; the entry's name is the marker bytes.
inline QString makeJpegReadingAsEntry(const QString &path, QSize size)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(solidImage(size, QColor(20, 120, 200)).save(&buffer, "JPG", 90));
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    // marker 2 bytes, comment marker 2, length 2, comment 17: the header's 23
    constexpr int commentSize = tms::EntryHeaderSize - 6;
    QByteArray bytes = jpeg.left(2) + QByteArray("\xFF\xFE\x00", 3) + char(commentSize + 2)
                       + QByteArray(commentSize, 'x') + jpeg.mid(2);
    qToLittleEndian<qint32>(qint32(bytes.size() - tms::EntryHeaderSize), bytes.data() + tms::EntrySizeOffset);
    writeFile(path, bytes);
    EXPECT_EQ(QImage(path).size(), size) << "still a picture";
    return path;
}

// A package of frames; each frame (play time, picture colour or invalid
// colour for none, text or empty for none).
struct FrameSpec
{
    int seconds;
    QColor picture;
    QString text;
};

inline QString makePackage(const QString &path, const QList<FrameSpec> &frames)
{
    const QString work = path + QStringLiteral(".work/");
    QDir().mkpath(work);
    tms::TCxConfig config;
    for (int i = 0; i < frames.size(); ++i) {
        const QString n = QString::number(i + 1);
        config[i].cxPlaySeconds = frames[i].seconds;
        if (frames[i].picture.isValid()) {
            config[i].cxPicFileName = n + QStringLiteral(".bmp");
            EXPECT_TRUE(solidImage(QSize(40, 30), frames[i].picture).save(work + config[i].cxPicFileName, "BMP"));
        }
        if (!frames[i].text.isEmpty()) {
            config[i].cxTxtFileName = n + QStringLiteral(".txt");
            writeFile(work + config[i].cxTxtFileName, gbk::encode(frames[i].text));
        }
    }
    tms::SaveConfig(work, config);
    writeFile(path, tms::PackFolder(work, config));
    QDir(work).removeRecursively();
    return path;
}

// The WhenModal waits still pending.
inline QList<QPointer<QTimer>> &pendingModalWaits()
{
    static QList<QPointer<QTimer>> waits;
    return waits;
}

// Runs `act` on the next modal dialog of type T once it shows. A dialog that
// never comes fails the test (at the latest when the test ends); a wrong one
// is rejected so nothing hangs.
template<typename T>
void WhenModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    pendingModalWaits() << timer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, clock] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = dynamic_cast<T *>(modal)) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
            return;
        }
        if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected dialog did not show";
            if (auto *other = qobject_cast<QDialog *>(modal))
                other->reject();
        }
    });
    timer->start(5);
}

template<typename T = QAbstractButton>
T *child(QWidget *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

inline void click(QWidget *parent, const QString &name)
{
    if (auto *button = child<QAbstractButton>(parent, name))
        button->click();
}

// A program folder of its own that AppPath follows.
class MmsTest : public ProgramFolderTest
{
protected:
    void SetUp() override { AppPath = folder.path(); }
    void TearDown() override
    {
        for (const QPointer<QTimer> &wait : std::exchange(pendingModalWaits(), {})) {
            if (wait && wait->isActive()) {
                ADD_FAILURE() << "a dialog the test waited for did not show";
                delete wait.data();
            }
        }
    }
};

// The MMS sending page as the windows see it: records what it is handed.
struct RecordingTarget : mms::IMmsPackageTarget
{
    struct Call
    {
        QString path, title;
        bool refresh;
    };
    QList<Call> calls;
    void SetMmsPackage(const QString &path, const QString &title, bool refresh) override
    {
        calls << Call{path, title, refresh};
    }
};

// The windows' tests: no message box left over from another test, and a
// sending page a test may register, withdrawn at the end.
class MmsWindowTest : public MmsTest
{
protected:
    void SetUp() override
    {
        MmsTest::SetUp();
        TakeShownMessageBoxes();
    }
    void TearDown() override
    {
        mms::ClearMmsPackageTarget(&target);
        MmsTest::TearDown();
    }

    RecordingTarget target;
};

} // namespace vq::test
