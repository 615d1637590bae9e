// umask() can only be read by changing it, which would race with other
// threads creating files; the kernel reports it in /proc/self/status
// ("Umask:"), read here. Every new file of an update asks for it, so the
// file is read with plain system calls into a bounded buffer on the stack
// (the line is among the first of the file).
#include "platform/FileCreationMask_linux.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kStatusHeadBytes = 4096;
constexpr char kUmaskField[] = "\nUmask:";

// The octal value after the field, up to the end of its line; false when
// there is none.
bool ParseUmask(const char* text, uint32_t& mask)
{
    const char* at = std::strstr(text, kUmaskField);
    if (!at)
        return false;
    at += sizeof(kUmaskField) - 1;
    while (*at == ' ' || *at == '\t')
        ++at;
    uint32_t value = 0;
    int digits = 0;
    for (; *at >= '0' && *at <= '7' && digits < 12; ++at, ++digits)
        value = value * 8 + uint32_t(*at - '0');
    if (digits == 0 || (*at != '\n' && *at != '\0' && *at != ' '))
        return false;
    mask = value;
    return true;
}

} // namespace

uint32_t FileCreationMask()
{
    char text[kStatusHeadBytes + 1];
    size_t filled = 0;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // The status file reports a size of 0: read until its end or the
        // buffer is full.
        for (;;) {
            const ssize_t n = ::read(fd, text + filled, kStatusHeadBytes - filled);
            if (n <= 0)
                break;
            filled += size_t(n);
            if (filled == kStatusHeadBytes)
                break;
        }
        ::close(fd);
    }
    text[filled] = '\0';
    uint32_t mask = 0;
    return ParseUmask(text, mask) ? mask & 0777 : 022;
}

} // namespace platform
