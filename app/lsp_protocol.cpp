/*
 * Cuts an incoming byte stream into message bodies, and serializes and frames outgoing ones. feed
 * only stores bytes; next does the parsing and has to be called until it returns NONE, since one
 * piece of input can complete several messages. What has been taken is marked by an offset into
 * the buffer, and the rest of an over-long body is counted down across calls. After a bad header,
 * reading resumes at the next text that looks like a length field.
 */
#include "app/lsp_protocol.h"

#include <algorithm>
#include <cctype>

namespace velmoc::lsp {

namespace {

constexpr std::string_view HEADER_END = "\r\n\r\n";
constexpr std::string_view LENGTH_FIELD = "Content-Length";

bool sameName(std::string_view a, std::string_view b) {
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The body length a header block gives, or why it gives none.
bool bodyLength(std::string_view header, size_t& length, std::string& why) {
    bool found = false;
    while (!header.empty()) {
        // The block comes without its closing blank line, so the last field has no "\r\n"; the two
        // min calls make it end at the block's end.
        const size_t end = std::min(header.find("\r\n"), header.size());
        const std::string_view line = header.substr(0, end);
        header.remove_prefix(std::min(end + 2, header.size()));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            why = "a header line without a colon";
            return false;
        }
        if (!sameName(trimmed(line.substr(0, colon)), LENGTH_FIELD)) {
            continue; // Content-Type, or a field of no meaning here
        }
        const std::string_view value = trimmed(line.substr(colon + 1));
        // Twelve digits at most keep stoull from overflowing; a length that passes here can still
        // exceed BODY_MAX, which next tests. When the field is repeated, the last one counts.
        if (value.empty() || value.size() > 12 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            why = "a Content-Length that is no number";
            return false;
        }
        length = std::stoull(std::string(value));
        found = true;
    }
    if (!found) {
        why = "a header without Content-Length";
    }
    return found;
}

} // namespace

void MessageReader::feed(std::string_view bytes) {
    // Erasing moves all remaining bytes, so it waits until everything is taken or more than 1 MiB
    // lies before start_.
    if (start_ > 0 && (start_ == buffer_.size() || start_ > (1u << 20))) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

void MessageReader::resynchronize(size_t from) {
    const size_t next = buffer_.find(LENGTH_FIELD, std::min(from, buffer_.size()));
    if (next != std::string::npos) {
        start_ = next;
        return;
    }
    // Keeps only what could be the start of the field's name, cut by the
    // input's pieces.
    from = std::min(from, buffer_.size());
    // At most 13 bytes, one less than the whole field name, which the search above did not find. A
    // buffer ending in "xxCont" keeps 4. Since `keep` cannot reach back before `from`, the bytes
    // already refused are not read again.
    size_t keep = std::min(buffer_.size() - from, LENGTH_FIELD.size() - 1);
    while (keep > 0 && LENGTH_FIELD.substr(0, keep) !=
                           std::string_view(buffer_).substr(buffer_.size() - keep)) {
        --keep;
    }
    start_ = buffer_.size() - keep;
}

MessageReader::Next MessageReader::next(std::string& body) {
    // The rest of an over-long body is dropped as it arrives; once it is used up, the same call
    // goes on to the next message.
    if (skipping_ > 0) {
        const size_t n = std::min(skipping_, buffer_.size() - start_);
        start_ += n;
        skipping_ -= n;
        if (skipping_ > 0) {
            return Next::NONE;
        }
    }
    // Line ends between messages are passed over.
    while (start_ < buffer_.size() && (buffer_[start_] == '\r' || buffer_[start_] == '\n')) {
        ++start_;
    }
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
        return Next::NONE;
    }
    const size_t end = buffer_.find(HEADER_END, start_);
    if (end == std::string::npos || end - start_ > HEADER_MAX) {
        // Without a blank line, up to 8192 bytes may still grow into a header, so more input is
        // awaited; one byte more and the block is refused.
        if (buffer_.size() - start_ <= HEADER_MAX) {
            return Next::NONE;
        }
        body = "a header of more than " + std::to_string(HEADER_MAX) + " bytes";
        // One byte past the start, or the search would find the same refused header again.
        resynchronize(start_ + 1);
        return Next::BAD;
    }
    size_t length = 0;
    std::string why;
    if (!bodyLength(std::string_view(buffer_).substr(start_, end - start_), length, why)) {
        body = why;
        resynchronize(end + HEADER_END.size());
        return Next::BAD;
    }
    const size_t body_start = end + HEADER_END.size();
    if (length > BODY_MAX) {
        body =
            "a body of " + std::to_string(length) + " bytes, more than " + std::to_string(BODY_MAX);
        // The header is taken at once and the body counted in skipping_, so it need not be
        // gathered in the buffer first.
        start_ = body_start;
        skipping_ = length;
        const size_t n = std::min(skipping_, buffer_.size() - start_);
        start_ += n;
        skipping_ -= n;
        return Next::BAD;
    }
    // start_ still points at the header here, so the next call parses it again once more bytes
    // have come.
    if (buffer_.size() - body_start < length) {
        return Next::NONE;
    }
    body.assign(buffer_, body_start, length);
    start_ = body_start + length;
    return Next::MESSAGE;
}

std::string framed(std::string_view body) {
    // The length counts bytes, not characters, as bodyLength expects on the reading side.
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}

std::string dumped(const Json& value) {
    // An indent of -1 gives compact text on one line. The default error handler would throw on bad
    // UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace velmoc::lsp
