// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the hands of the program helpers share: the send button pressed, said
// on stderr, and the hand's polling ended; and the program started as main
// starts it (the settings read from the folder's files) and run to its end.
#include "ShellMain.h"

#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace vq::test {

inline void PressSend(QPushButton *button, QTimer &hand)
{
    button->click();
    std::fprintf(stderr, "send pressed\n");
    hand.stop();
}

inline int RunProgramToItsEnd()
{
    return vq::shell::FinishMainRoutine(vq::shell::StartProgram(true));
}

} // namespace vq::test
