#include "cli/MappedInput.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// Enough to keep the system calls and page-table work per byte small, little enough that the
// mapped pages add nothing much to the memory the process holds.
constexpr std::size_t Window = std::size_t(4) << 20;

// The window being read. A page of it can vanish when the file is cut short; reading it then
// raises SIGBUS, which is told as a failed read of standard input.
std::atomic<const char*> watchedBegin{nullptr};
std::atomic<const char*> watchedEnd{nullptr};

void OnBusError(int signal, siginfo_t* info, void*)
{
    const auto* address = static_cast<const char*>(info->si_addr);
    if (address >= watchedBegin.load() && address < watchedEnd.load()) {
        static constexpr char message[] =
            "kestrino-conv: 標準入力を読み込めません: 読み込み中にファイルが短くなったか、読み取りに失敗しました\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(1);
    }
    // Not the window's: the default action, once the instruction runs again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
}

class BusErrorGuard {
public:
    BusErrorGuard()
    {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previous_);
    }
    ~BusErrorGuard()
    {
        Watch(nullptr, 0);
        sigaction(SIGBUS, &previous_, nullptr);
    }
    BusErrorGuard(const BusErrorGuard&) = delete;
    BusErrorGuard& operator=(const BusErrorGuard&) = delete;

    static void Watch(const char* begin, std::size_t size)
    {
        watchedBegin.store(nullptr);
        watchedEnd.store(begin + size);
        watchedBegin.store(begin);
    }

private:
    struct sigaction previous_ {};
};

// One window of the file, unmapped however its conversion ends.
class Mapping {
public:
    Mapping(int fd, off_t offset, std::size_t size)
        : size_(size),
          address_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, offset))
    {}
    ~Mapping()
    {
        if (Mapped())
            ::munmap(address_, size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    bool Mapped() const { return address_ != MAP_FAILED; }
    const char* Bytes() const { return static_cast<const char*>(address_); }

private:
    std::size_t size_;
    void* address_;
};

}  // namespace

void TakeMappedFile(int fd, Utf8InputStream& input)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0)
        return;
    const auto page = off_t(::sysconf(_SC_PAGESIZE));
    BusErrorGuard guard;
    off_t at = start;
    // Up to the size the file has now, every time, so that a file cut short is not mapped past
    // its end.
    while (::fstat(fd, &status) == 0 && at < status.st_size) {
        const off_t from = at - at % page;  // mappings start on a page
        const auto size =
            std::size_t(std::min<off_t>(status.st_size - from, off_t(Window) + (at - from)));
        const Mapping mapping(fd, from, size);
        if (!mapping.Mapped())
            break;
        BusErrorGuard::Watch(mapping.Bytes(), size);
        const std::size_t taken = input.Take(
            std::string_view(mapping.Bytes() + (at - from), size - std::size_t(at - from)));
        BusErrorGuard::Watch(nullptr, 0);
        if (taken == 0)
            break;  // a cut character is all that is left
        at += off_t(taken);
    }
    ::lseek(fd, at, SEEK_SET);
}

}  // namespace cli
