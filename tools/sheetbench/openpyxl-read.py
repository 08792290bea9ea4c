#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The reference read of vq-sheetbench: the first sheet of a workbook through
# openpyxl's read-only mode, every cell's value kept in a list of rows, as
# the program keeps its rows. Prints "rows ms peak-KB".
import resource
import sys
import time

import openpyxl

start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheet = book.worksheets[0]
rows = [list(row) for row in sheet.iter_rows(values_only=True)]
book.close()
ms = int((time.perf_counter() - start) * 1000)
print(len(rows), ms, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
