// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The printers of QtPrinters.h, which every test program has already.
#include "QtPrinters.h"
