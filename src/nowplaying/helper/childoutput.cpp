/*
 * Spawns a child with its standard output on a pipe, collects the bytes until end of file, then
 * reaps it and judges its exit status. The parent must close its own write end right after the
 * spawn, or end of file would never arrive. One deadline, fixed before the spawn, covers reading
 * and reaping together, and every failure after a successful spawn still passes through reap().
 */
#include "childoutput.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kCancelCheck = 100ms;

// Waits for the child, killing it first when it must not run on. A child that
// closed its output but lingers is given until the deadline.
int reap(pid_t pid, bool kill, Clock::time_point deadline)
{
    if (kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        // After a SIGKILL a blocking wait is short; otherwise it polls, so that the deadline can
        // be noticed.
        const pid_t r = ::waitpid(pid, &status, kill ? 0 : WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // The next round blocks until the killed child is collected; its status then normally
            // shows a signal, which the caller rejects.
            kill = true;
            continue;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// Owns the spawn actions and attributes for one call. The file actions run in the child in the
// order added, so the close of everything above standard error must follow the dup2 that still
// needs outputFd.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    explicit SpawnSetup(int outputFd)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // A descriptor another thread opened without O_CLOEXEC stays here.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
        posix_spawnattr_init(&attributes);
        sigset_t none;
        // The child would otherwise inherit the signals blocked in the calling thread.
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE); // the parent ignores it; the child need not
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

} // namespace

std::optional<std::string> readChildOutput(const std::string &program,
                                           const std::vector<std::string> &arguments,
                                           std::size_t maxBytes, std::chrono::milliseconds deadline,
                                           const std::atomic<bool> *cancel)
{
    const auto end = Clock::now() + deadline;
    int fds[2];
    // Close-on-exec keeps children started by other threads from holding the write end open, which
    // would delay end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;

    // Borrows the strings' own storage, so program and arguments must outlive the spawn; the list
    // ends with a null pointer.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int spawned = 0;
    {
        SpawnSetup setup(fds[1]);
        spawned = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                argv.data(), environ);
    }
    ::close(fds[1]);
    // posix_spawn returns the error number itself and not -1.
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }

    std::string bytes;
    bool failed = false;
    char buffer[16384];
    for (;;) {
        if (cancel && cancel->load()) {
            failed = true;
            break;
        }
        // Rounded up, so 0.4 ms left still polls for 1 ms and does not count as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left <= 0ms) {
            failed = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kCancelCheck).count()));
        if (ready < 0 && errno != EINTR) {
            failed = true;
            break;
        }
        // A timeout or an interrupted poll goes round again to check cancel and the deadline.
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break; // the child closed its output: done
        // Exactly maxBytes is accepted. With a limit of 20000 and 16384 bytes held, a read of 4000
        // would make 20384 and fails before it is appended.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            failed = true;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // A failed read kills the child at once; after a normal end of file it may use what is left of
    // the deadline to exit.
    const int status = reap(pid, failed, end);
    if (failed || status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.empty())
        return std::nullopt;
    return bytes;
}
