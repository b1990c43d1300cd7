#pragma once
// Removal of the temporary file being written when a signal ends the
// process. Every signal whose default action ends the process and that can
// be caught (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU, the real-time signals, ...) gets a handler that unlinks
// the watched file, then ends the process by the signal's default action,
// so that the exit status is the signal's usual one. A signal that is
// ignored or caught elsewhere when the first file is watched is left as it
// is. SIGXFSZ sent by the kernel when a write passes the file-size limit
// does not end the process: that write fails with EFBIG, and the writer
// reports it and removes its file. Sent by another process, it is handled
// as the others are.

#include <signal.h>

#include <string>

namespace fax2gif {

// Holds the handled signals back for its lifetime: a temporary file is then
// created and watched, or renamed or removed and forgotten, as one step. A
// signal that arrives meanwhile is handled when the block ends.
class TSignalBlock {
public:
    TSignalBlock();
    ~TSignalBlock();
    TSignalBlock(const TSignalBlock&) = delete;
    TSignalBlock& operator=(const TSignalBlock&) = delete;

private:
    sigset_t previous_;
};

// The file to remove on one of the signals: name within the open directory
// descriptor `directory`, so that renaming the directory meanwhile does not
// matter. One at a time, the latest replacing the one before. Call both
// within a TSignalBlock; the descriptor stays open until the file is
// forgotten.
void WatchTemporaryFile(int directory, const std::string& name);
void ForgetTemporaryFile();

}  // namespace fax2gif
