// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test whose skin is the active one of the process's skin manager: the
// manager skins every window that shows meanwhile, and the skin is switched
// off and taken back from the manager after the test.

#include "SkinData.h"
#include "WaitUntil.h"
#include "WinSkinManage.h"

#include <QApplication>
#include <QByteArray>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vq::skin::test {

class ActiveSkinTest : public ::testing::Test
{
protected:
    // Loads skin (a packed skin file) and makes it the active one.
    void activate(const QByteArray &skin)
    {
        manager = TSkinManage::Instance();
        manager->AddSkinData(&data);
        data.LoadFromStream(skin);
        ASSERT_FALSE(data.Empty) << data.LastError().toStdString();
        data.SetActive(true);
        settle();
    }
    void TearDown() override
    {
        data.SetActive(false);
        settle();
        manager->RemoveSkinData(&data);
    }
    // Lets a queued manager action run.
    void settle()
    {
        if (manager->ActionPending()) {
            ASSERT_TRUE(vq::test::waitUntil([&] { return !manager->ActionPending(); }));
        }
        QApplication::processEvents();
    }
    void showActive(QWidget *w)
    {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QApplication::processEvents();
    }

    TSkinData data;
    TSkinManage *manager = nullptr;
};

} // namespace vq::skin::test
