#include "MetafileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ketrel {

namespace {

int fd = -1;
int64_t fileSize = 0;
int64_t position = -1;

constexpr size_t kReadPiece = 32767;
constexpr size_t kLongestLine = 1024;

bool readFromFile(int64_t pos, void* out, size_t count)
{
    auto* p = static_cast<char*>(out);
    size_t done = 0;
    while (done < count) {
        size_t piece = count - done < kReadPiece ? count - done : kReadPiece;
        ssize_t got = ::pread(fd, p + done, piece, static_cast<off_t>(pos + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// The metafile is opened read-only and does not change while it is open, and
// the engine reads the same few places over and over (a look-up reads the
// table's header, its index header and nodes on every call). So every page of
// the file is read from the system once and then served from memory; the
// pages are dropped when the file is closed (KZ_Init, KZ_Exit). Only pages
// that are read at all are kept, so the memory never exceeds the file's size.
constexpr int64_t kPageSize = 16384;
std::vector<std::unique_ptr<char[]>> pages;

// The page holding byte pos, read on first use; null when it cannot be
// read whole (a file cut short since it was opened) or no memory is left,
// in which case the caller reads from the file itself.
const char* pageAt(int64_t pos)
{
    const auto n = static_cast<size_t>(pos / kPageSize);
    if (n >= pages.size())
        return nullptr;
    if (!pages[n]) {
        const int64_t start = static_cast<int64_t>(n) * kPageSize;
        const int64_t length = fileSize - start < kPageSize ? fileSize - start : kPageSize;
        std::unique_ptr<char[]> page(new (std::nothrow) char[static_cast<size_t>(kPageSize)]);
        if (!page || !readFromFile(start, page.get(), static_cast<size_t>(length)))
            return nullptr;
        pages[n] = std::move(page);
    }
    return pages[n].get();
}

bool readAt(int64_t pos, void* out, size_t count)
{
    if (pos < 0 || static_cast<int64_t>(count) > fileSize - pos)
        return readFromFile(pos, out, count);
    auto* p = static_cast<char*>(out);
    while (count > 0) {
        const char* page = pageAt(pos);
        if (!page)
            return readFromFile(pos, p, count);
        const int64_t offset = pos % kPageSize;
        const size_t piece = static_cast<size_t>(kPageSize - offset) < count ? static_cast<size_t>(kPageSize - offset)
                                                                              : count;
        std::memcpy(p, page + offset, piece);
        p += piece;
        pos += static_cast<int64_t>(piece);
        count -= piece;
    }
    return true;
}

} // namespace

bool KZi_OpenMetafile(const std::string& path)
{
    KZi_CloseMetafile();
    int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0)
        return false;
    struct stat st;
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return false;
    }
    fd = f;
    fileSize = st.st_size;
    position = -1;
    pages.clear();
    pages.resize(static_cast<size_t>((fileSize + kPageSize - 1) / kPageSize));
    return true;
}

bool KZi_CloseMetafile()
{
    if (fd < 0)
        return true;
    int f = fd;
    fd = -1;
    fileSize = 0;
    position = -1;
    pages.clear();
    pages.shrink_to_fit();
    return ::close(f) == 0;
}

bool KZi_MetafileIsOpen()
{
    return fd >= 0;
}

int64_t KZi_MetafileSize()
{
    return fileSize;
}

KZi_Span KZi_MetafileSpan()
{
    return KZi_Span{0, fileSize};
}

bool KZi_Seek(int64_t pos)
{
    if (fd < 0 || pos < 0 || pos > fileSize)
        return false;
    position = pos;
    return true;
}

bool KZi_Read(void* out, size_t count)
{
    if (fd < 0 || position < 0 || static_cast<int64_t>(count) > fileSize - position) {
        position = -1;
        return false;
    }
    if (!readAt(position, out, count)) {
        position = -1;
        return false;
    }
    position += static_cast<int64_t>(count);
    return true;
}

int64_t KZi_Position()
{
    return position;
}

void KZi_ForgetPosition()
{
    position = -1;
}

bool KZi_ReadWithin(const KZi_Span& within, int64_t pos, void* out, size_t count)
{
    if (fd < 0 || !within.holds(pos, static_cast<int64_t>(count)) || !KZi_MetafileSpan().holds(pos, static_cast<int64_t>(count)))
        return false;
    return readAt(pos, out, count);
}

bool KZi_ReadWithin(const KZi_Span& within, int64_t pos, size_t count, std::string& out)
{
    std::string bytes(count, '\0');
    if (!KZi_ReadWithin(within, pos, bytes.data(), count))
        return false;
    out = std::move(bytes);
    return true;
}

bool KZi_ReadLine(std::string& line, int64_t limit)
{
    if (fd < 0 || position < 0)
        return false;
    int64_t end = limit < fileSize ? limit : fileSize;
    if (position >= end)
        return false;
    size_t count = static_cast<size_t>(end - position < static_cast<int64_t>(kLongestLine) ? end - position
                                                                                            : kLongestLine);
    std::string bytes(count, '\0');
    if (!readAt(position, bytes.data(), count))
        return false;
    size_t lf = bytes.find('\n');
    if (lf == std::string::npos)
        return false;
    bytes.resize(lf);
    position += static_cast<int64_t>(lf) + 1;
    line = std::move(bytes);
    return true;
}

int64_t KZi_ParseNumber(const char* bytes, size_t width)
{
    size_t i = 0;
    while (i < width && bytes[i] == ' ')
        ++i;
    bool negative = false;
    if (i < width && (bytes[i] == '-' || bytes[i] == '+')) {
        negative = bytes[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // Columns are at most a few digits wide; the cap only keeps a damaged
    // row from overflowing.
    for (; i < width && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        if (value < (int64_t(1) << 40))
            value = value * 10 + (bytes[i] - '0');
    }
    return negative ? -value : value;
}

int64_t KZi_ParseNumber(const std::string& bytes, size_t offset, size_t width)
{
    if (offset >= bytes.size())
        return 0;
    size_t w = bytes.size() - offset < width ? bytes.size() - offset : width;
    return KZi_ParseNumber(bytes.data() + offset, w);
}

uint32_t KZi_LittleEndian(const unsigned char* bytes, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | bytes[i];
    return v;
}

uint32_t KZi_BigEndian(const unsigned char* bytes, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

} // namespace ketrel
