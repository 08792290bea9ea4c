// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace vq::test {

// Saves a picture of a top-level window as <name>.png into the folder named
// by VQ_SCREENSHOT_DIR, when that variable is set (tools/screenshots.sh runs
// the tests named *Screenshot* under Xvfb with it). Otherwise it only shows
// the window and lets it paint, so the same test still checks that the window
// builds and lays out on the offscreen platform.
// Returns the file written, or an empty string.
QString screenshot(QWidget *window, const QString &name);

} // namespace vq::test
