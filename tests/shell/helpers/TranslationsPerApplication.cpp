// SPDX-License-Identifier: GPL-3.0-or-later
// Makes an application, installs Qt's Chinese translations as the program
// does, prints what a standard "Cancel" button reads, ends the application;
// twice in this one process. Prints "<round> <loaded|not loaded> <text>"
// per round, in UTF-8.
#include "ShellMain.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int round = 1; round <= 2; ++round) {
        QApplication app(argc, argv);
        const bool loaded = vq::shell::LoadQtTranslations();
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        std::printf("%d %s %s\n", round, loaded ? "loaded" : "not loaded",
                    buttons.button(QDialogButtonBox::Cancel)->text().toUtf8().constData());
    }
    return 0;
}
