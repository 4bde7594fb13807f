/*
 * Passes output straight to the device and feeds input from it a line at a time; no put area is
 * set, so nothing written waits here.
 */
#include "stream_buffers.h"

#include "device.h"

namespace console {

CScreenOutputBuffer::int_type CScreenOutputBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    const char byte = traits_type::to_char_type(character);
    device.writeStreamText(std::string_view(&byte, 1));
    return character;
}

std::streamsize CScreenOutputBuffer::xsputn(const char* text, std::streamsize count) {
    device.writeStreamText(std::string_view(text, static_cast<std::size_t>(count)));
    return count;
}

CTypedLineBuffer::int_type CTypedLineBuffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    if (!device.readLine(line)) {
        return traits_type::eof();
    }
    // Gives the stream its line end: "12" becomes three bytes, and an empty line still yields one,
    // so it is not taken for end of input.
    line.push_back('\n');
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(*gptr());
}

} // namespace console
