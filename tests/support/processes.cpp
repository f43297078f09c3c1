#include "tests/support/processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

int RunInProcesses(int processes, const std::function<bool(int)>& body) {
    int gate[2];
    if (pipe(gate) != 0) return processes;
    std::vector<pid_t> children;
    int failures = 0;
    for (int index = 0; index < processes; ++index) {
        pid_t child = fork();
        if (child < 0) {
            ++failures;
            continue;
        }
        if (child == 0) {
            close(gate[1]);
            char ignored;
            bool released = read(gate[0], &ignored, 1) == 0;  // end of file: all forked
            _exit(released && body(index) ? 0 : 1);
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t child : children) {
        int result = 0;
        if (waitpid(child, &result, 0) != child || !WIFEXITED(result) || WEXITSTATUS(result) != 0) {
            ++failures;
        }
    }
    return failures;
}
