#pragma once

#include <memory>
#include <string>

struct pg_result;

namespace store {

// One answer of the server, let go with it.
class [[nodiscard]] CPgResult {
public:
    CPgResult() = default;
    explicit CPgResult(pg_result* owned);

    // The command ran: rows came back, or it needed none.
    [[nodiscard]] bool succeeded() const;
    // The server's SQLSTATE, "40001" for a serialization failure; empty without one.
    [[nodiscard]] std::string errorState() const;
    // The server's or the library's first line of why.
    [[nodiscard]] std::string errorText() const;

    [[nodiscard]] int rows() const;
    [[nodiscard]] bool isNull(int row, int column) const;
    // The field as text; empty for NULL, and for a field the answer does not have.
    [[nodiscard]] std::string text(int row, int column) const;
    [[nodiscard]] long long number(int row, int column) const;

private:
    struct Clear {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Clear> result;
};

// A message of the library or the server, to its first line end: what a clerk's line can hold.
std::string firstLineOf(const char* message);

} // namespace store
