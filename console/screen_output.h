#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace console {

// Where curses writes the screen. Curses gets a descriptor of its own for the terminal, which an
// update can be pointed away from into memory, so that what it would send is weighed before
// anything reaches the terminal; what is chosen then goes out in one write, between the
// terminal's synchronized-update brackets when it has them.
class CScreenOutput {
public:
    // nullptr when the descriptors it needs cannot be had.
    static std::unique_ptr<CScreenOutput> open();
    ~CScreenOutput();
    CScreenOutput(const CScreenOutput&) = delete;
    CScreenOutput& operator=(const CScreenOutput&) = delete;

    // The stream to hand curses as its output.
    FILE* cursesStream() const { return stream; }
    void bracketWith(std::string begin, std::string end);

    // Runs curses' update with what it writes held in bytes. False when it could not be held
    // back: nothing was run then.
    bool holdUpdate(std::string& bytes);
    // Runs curses' update straight to the terminal, between the brackets.
    void passUpdate();
    // The bytes to the terminal between the brackets, in one write; no bytes send nothing.
    void send(const std::string& bytes);

private:
    CScreenOutput(FILE* cursesStream, int memory);
    void writeAll(const std::string& bytes);

    FILE* stream;
    int cursesDescriptor;
    int memory;
    // The memory file's first bytes in place, read without a call; none when it could not be
    // mapped.
    const char* mapped = nullptr;
    std::size_t mappedSize = 0;
    std::string beginUpdate;
    std::string endUpdate;
    // The brackets and an update, kept so each send reuses its room.
    std::string outgoing;
};

} // namespace console
