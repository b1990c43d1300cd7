#include "platform/SignalCleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace fax2gif {

namespace {
// The signals whose default action ends the process, but for SIGKILL, which
// cannot be caught; the real-time signals are added by HandledSignals.
constexpr int kTerminatingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The watched name lives in static storage, written only while the signals
// are held back, so the handler reads it whole without allocating.
char watchedName[PATH_MAX];
volatile sig_atomic_t watchedDirectory = -1;
volatile sig_atomic_t watching = 0;

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kTerminatingSignals) sigaddset(&set, sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
    return set;
}

// The kernel's SIGXFSZ for a write past the file-size limit comes as if the
// process had sent it to itself, which this program never does.
bool FileSizeLimitReached(int sig, const siginfo_t* info) {
    return sig == SIGXFSZ && info != nullptr && info->si_code == SI_USER &&
           info->si_pid == ::getpid();
}

// Only async-signal-safe calls: unlinkat, then the default action, which
// takes effect as soon as the handler returns and the signal is let through.
// C linkage, as a handler has; static, since a C name ignores the unnamed
// namespace and would otherwise be a global symbol of the library.
extern "C" {
static void RemoveWatchedFileAndDie(int sig, siginfo_t* info, void*) {
    if (FileSizeLimitReached(sig, info)) return;
    if (watching) ::unlinkat(watchedDirectory, watchedName, 0);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
}

void InstallHandlersOnce() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = RemoveWatchedFileAndDie;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        action.sa_mask = HandledSignals();
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sigismember(&action.sa_mask, sig) != 1) continue;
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

void WatchTemporaryFile(int directory, const std::string& name) {
    InstallHandlersOnce();
    // A name the system accepted is shorter than PATH_MAX.
    watching = 0;
    if (name.size() >= sizeof watchedName) return;
    std::memcpy(watchedName, name.c_str(), name.size() + 1);
    watchedDirectory = directory;
    watching = 1;
}

void ForgetTemporaryFile() {
    watching = 0;
}

}  // namespace fax2gif
