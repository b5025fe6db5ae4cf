// Default thread count of candidate training; see candidate_threads.hpp.
#include "refine/candidate_threads.hpp"

#include <cctype>
#include <cstdlib>
#include <thread>

namespace rebranch
{

std::uint64_t candidateThreadCount()
{
    const char* text = std::getenv(kThreadsVariable);
    // strtoull would wrap "-1" to a huge count instead of failing, so the first character must be
    // a digit.
    if (text != nullptr && std::isdigit(static_cast<unsigned char>(*text)))
    {
        char* end = nullptr;
        const unsigned long long requested = std::strtoull(text, &end, 10);
        // Trailing text, as in "8x", or a zero falls through to the machine's count.
        if (*end == '\0' && requested > 0)
            return requested;
    }
    const unsigned int machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

} // namespace rebranch
