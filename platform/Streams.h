#pragma once
// Byte streams: the abstract stream with its fixed-size read and write-all
// operations, files on disk, and a growable stream in memory.

#include <cstdint>
#include <string>
#include <vector>

namespace fax2gif {

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Plain transfers: answer how many bytes moved; a short count is no failure.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Answers the new position, or -1 when the stream cannot seek.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    // Fixed-size transfers: raise EReadError / EWriteError on a short count.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);

    std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::Beginning); }
    virtual std::int64_t Size();
};

// A file on disk, or a pipe, FIFO or device opened by name. OpenRead opens
// an existing file for reading (EFOpenError when it cannot); the only mode,
// since files are written through TReplacingFileStream, which never empties
// an existing file. Read raises EReadError when the system reports an
// error.
class TFileStream : public TStream {
public:
    enum class Mode { OpenRead };
    TFileStream(const std::string& fileName, Mode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;

    const std::string& FileName() const { return fileName_; }

protected:
    TFileStream(int handle, std::string fileName);
    // Closes the handle; answers false when the system reports an error.
    bool CloseHandle();

private:
    int handle_ = -1;
    std::string fileName_;
};

// A file written under a temporary name beside its final name. Commit
// renames it over the final name once it is complete; destroying an
// uncommitted stream, or a signal that ends the process (SignalCleanup.h),
// removes the temporary file, so a failed write never leaves a truncated
// file and never destroys the file that was there. The temporary file is
// made, renamed and removed within the directory opened at the start, so
// that renaming that directory meanwhile leaves nothing behind. The new
// file takes the mode of the file it replaces, and its owner and group
// where allowed. Creating fails with EFCreateError wherever a plain create
// would, wherever no new file can be made beside the final name (a
// directory closed to the user, a full disk, no free inodes), and where the
// existing file is a TIFF file (ProtectedFiles.h): an existing file stays
// as it is. A symbolic link is followed: the file it names is
// replaced and the link stays. A device, pipe or socket of that name is
// written directly, since renaming over it would put a regular file in its
// place.
class TReplacingFileStream : public TFileStream {
public:
    explicit TReplacingFileStream(const std::string& fileName);
    ~TReplacingFileStream() override;
    TReplacingFileStream(const TReplacingFileStream&) = delete;
    TReplacingFileStream& operator=(const TReplacingFileStream&) = delete;

    // EWriteError when the data cannot be written out and the file closed,
    // EFCreateError when the directory refuses the final name. The data is
    // not synced to the disk: a run stays as fast as the disk's cache, and a
    // crash of the system, not of the program, may still lose it.
    void Commit();
    // Within the final name's directory; empty when the file is written
    // directly.
    const std::string& TemporaryName() const { return temporaryName_; }

    struct TCreated {
        int directory = -1;         // the final name's directory, open
        int handle = -1;            // -1: the file cannot be created
        std::string temporaryName;  // within directory; empty: writing directly
        std::string finalName;      // within directory
    };

private:
    TReplacingFileStream(TCreated created, const std::string& fileName);
    // Removes the temporary file unless it was renamed, and closes the
    // directory.
    void Finish(bool renamed);

    int directory_;
    std::string finalName_;
    std::string temporaryName_;
    bool committed_ = false;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    TMemoryStream(const void* data, std::size_t size);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    void Clear() {
        bytes_.clear();
        position_ = 0;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

}  // namespace fax2gif
