#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Collects what the code under test writes to std::cout, for as long as it lives. Declare it
// before any bus, so the destruction messages are collected too.
class CCoutCapture {
public:
    CCoutCapture() : previous(std::cout.rdbuf(collected.rdbuf())) {}
    ~CCoutCapture() { std::cout.rdbuf(previous); }
    CCoutCapture(const CCoutCapture&) = delete;
    CCoutCapture& operator=(const CCoutCapture&) = delete;

    std::string text() const { return collected.str(); }

private:
    std::ostringstream collected;
    std::streambuf* previous;
};
