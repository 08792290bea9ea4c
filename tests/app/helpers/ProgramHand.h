// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the hands of the program helpers share: the send button pressed, said
// on stderr, and the hand's polling ended; and the program's main routine
// run to its end.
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
    const vq::shell::MainRoutineResult result = vq::shell::RunMainRoutine();
    return vq::shell::FinishMainRoutine(result);
}

} // namespace vq::test
