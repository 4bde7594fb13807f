// A whole copy, as the archive of a day and the copy of a damaged file take it: every byte of a
// file larger than any chunk of the copy, whether the kernel copies it or refuses to.

#include "file_descriptor.h"
#include "folder_fixture.h"
#include "folder_io.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace store;

namespace {

// Past the 1 MiB a read and write move at a time, and not a multiple of it, with no run of bytes
// repeating at a chunk's length.
std::string largeContent() {
    std::string bytes((5 << 19) + 7, '\0');
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        bytes[at] = static_cast<char>((at * 31 + at / 4093) % 251);
    }
    return bytes;
}

class CopyWholeTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        writeFile("source", content);
        source = CFileDescriptor(open("source", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(source.isOpen());
        // Copied from its start wherever the descriptor was left.
        ASSERT_EQ(lseek(source.get(), 12345, SEEK_SET), 12345);
    }

    const std::string content = largeContent();
    CFileDescriptor source;
};

TEST_F(CopyWholeTest, ARegularFileGetsEveryByte) {
    const CFileDescriptor copy(open("copy", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(copy.isOpen());
    EXPECT_FALSE(copyWhole(source.get(), copy.get()));
    const std::string copied = contentOf("copy");
    EXPECT_EQ(copied.size(), content.size());
    EXPECT_TRUE(copied == content);
}

// The kernel copies only between regular files: into a pipe it refuses, and the copy is read and
// written instead.
TEST_F(CopyWholeTest, WhereTheKernelRefusesEveryByteIsReadAndWritten) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    CFileDescriptor readEnd(ends[0]);
    CFileDescriptor writeEnd(ends[1]);
    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t got = 0; (got = read(readEnd.get(), buffer, sizeof buffer)) != 0;) {
            if (got > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
            } else if (errno != EINTR) {
                break;
            }
        }
    });
    const FileProblem problem = copyWhole(source.get(), writeEnd.get());
    EXPECT_TRUE(writeEnd.closeNow());
    reader.join();
    EXPECT_FALSE(problem);
    EXPECT_EQ(received.size(), content.size());
    EXPECT_TRUE(received == content);
}

// A refusal that is no question of where the file lives is the copy's failure.
TEST_F(CopyWholeTest, ACopyIntoADescriptorThatCannotBeWrittenFails) {
    writeFile("copy", "");
    const CFileDescriptor copy(open("copy", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(copy.isOpen());
    const FileProblem problem = copyWhole(source.get(), copy.get());
    EXPECT_EQ(problem.kind, FileProblem::systemError);
    EXPECT_EQ(problem.error, EBADF);
    EXPECT_EQ(contentOf("copy"), "");
}

} // namespace
