// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramFolder.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vq::platform::initProgramFolder(QApplication::arguments());
    return 0;
}
