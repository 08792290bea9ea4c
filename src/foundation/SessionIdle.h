// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop session's idle time: the time since the user's last input in
// any application, as the X server's screen-saver extension counts it.

#include <QByteArray>

namespace vq {

// Milliseconds since the last input of the session, read from the X display
// the application runs on; -1 where there is none (another platform such as
// offscreen or Wayland, or a server without the extension).
int SessionIdleMilliseconds();

// The same for a named X display (":99"); -1 when it can't be opened or
// lacks the extension. Opens and closes its own connection.
int XDisplayIdleMilliseconds(const QByteArray &displayName);

} // namespace vq
