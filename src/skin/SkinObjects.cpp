// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinObjects.h"

#include "SkinIni.h"

#include <algorithm>

namespace vq::skin {

// Turns skin text and control state into numbers for drawing: a colour packed with red in the low
// byte, and a 1-based frame in a check or radio strip, picked by value and enabled state.
TColor ParseColor(const QString &text, TColor def)
{
    const QString t = TrimText(text);
    if (t.isEmpty())
        return def;
    uint32_t numbers[3] = {0, 0, 0};
    int stored = 0;
    uint32_t run = 0;
    bool inRun = false;
    for (const QChar ch : t) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            // Runs longer than a colour needs wrap; only the low byte counts.
            run = run * 10 + uint32_t(c - u'0');
            inRun = true;
        } else if (inRun) {
            if (stored < 3)
                numbers[stored] = run;
            ++stored; // numbers past the third are read and dropped
            run = 0;
            inRun = false;
        }
    }
    if (inRun && stored == 2)
        numbers[2] = run;
    // "(255;128;0)" gives 255 + 128 * 256 = 33023.
    return (numbers[0] & 0xFF) + (numbers[1] & 0xFF) * 256 + (numbers[2] & 0xFF) * 65536;
}

int CheckFrame(int value, bool enabled, int frames)
{
    int v = value;
    if (value == 3)
        v = 4; // indeterminate
    else if (!enabled)
        v += 2;
    // A short strip shows its last frame for states it lacks: disabled checked is 4, so a 3-frame
    // strip gives 3.
    if (frames != 12)
        return std::min(v, std::max(frames, 1));
    if (value == 3)
        return enabled ? 9 : 12;
    static const int map[] = {1, 5, 4, 8};
    return map[v - 1];
}

int RadioFrame(bool checked, bool enabled, int frames)
{
    const int v = (checked ? 2 : 1) + (enabled ? 0 : 2);
    if (frames != 8)
        return std::min(v, std::max(frames, 1));
    // Disabled checked is 2 + 2 = 4, which picks frame 8.
    static const int map[] = {1, 5, 4, 8};
    return map[v - 1];
}

} // namespace vq::skin
