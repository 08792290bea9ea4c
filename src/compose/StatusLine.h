// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLabel;

namespace vq::compose {

// The last panel of a sending form's status strip holds the send's reply and
// what was left out, often wider than the panel at the window's default
// width. Once this is called the label shows what fits with "…" at its end,
// and its tool tip shows the whole text; a text that fits shows as it is,
// and the tool tip is then the one of the window under it. The label's
// text() stays the whole text.
void ElideToFit(QLabel *label);

} // namespace vq::compose
