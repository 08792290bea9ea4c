// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// The sending pages' user data of a receiver node, as they will declare it.
struct TMyRec
{
    QString Text;
    int32_t ImageIndex;
    QString Id;
    uint8_t CheckType;
    uint8_t CheckState;
};
