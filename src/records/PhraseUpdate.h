// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The download of new phrases from the service since the last download
// ("PraseDate" of the user): asks before it stores them, stores them and their
// new categories in one transaction, and only then moves the date on, so a
// failure part-way leaves nothing that the next run would store twice.

class QWidget;

namespace vq::phrases {

// Main thread; the request runs without freezing the windows. Returns the
// phrases stored (0 when none, refused or failed; failures are shown).
int DownloadPhrases(QWidget *owner);

} // namespace vq::phrases
