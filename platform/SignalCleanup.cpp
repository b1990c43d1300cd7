#include "platform/SignalCleanup.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace fax2gif {

namespace {
constexpr int kSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

// The watched name lives in static storage, written only while the signals
// are held back, so the handler reads it whole without allocating.
char watchedName[PATH_MAX];
volatile sig_atomic_t watching = 0;

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
}

// Only async-signal-safe calls: unlink, then the default action, which
// takes effect as soon as the handler returns and the signal is let through.
// C linkage, as a handler has; static, since a C name ignores the unnamed
// namespace and would otherwise be a global symbol of the library.
extern "C" {
static void RemoveWatchedFileAndDie(int sig) {
    if (watching) ::unlink(watchedName);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
}

void InstallHandlersOnce() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = RemoveWatchedFileAndDie;
        action.sa_mask = HandledSignals();
        for (int sig : kSignals) {
            struct sigaction previous {};
            if (::sigaction(sig, nullptr, &previous) != 0) continue;
            bool isDefault =
                (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
            if (isDefault) ::sigaction(sig, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}
}  // namespace

TSignalBlock::TSignalBlock() {
    sigset_t set = HandledSignals();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

TSignalBlock::~TSignalBlock() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void WatchTemporaryFile(const std::string& name) {
    InstallHandlersOnce();
    // A name the system accepted is shorter than PATH_MAX.
    watching = 0;
    if (name.size() >= sizeof watchedName) return;
    std::memcpy(watchedName, name.c_str(), name.size() + 1);
    watching = 1;
}

void ForgetTemporaryFile() {
    watching = 0;
}

}  // namespace fax2gif
