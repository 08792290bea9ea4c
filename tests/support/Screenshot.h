// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <gtest/gtest.h>

class QWidget;

namespace vq::test {

// Saves a picture of a top-level window as <name>.png into the folder named
// by VQ_SCREENSHOT_DIR, when that variable is set (tools/screenshots.sh runs
// the tests named *Screenshot* under Xvfb with it). Otherwise it only shows
// the window and lets it paint, so the same test still checks that the window
// builds and lays out on the offscreen platform.
// Returns the file written, or an empty string.
QString screenshot(QWidget *window, const QString &name);

// Tags every test of the suite "Screenshot" as of one fixture class.
struct ScreenshotSuite
{
};

} // namespace vq::test

// A test of the suite "Screenshot" (Screenshot.<name>) on the given fixture.
// The files of one test program each picture their windows with a fixture of
// their own; GoogleTest wants one fixture class for a suite, so the tests of
// this suite are registered under a common tag instead. A fixture used here
// has no SetUpTestSuite of its own.
#define VQ_SCREENSHOT_TEST(fixture, name) \
    GTEST_TEST_(Screenshot, name, fixture, ::testing::internal::GetTypeId<::vq::test::ScreenshotSuite>())
