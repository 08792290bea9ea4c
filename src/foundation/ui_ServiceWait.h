// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Single service requests that a window waits for (login, balance query,
// password change, complaint, content check, phrase download): the request
// runs on a worker while the main thread keeps painting, running its timers
// and serving hand-offs, and every window ignores the user's input until the
// request has ended. The request ends at the transport's time-outs, so a
// silent service holds the window no longer than those allow, and never
// frozen.

#include "ut_SmsClient.h"

#include <functional>

namespace vq {

// Runs `work` on a worker and returns when it has ended. Meanwhile a busy
// cursor shows, and mouse, keyboard, wheel and window-close input to every
// window of the program is dropped (not replayed afterwards, so a click made
// while waiting never starts a second request); only a modal window opened
// meanwhile (a timer's message box, the screen lock) takes input, since the
// wait cannot return before it closes. An exception of `work` is
// thrown again here. Main thread. Returns false, without running `work`, when
// the program is stopping its workers or no thread could be made for it. Calls may nest (a timer that fires
// while one waits may wait for a request of its own).
bool RunWithoutFreezing(const std::function<void()> &work);

// True while a RunWithoutFreezing call is waiting.
bool WaitingForWork();

// One form-API request on that road: a new HTTP client and service client for
// this request only, freed when it returns. Transport failures come back as
// the reply's `result`/`description`; while the program is stopping its
// workers the reply is `result` "-1" without a request.
NameValueList InvokeServiceWaiting(const QString &page, const NameValueList &request);

} // namespace vq
