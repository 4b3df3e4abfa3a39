#include "compiler/emitter.h"

#include <cstring>

#include "source/classifier.h"

namespace velmoc {

namespace {

// Counts one byte of the track; false when it may not be written.
bool countTrackByte(Emitter& em) {
    if (em.track_bytes < TRACK_BYTES_MAX) {
        ++em.track_bytes;
        return true;
    }
    if (!em.track_bytes_reported) {
        em.diag.reportError(ERR_TRACK_DATA_TOO_LONG, em.mml_file_name, em.mml_line_pos);
        em.track_bytes_reported = true;
    }
    return false;
}

} // namespace

void setSourcePosition(Emitter& em, const CommandRecord& c) {
    em.mml_file_name = c.filename != nullptr ? c.filename : "";
    em.mml_line_pos = c.line;
}

namespace {

// A line number and its line end.
constexpr size_t LINE_NUMBER_ROOM = 12;

// Whether the comment's head leaves room for any line number in the buffer.
bool commentFits(const Emitter& em) {
    return em.comment_head_size + LINE_NUMBER_ROOM <= Emitter::COMMENT_ROOM;
}

// The comment of a full line: "\t;Trk A; file: line\n".
std::string_view lineComment(Emitter& em) {
    if (em.comment_file != em.line_file_name || em.comment_head_size == 0) {
        const char letter =
            em.mml_trk >= 0 && em.mml_trk < TRACK_COUNT ? VELMOC_TRACKS.letter(em.mml_trk) : '?';
        em.long_comment.assign("\t;Trk ");
        em.long_comment.push_back(letter);
        em.long_comment.append("; ").append(em.line_file_name).append(": ");
        em.comment_head_size = em.long_comment.size();
        if (commentFits(em)) {
            std::memcpy(em.comment.data(), em.long_comment.data(), em.comment_head_size);
        }
        em.comment_file = em.line_file_name;
    } else if (em.comment_line == em.line_pos) {
        return em.comment_text;
    }
    em.comment_line = em.line_pos;
    if (commentFits(em) && em.line_pos >= 0) {
        char* const head_end = em.comment.data() + em.comment_head_size;
        char digits[LINE_NUMBER_ROOM];
        char* d = digits + sizeof digits;
        *--d = '\n';
        for (unsigned n = static_cast<unsigned>(em.line_pos);; n /= 10) {
            *--d = static_cast<char>('0' + n % 10);
            if (n < 10) {
                break;
            }
        }
        const auto size = static_cast<size_t>(digits + sizeof digits - d);
        std::memcpy(head_end, d, size);
        em.comment_text = std::string_view(em.comment.data(), em.comment_head_size + size);
        return em.comment_text;
    }
    em.long_comment.resize(em.comment_head_size);
    em.long_comment.append(std::to_string(em.line_pos)).push_back('\n');
    em.comment_text = em.long_comment;
    return em.comment_text;
}

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// ",$hh" for every byte: the text of a byte inside a line.
struct ByteTexts {
    char text[256][4];
};

constexpr ByteTexts makeByteTexts() {
    ByteTexts t{};
    for (int b = 0; b < 256; ++b) {
        t.text[b][0] = ',';
        t.text[b][1] = '$';
        t.text[b][2] = HEX_DIGITS[b >> 4];
        t.text[b][3] = HEX_DIGITS[b & 0xf];
    }
    return t;
}

constexpr ByteTexts BYTE_TEXTS = makeByteTexts();

// "\tdb\t" and eight bytes.
constexpr size_t LINE_ROOM = 4 + 4 * DB_LINE_BYTES;

// Writes `count` bytes as they follow in a "db" line, with the line's start
// when `opens` is set; `p` has LINE_ROOM bytes of room. Returns the end.
char* formatBytes(char* p, const unsigned char* bytes, int count, bool opens) {
    char* at = opens ? p + 3 : p;
    for (int i = 0; i < count; ++i) {
        std::memcpy(at + 4 * i, BYTE_TEXTS.text[bytes[i]], 4);
    }
    if (opens) {
        // The first byte's "," gives way to the line's start.
        std::memcpy(p, "\tdb\t", 4);
    }
    return at + 4 * count;
}

// The same into a writer without a buffer of its own.
void putBytes(Writer& out, const unsigned char* bytes, int count, bool opens) {
    char text[LINE_ROOM];
    char* end = formatBytes(text, bytes, count, opens);
    out.put(std::string_view(text, static_cast<size_t>(end - text)));
}

// formatBytes() of a whole line written out, the line that nearly every full
// line is (a loop over its bytes costs the writing a few percent).
char* formatLine(char* p, const unsigned char* bytes) {
    std::memcpy(p + 3, BYTE_TEXTS.text[bytes[0]], 4);
    std::memcpy(p + 7, BYTE_TEXTS.text[bytes[1]], 4);
    std::memcpy(p + 11, BYTE_TEXTS.text[bytes[2]], 4);
    std::memcpy(p + 15, BYTE_TEXTS.text[bytes[3]], 4);
    std::memcpy(p + 19, BYTE_TEXTS.text[bytes[4]], 4);
    std::memcpy(p + 23, BYTE_TEXTS.text[bytes[5]], 4);
    std::memcpy(p + 27, BYTE_TEXTS.text[bytes[6]], 4);
    std::memcpy(p + 31, BYTE_TEXTS.text[bytes[7]], 4);
    std::memcpy(p, "\tdb\t", 4);
    return p + 35;
}

} // namespace

void Emitter::writePending() {
    const bool opens = pending_count == putAsm_pos;
    if (char* p = out_.room(LINE_ROOM)) {
        out_.took(formatBytes(p, pending, pending_count, opens));
    } else {
        putBytes(out_, pending, pending_count, opens);
    }
    pending_count = 0;
}

void Emitter::writeFullLine() {
    const std::string_view end = line_comments ? lineComment(*this) : std::string_view("\n");
    const bool in_buffer = end.data() == comment.data();
    char* p = pending_count == DB_LINE_BYTES && (in_buffer || !line_comments)
                  ? out_.room(LINE_ROOM + COMMENT_ROOM)
                  : nullptr;
    if (p != nullptr) {
        p = formatLine(p, pending);
        if (in_buffer) {
            // All the room the comment may take is copied, and only its own kept.
            std::memcpy(p, comment.data(), COMMENT_ROOM);
        } else {
            *p = '\n';
        }
        out_.took(p + end.size());
        pending_count = 0;
        return;
    }
    writePending();
    out_.put(end);
}

void putAsmByte(Emitter& em, int data) {
    if (!countTrackByte(em)) {
        return;
    }
    if (em.putAsm_pos == 0) {
        // Whatever reset the line wrote its text before; this is a guard.
        em.text();
        // The comment of a full line names where its first byte came from.
        em.line_file_name = em.mml_file_name != nullptr ? em.mml_file_name : "";
        em.line_pos = em.mml_line_pos;
    }
    em.pending[em.pending_count] = static_cast<unsigned char>(data);
    ++em.pending_count;
    ++em.putAsm_pos;
    if (em.putAsm_pos < DB_LINE_BYTES) {
        return;
    }
    em.writeFullLine();
    em.putAsm_pos = 0;
}

void putBankJump(Emitter& em, Banks& banks, int trk, int bank) {
    putAsm(em, OP_BANK_JUMP);
    Writer& out = em.text();
    out.format("\n\tdb\tbank(%s_%02d_bnk%03d)*2\n", SONG_DATA_LABEL, trk, bank);
    out.format("\tdw\t%s_%02d_bnk%03d\n", SONG_DATA_LABEL, trk, bank);
    out.format("\n\t.bank\t%d\n", bank);
    putBankOrigin(banks, out, bank);
    out.format("%s_%02d_bnk%03d:\n", SONG_DATA_LABEL, trk, bank);
    em.putAsm_pos = 0;
}

} // namespace velmoc
