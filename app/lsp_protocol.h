// The Language Server Protocol's transport: messages framed by a
// "Content-Length" header on a byte stream, read from input that comes in
// pieces of any size, and the JSON-RPC error codes.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmoc::lsp {

using Json = nlohmann::json;

// The error codes of JSON-RPC and of the protocol.
enum ErrorCode : int {
    PARSE_ERROR = -32700,
    INVALID_REQUEST = -32600,
    METHOD_NOT_FOUND = -32601,
    INVALID_PARAMS = -32602,
    INTERNAL_ERROR = -32603,
    SERVER_NOT_INITIALIZED = -32002,
};

// The largest message body taken; a longer one is skipped with an error.
constexpr size_t BODY_MAX = 64u * 1024 * 1024;
// The largest header block; a longer one is no header.
constexpr size_t HEADER_MAX = 8192;

// Cuts the messages out of the bytes fed to it, wherever the pieces end.
class MessageReader {
  public:
    enum class Next {
        NONE,    // no whole message yet: more bytes are needed
        MESSAGE, // `body` holds the next message's body
        BAD,     // a header that frames no message was passed over; `body` says why
    };

    void feed(std::string_view bytes);
    Next next(std::string& body);
    // Whether bytes of an unfinished message are held (at the end of the
    // input: a message cut short).
    bool holdsPart() const { return start_ < buffer_.size() || skipping_ > 0; }

  private:
    // Passes over what a bad header left, up to the next header's start.
    void resynchronize(size_t from);

    std::string buffer_;
    size_t start_ = 0;    // what the buffer holds before this has been taken
    size_t skipping_ = 0; // bytes of an over-long body still to be passed over
};

// A message with its header.
std::string framed(std::string_view body);

// The JSON text of a value; a string that is not UTF-8 has U+FFFD in place
// of its bad bytes, so that no text of a score can stop the server.
std::string dumped(const Json& value);

} // namespace velmoc::lsp
