#pragma once

#include "platform/LiveTemporaries.h"

#include <cstddef>
#include <string>

namespace platform {

// A file written in full before it takes its name: the bytes go to a new temporary file in the
// same folder, and only Commit (fsync, then rename over the name) makes them the file. Until
// then a file already under the name stays as it was; a writer destroyed without a commit, or
// one whose write failed, removes its temporary file and leaves nothing behind. A file that is
// replaced keeps its permission bits, and a name that is a symbolic link stays one: the file it
// points at is the one replaced (the temporary file is made beside that one). A process that
// ends at once, as on a lost display, removes the temporary files still open
// (RemoveLiveTemporaries).
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside path, or beside the file a link at path points to (a new
    // file gets mode 0666 less the umask). Its hidden name is cut to what the folder takes, so
    // that a target of the longest name the folder allows can still be written. False when the
    // folder cannot take it.
    bool Open(const std::string& path);
    // Appends the bytes. After a failed write every later call fails too, and Commit refuses.
    bool Write(const void* data, std::size_t size);
    // Makes the bytes written the file under the name; false (and the name untouched) when any
    // write, the sync or the rename failed.
    bool Commit();
    // Removes the temporary file; the name is left as it was.
    void Discard();

    bool IsOpen() const { return Descriptor >= 0; }
    // The system's reason (an errno value) for the failure of the last Open, Write or Commit
    // that failed; 0 while none has.
    int Error() const { return LastError; }

private:
    bool Fail(int error);

    int Descriptor = -1;
    bool Failed = false;
    int LastError = 0;
    std::string Target;
    std::string Temporary;
    LiveTemporary Kept;
};

} // namespace platform
