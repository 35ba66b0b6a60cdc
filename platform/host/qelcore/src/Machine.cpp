#include <qelcore/Utility.h>

#include <unistd.h>

#include <system_error>

namespace qelcore::utility {

std::uint64_t TotalPhysicalMemory()
{
    long const pages = ::sysconf(_SC_PHYS_PAGES);
    long const pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

UTF8String GetErrorString(int inError) { return std::system_category().message(inError); }

} // namespace qelcore::utility
