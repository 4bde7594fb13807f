#pragma once

#include "store/file_problem.h"

#include <array>
#include <streambuf>

namespace app {

// A stream buffer that writes to a descriptor and keeps why a write failed, so that an office
// command's status can say why its output did not reach its place.
class CDescriptorOutput : public std::streambuf {
public:
    explicit CDescriptorOutput(int descriptor);
    ~CDescriptorOutput() override;
    CDescriptorOutput(const CDescriptorOutput&) = delete;
    CDescriptorOutput& operator=(const CDescriptorOutput&) = delete;

    // The first failed write's problem; none while every write went through.
    const store::FileProblem& problem() const { return firstProblem; }

protected:
    int_type overflow(int_type character) override;
    int sync() override;

private:
    bool writeBuffered();

    int descriptor;
    std::array<char, 4096> buffer{};
    store::FileProblem firstProblem;
};

// The problem of out's last failed write, where out writes through a CDescriptorOutput.
store::FileProblem writeProblemOf(const std::ostream& out);

} // namespace app
