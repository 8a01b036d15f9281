#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Runs PROGRAM with ARGUMENTS (posix_spawn, no shell; standard input and
// error on /dev/null, no other descriptor inherited) and returns what it wrote
// to standard output when it exits with status 0 having written something.
//
// The child is killed, and the result empty, when it writes more than
// maxBytes, is still running at the deadline, or cancel becomes true (checked
// at least every 100 ms). It is always waited for before this returns, so no
// zombie stays behind. Blocks the calling thread throughout.
std::optional<std::string> readChildOutput(const std::string &program,
                                           const std::vector<std::string> &arguments,
                                           std::size_t maxBytes, std::chrono::milliseconds deadline,
                                           const std::atomic<bool> *cancel = nullptr);
