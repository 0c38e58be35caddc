// Starting a program and waiting for it, the one way tests, the bench and
// its tools do it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct Started
{
    pid_t pid = -1; // -1 when the program could not be started
    int out = -1;   // reading end of its stdout when asked for, else -1
};

// Starts `argv` (the program looked up in PATH) with stderr going to
// `logPath`, and stdout too unless `pipeOut` asks for a pipe to read it from;
// stdin is this process's, or the file `inputPath` (a terminal, say) opened
// for reading and writing.
Started StartProcess(const std::vector<std::string>& argv, const std::string& logPath = "/dev/null",
                     bool pipeOut = false, const std::string& inputPath = "");
// StartProcess for tests: a program that cannot be started is reported as
// a failure (and its pid is -1).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath = "/dev/null",
            const std::string& inputPath = "");
// Reaps `pid` if it has ended: true, with its wait status in `status`.
bool HasEnded(pid_t pid, int* status);
// Sends `signal` to `pid` and reaps it.
void StopProcess(pid_t pid, int signal);
// What a program prints on stdout, once it has ended.
std::string OutputOf(const std::vector<std::string>& argv);
