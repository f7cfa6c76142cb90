/*
 * Installs handlers for the quit signals that write the signal number as one byte into a shared
 * non-blocking pipe. A socket notifier on the read end calls the callback on the owner's thread
 * for each byte read.
 */
#include "app/shell/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = { -1, -1 };
constexpr int handledSignals[] = { SIGTERM, SIGHUP, SIGINT };

void onSignal(int signalNumber)
{
    // The handler keeps errno as it found it, since write can change errno under the code the
    // signal interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int)> callback, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(callback))
{
    // The pipe is made once per process; if pipe2 fails, neither a notifier nor the handlers are
    // set up, and isInstalled reports false.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Reads until the non-blocking pipe is empty, so signals that arrive together each reach
        // the callback.
        while (::read(pipeEnds[0], &byte, 1) == 1) {
            if (m_onSignal)
                m_onSignal(byte);
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handledSignals)
        ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    for (int number : handledSignals)
        ::signal(number, SIG_DFL);
}
