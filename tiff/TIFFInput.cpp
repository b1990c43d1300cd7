#include "tiff/TIFFInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "tiff/TIFFImage.h"
#include "tiff/TIFFReader.h"

namespace fax2gif {

void TByteBuffer::Reallocate(std::size_t capacity) {
    void* moved = std::realloc(data_.get(), std::max<std::size_t>(capacity, 1));
    if (moved == nullptr) RaiseOutOfMemory();
    static_cast<void>(data_.release());
    data_.reset(static_cast<std::uint8_t*>(moved));
    capacity_ = capacity;
}

void TByteBuffer::Resize(std::size_t size, std::size_t most) {
    if (size > capacity_ && capacity_ == 0) Reallocate(size);
    if (size > capacity_)
        Reallocate(std::max(size, std::min(capacity_ + capacity_ / 8 + 64, most)));
    size_ = size;
}

void TByteBuffer::Trim() {
    if (capacity_ > size_) Reallocate(size_);
}

namespace {
// Bytes read from a pipe at a time.
constexpr std::size_t kReadBlock = std::size_t{64} << 10;

// What a pipe may leave in memory besides its pages: half the machine's.
std::uint64_t MemoryLimit() {
    const std::uint64_t memory = PhysicalMemorySize();
    return memory != 0 ? memory / 2 : kTIFFInputLimit;
}

// The 8 header bytes decide before anything more is read.
void CheckHeader(const TTIFFInputPtr& input) {
    if (input->Size() < 8) throw EReadError(PlatformText::ReadError);
    TTIFFReader reader(input);
    ReadTIFFHeader(reader);
}
}  // namespace

TTIFFInput::TTIFFInput(TTIFFBytes bytes) : whole_(std::move(bytes)) {
    size_ = held_ = whole_ ? whole_->size() : 0;
}

TTIFFInput::~TTIFFInput() {
    Close();
}

void TTIFFInput::Close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    for (auto& range : ranges_) range.second.Trim();
}

TTIFFInputPtr TTIFFInput::Open(const std::string& fileName, std::uint64_t limit) {
    auto input = std::make_shared<TTIFFInput>(nullptr);
    input->handle_ = fileName.empty() ? -1 : ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (input->handle_ >= 0 && (::fstat(input->handle_, &st) != 0 || S_ISDIR(st.st_mode)))
        input->Close();
    if (input->handle_ < 0) throw EFOpenError(PlatformText::OpenError(fileName));
    if (S_ISREG(st.st_mode)) {
        input->size_ = std::min(static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)), limit);
        CheckHeader(input);
        return input;
    }
    input->ReadStream(8, false);
    CheckHeader(input);
    input->ReadStream(limit, true);
    input->Close();
    return input;
}

TTIFFInputPtr TTIFFInput::FromStream(TStream& stream) {
    // A stream that cannot seek (a pipe) is read from where it stands; any
    // other from its start, and put back where it was.
    const std::int64_t here = stream.Position();
    const bool seekable = here >= 0 && stream.Seek(0, TSeekOrigin::Beginning) == 0;
    auto input = std::make_shared<TTIFFInput>(nullptr);
    input->stream_ = &stream;
    input->ReadStream(kTIFFInputLimit, true);
    input->stream_ = nullptr;
    input->Close();
    if (seekable) stream.SetPosition(here);
    return input;
}

std::int64_t TTIFFInput::ReadSome(std::uint8_t* to, std::size_t count) {
    if (stream_ != nullptr) return stream_->Read(to, static_cast<std::int64_t>(count));
    ssize_t got;
    do got = ::read(handle_, to, count);
    while (got < 0 && errno == EINTR);
    // An error is a failure, not the end of the data.
    if (got < 0) throw EReadError(PlatformText::ReadError);
    return got;
}

// Reads into the one range at offset 0 until it holds until bytes or the
// data ends; toEnd reads on to the end, dropping what comes after.
void TTIFFInput::ReadStream(std::uint64_t until, bool toEnd) {
    TByteBuffer& bytes = ranges_[0];
    std::vector<std::uint8_t> dropped;
    for (;;) {
        const bool keep = size_ < until;
        if (!keep && !toEnd) return;
        const std::size_t want =
            keep ? static_cast<std::size_t>(std::min<std::uint64_t>(until - size_, kReadBlock))
                 : kReadBlock;
        if (keep && size_ + want > MemoryLimit()) RaiseOutOfMemory();
        if (keep) {
            bytes.Resize(static_cast<std::size_t>(size_ + want));
        } else {
            dropped.resize(kReadBlock);
        }
        std::uint8_t* to = keep ? bytes.Data() + size_ : dropped.data();
        const std::int64_t got = ReadSome(to, want);
        if (keep) {
            size_ += static_cast<std::uint64_t>(std::max<std::int64_t>(got, 0));
            held_ = size_;
            bytes.Resize(static_cast<std::size_t>(size_));
        }
        if (got <= 0) return;
    }
}

const std::uint8_t* TTIFFInput::Held(std::uint64_t offset, std::size_t count) const {
    if (whole_) {
        const std::uint64_t size = whole_->size();
        return offset <= size && count <= size - offset ? whole_->data() + offset : nullptr;
    }
    auto range = ranges_.upper_bound(offset);
    if (range == ranges_.begin()) return nullptr;
    --range;
    const std::uint64_t into = offset - range->first, size = range->second.Size();
    if (into > size || count > size - into) return nullptr;
    return range->second.Data() + into;
}

const std::uint8_t* TTIFFInput::Fetch(std::uint64_t offset, std::size_t count) {
    if (const std::uint8_t* held = Held(offset, count); held != nullptr || count == 0) return held;
    if (handle_ < 0 || offset > size_ || count > size_ - offset)
        throw EReadError(PlatformText::ReadError);
    Join(offset, offset + count);
    return Held(offset, count);
}

void TTIFFInput::ReadFromFile(std::uint8_t* to, std::uint64_t offset, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::pread(handle_, to, std::min<std::size_t>(count, std::size_t{1} << 30),
                                    static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // The file shrank, or cannot be read.
        if (got <= 0) throw EReadError(PlatformText::ReadError);
        to += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
}

// Makes [offset, end) part of one held range. The range that holds offset,
// or ends right at it, grows in place; a range that [offset, end) overlaps is
// copied into it and dropped, so no byte is held twice; the gaps between
// them are read from the file. A range that merely follows stays apart.
void TTIFFInput::Join(std::uint64_t offset, std::uint64_t end) {
    auto next = ranges_.upper_bound(offset);
    auto before = next == ranges_.begin() ? ranges_.end() : std::prev(next);
    if (before != ranges_.end() && before->first + before->second.Size() < offset)
        before = ranges_.end();
    const std::uint64_t start = before != ranges_.end() ? before->first : offset;
    auto last = next;
    std::uint64_t dropped = 0;
    for (; last != ranges_.end() && last->first < end; ++last) {
        end = std::max<std::uint64_t>(end, last->first + last->second.Size());
        dropped += last->second.Size();
    }
    TByteBuffer fresh;
    TByteBuffer& joined = before != ranges_.end() ? before->second : fresh;
    const std::size_t kept = joined.Size();
    try {
        // A range grows no further than the input goes.
        joined.Resize(static_cast<std::size_t>(end - start),
                      static_cast<std::size_t>(size_ - start));
        std::uint64_t filled = start + kept;
        for (auto range = next; range != last; ++range) {
            ReadFromFile(joined.Data() + (filled - start), filled,
                         static_cast<std::size_t>(range->first - filled));
            std::memcpy(joined.Data() + (range->first - start), range->second.Data(),
                        range->second.Size());
            filled = range->first + range->second.Size();
        }
        ReadFromFile(joined.Data() + (filled - start), filled,
                     static_cast<std::size_t>(end - filled));
    } catch (...) {
        joined.Resize(kept);
        throw;
    }
    moved_ += dropped;
    held_ += (end - start) - kept - dropped;
    ranges_.erase(next, last);
    if (before == ranges_.end()) ranges_.emplace(start, std::move(fresh));
}

}  // namespace fax2gif
