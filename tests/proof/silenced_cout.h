#pragma once

#include <iostream>
#include <streambuf>

// Swallows what std::cout gets for as long as it lives: the buses' construction and destruction
// messages, or a view drawn where nobody looks.
class CSilencedCout {
public:
    CSilencedCout() : previous(std::cout.rdbuf(&sink)) {}
    ~CSilencedCout() { std::cout.rdbuf(previous); }
    CSilencedCout(const CSilencedCout&) = delete;
    CSilencedCout& operator=(const CSilencedCout&) = delete;

private:
    class CNullBuffer : public std::streambuf {
    protected:
        int_type overflow(int_type character) override { return traits_type::not_eof(character); }
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    };

    CNullBuffer sink;
    std::streambuf* previous;
};
