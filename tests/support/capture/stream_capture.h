#pragma once

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

// Takes what std::cout gets for as long as it lives: the buses' construction and destruction
// messages, a view drawn where nobody looks, or text a test reads back. Declare it before any
// bus, so the destruction messages are taken too. Discarding keeps nothing, for loops that
// would otherwise pile up what they draw.
class CCoutCapture {
public:
    enum Mode { keep, discard };

    explicit CCoutCapture(Mode mode = keep) : previous(std::cout.rdbuf(target(mode))) {}
    ~CCoutCapture() { std::cout.rdbuf(previous); }
    CCoutCapture(const CCoutCapture&) = delete;
    CCoutCapture& operator=(const CCoutCapture&) = delete;

    // What was kept; empty when discarding.
    std::string text() const { return collected.str(); }

private:
    std::streambuf* target(Mode mode) {
        if (mode == keep) {
            return collected.rdbuf();
        }
        return &sink;
    }

    class CNullBuffer : public std::streambuf {
    protected:
        int_type overflow(int_type character) override { return traits_type::not_eof(character); }
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    };

    std::ostringstream collected;
    CNullBuffer sink;
    std::streambuf* previous;
};
