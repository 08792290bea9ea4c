# The window's own processor time while the page lets go of 400,000
# receivers: the walk over them is memory-bound, and the memory traffic of
# several large tests beside it (ctest --parallel on every core) more than
# tripled it (17 ms alone, up to 114 ms); busy cores alone do not.
set_tests_properties(MmsPage.AReSendReplacingALargeListKeepsTheWindowAnswering PROPERTIES RUN_SERIAL TRUE)
