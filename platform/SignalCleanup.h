#pragma once
// Removal of the temporary file being written when a signal ends the
// process. On SIGHUP, SIGINT, SIGPIPE and SIGTERM the handler unlinks the
// watched file, then ends the process by the signal's default action, so
// that the exit status is the signal's usual one. A signal that is ignored
// or caught elsewhere when the first file is watched is left as it is.

#include <signal.h>

#include <string>

namespace fax2gif {

// Holds the four signals back for its lifetime: a temporary file is then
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

// The file to remove on one of the signals; one at a time, the latest
// replacing the one before. Call both within a TSignalBlock.
void WatchTemporaryFile(const std::string& name);
void ForgetTemporaryFile();

}  // namespace fax2gif
