// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test executable: a QApplication on the offscreen platform
// and a temporary program folder for the whole run, so no test ever touches a
// real one. Tests that need their own folder use ProgramFolderTest. Nothing
// outside the test is started: every program or document the code under test
// would start is recorded and answered "not started".
#include "OutsideStarts.h"
#include "TestProgramFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // tools/screenshots.sh runs the screenshot tests on a real X server, and
    // the tests of what only an X server does run there with VQ_X_SERVER set.
    if (qEnvironmentVariableIsEmpty("VQ_SCREENSHOT_DIR") && qEnvironmentVariableIsEmpty("VQ_X_SERVER"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests reach only servers they start on 127.0.0.1: a proxy of the
    // machine's environment must not reroute libcurl's requests. Tests of the
    // environment proxy set their own.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    vq::test::TestProgramFolder folder;
    vq::test::OutsideStartRecorder nothingStarts([](const vq::platform::OutsideStart &) { return false; });
    return RUN_ALL_TESTS();
}
