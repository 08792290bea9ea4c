// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test executable: a QApplication on the offscreen platform
// and a temporary program folder for the whole run, so no test ever touches a
// real one. Tests that need their own folder use ProgramFolderTest.
#include "TestProgramFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    vq::test::TestProgramFolder folder;
    return RUN_ALL_TESTS();
}
