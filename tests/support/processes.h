// Runs one body in several forked processes that start at the same moment.
#pragma once

#include <functional>

// Forks `processes` children; each waits until all are forked, runs body
// (its process index) and exits 0 when it returned true. Returns the number
// of children that failed or crashed.
int RunInProcesses(int processes, const std::function<bool(int)>& body);
