// The language server of velmoc-lsp: one object holds everything one server
// knows (its profile, the open documents, the language reference) and turns
// each message body it is handed into the message bodies it sends. The
// checker gives the diagnostics, checking each document's text as the
// compiler reads it; the outline of lsp_score gives hover, completion, the
// definition of a number and the document's symbols.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/checker.h"
#include "app/lsp_protocol.h"
#include "app/lsp_reference.h"
#include "app/lsp_score.h"
#include "app/lsp_text.h"

namespace velmoc::lsp {

// A place in a document's text: its line (from 0) and byte in that line.
struct TextPlace {
    int line = 0;
    size_t byte = 0;
};

class Server {
  public:
    // `profile` until an initialization option chooses the other; the
    // reference as read from `reference_path` (empty: none found).
    Server(const Profile& profile, Reference reference, std::string reference_path);

    // Handles one message body, valid JSON or not.
    void receive(std::string_view body);
    // A framing error of the input: answered as a parse error.
    void refuseFrame(const std::string& why);
    // Checks every document opened or changed since its last check and
    // publishes its diagnostics.
    void checkChanged();
    bool hasChanged() const;

    // The bodies to send, in order, taken from the server.
    std::vector<std::string> takeOutgoing();

    // After "exit": the program's status then (0 after "shutdown", else 1).
    bool exited() const { return exited_; }
    int exitStatus() const { return shut_down_ ? 0 : 1; }

  private:
    struct Document {
        std::string uri;
        std::string text;            // UTF-8, as the editor has it
        std::vector<LineSpan> lines; // of the text
        long long version = 0;
        bool changed = true;
    };

    void request(const Json& id, const std::string& method, const Json& params);
    void notification(const std::string& method, const Json& params);
    Json initialize(const Json& params);
    Json hover(const Json& params);
    Json completion(const Json& params);
    Json definition(const Json& params);
    Json documentSymbols(const Json& params);
    void didOpen(const Json& params);
    void didChange(const Json& params);
    void didClose(const Json& params);

    void respond(const Json& id, Json result);
    void respondError(const Json& id, int code, const std::string& message);
    void notify(const std::string& method, Json params);
    void log(int type, const std::string& message);

    Document* documentOf(const Json& params);
    // The line and byte of the document's text a protocol position names.
    TextPlace place(const Document& doc, const Json& position) const;
    std::string_view lineText(const Document& doc, int line) const;
    Json range(const Document& doc, int line, size_t begin, int end_line, size_t end) const;
    Json diagnostics(const Document& doc);
    // `includes`: the document's "#INCLUDE" lines, where findings in the
    // files they name are shown.
    Json diagnostic(const Document& doc, const Finding& f, const std::string& score,
                    const std::vector<Directive>& includes);

    Reference reference_;
    std::string reference_path_;
    CheckOptions check_; // the profile, language and kinds of finding of every check
    ShiftJis sjis_;
    std::map<std::string, Document> documents_; // by URI
    std::vector<std::string> outgoing_;
    bool initialized_ = false;
    bool shut_down_ = false;
    bool exited_ = false;
};

} // namespace velmoc::lsp
