#pragma once

#include <streambuf>
#include <string>

namespace console {

class CDevice;

// Installed into std::cout for the session, so running text lands on the same screen as the
// direct operations, in program order.
class CScreenOutputBuffer : public std::streambuf {
public:
    explicit CScreenOutputBuffer(CDevice& screen) : device(screen) {}

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    CDevice& device;
};

// Installed into std::cin for the session: each underflow reads one typed line from the device,
// then the stream parses it as >> does.
class CTypedLineBuffer : public std::streambuf {
public:
    explicit CTypedLineBuffer(CDevice& screen) : device(screen) {}

protected:
    int_type underflow() override;

private:
    CDevice& device;
    std::string line;
};

} // namespace console
