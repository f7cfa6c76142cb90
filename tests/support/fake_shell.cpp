// A stand-in for a login shell in tests. It records what it was started with and everything it
// receives into the file named by FAKE_SHELL_LOG, one record at a time: "<kind> <length>\n<payload>\n".
// Kinds: "arg" (one per argv entry, argv[0] first), "env" (one per environment entry), "cwd",
// "fds" (descriptors above 2 it inherited, space separated), "size" (initial "<rows>x<columns>"), "ready" (the terminal is raw: input now arrives unchanged),
// "resize" ("<rows>x<columns>"), "data" (bytes as read), "hup" (hung up), "exit".
// FAKE_SHELL_OUTPUT, when set, is written to the terminal once ready; FAKE_SHELL_ECHO=1 writes every
// received byte back. A received Ctrl+D (0x04) ends the program.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

int logFd = -1;
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t resized = 0;

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void record(const char* kind, const char* payload, size_t size)
{
    if (logFd < 0)
        return;
    std::string entry = std::string(kind) + " " + std::to_string(size) + "\n";
    entry.append(payload, size);
    entry.push_back('\n');
    writeAll(logFd, entry.data(), entry.size());
}

void record(const char* kind, const std::string& payload) { record(kind, payload.data(), payload.size()); }

std::string windowSize()
{
    struct winsize size {};
    ::ioctl(0, TIOCGWINSZ, &size);
    return std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col);
}

void onHangUp(int)
{
    static const char entry[] = "hup 0\n\n";
    if (logFd >= 0)
        writeAll(logFd, entry, sizeof entry - 1);
    _exit(0);
}

void onWindowChange(int)
{
    resized = 1;
    char byte = 1;
    (void)!::write(wakePipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* path = std::getenv("FAKE_SHELL_LOG"))
        logFd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    for (int i = 0; i < argc; ++i)
        record("arg", argv[i]);
    for (char** entry = environ; *entry; ++entry)
        record("env", *entry);
    char cwd[4096];
    record("cwd", ::getcwd(cwd, sizeof cwd) ? cwd : "");
    std::string inherited;
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != logFd && ::fcntl(fd, F_GETFD) != -1)
            inherited += (inherited.empty() ? "" : " ") + std::to_string(fd);
    }
    record("fds", inherited);
    record("size", windowSize());

    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onWindowChange;
    ::sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = onHangUp;
    ::sigaction(SIGHUP, &action, nullptr);

    struct termios mode {};
    if (::tcgetattr(0, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(0, TCSANOW, &mode);
    }
    record("ready", "");
    if (const char* output = std::getenv("FAKE_SHELL_OUTPUT"))
        writeAll(1, output, std::strlen(output));
    const bool echo = std::getenv("FAKE_SHELL_ECHO") && std::strcmp(std::getenv("FAKE_SHELL_ECHO"), "1") == 0;

    char buffer[65536];
    for (;;) {
        struct pollfd fds[2] = {{0, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (resized) {
            resized = 0;
            record("resize", windowSize());
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            record("data", buffer, size_t(n));
            if (echo)
                writeAll(1, buffer, size_t(n));
            if (std::memchr(buffer, 0x04, size_t(n)))
                break;
        }
    }
    record("exit", "");
    return 0;
}
