/*
 * Collects stream output in a fixed buffer and sends it on with write. A full buffer reaches
 * writeBuffered through overflow, a flush through sync, and leftovers through the destructor. The
 * first failure is kept and stops later writes; writeProblemOf finds it behind a plain ostream.
 */
#include "descriptor_output.h"

#include <cerrno>
#include <ostream>
#include <string_view>
#include <unistd.h>

namespace app {

using store::FileProblem;

CDescriptorOutput::CDescriptorOutput(int descriptorToWrite) : descriptor(descriptorToWrite) {
    setp(buffer.data(), buffer.data() + buffer.size());
}

CDescriptorOutput::~CDescriptorOutput() {
    static_cast<void>(writeBuffered());
}

bool CDescriptorOutput::writeBuffered() {
    const std::string_view text(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // Reset before writing, so text that fails is dropped instead of tried again; the view still
    // covers the same bytes.
    setp(buffer.data(), buffer.data() + buffer.size());
    if (firstProblem) {
        return false;
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = write(descriptor, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in for it.
            firstProblem = FileProblem::fromErrno(written < 0 ? errno : EIO);
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

CDescriptorOutput::int_type CDescriptorOutput::overflow(int_type character) {
    if (!writeBuffered()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(character);
        pbump(1);
    }
    // A call that only flushes passes eof, which returned as it is would read as failure.
    return traits_type::not_eof(character);
}

int CDescriptorOutput::sync() {
    return writeBuffered() ? 0 : -1;
}

FileProblem writeProblemOf(const std::ostream& out) {
    // Only this buffer keeps the reason; a string stream's write never fails for one.
    const auto* output = dynamic_cast<const CDescriptorOutput*>(out.rdbuf());
    return output != nullptr ? output->problem() : FileProblem{};
}

} // namespace app
