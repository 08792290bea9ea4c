# The window's own processor time through a re-send of 200,000 rows: the
# memory traffic of several large tests beside it (ctest --parallel on every
# core) pushed it past its bound (104 and 106 ms, 26 ms alone); busy cores
# alone do not.
set_tests_properties(SentListAtScale.AReSendOfEveryRowKeepsTheWindowAnsweringAndAStopFillsNothing PROPERTIES RUN_SERIAL TRUE)
