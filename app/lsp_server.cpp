/*
 * Answers an editor's JSON-RPC messages about open scores: receive checks the form of a message
 * and passes it to request or notification, whose handlers work on documents kept by URI. Outgoing
 * messages are queued as text until takeOutgoing fetches them. Requests get errors before
 * initialize has succeeded and after shutdown, and notifications other than exit are then dropped.
 * An edit only marks its document; checkChanged later runs the check and publishes the findings.
 * Hover, completion, definition and symbols each build a new ScoreOutline from the current text,
 * so no outline has to be kept in step with edits.
 */
#include "app/lsp_server.h"

#include <algorithm>
#include <new>
#include <set>
#include <stdexcept>

#include "base/version.h"

namespace velmoc::lsp {

namespace {

// Parameters that are JSON of the right shape but mean nothing here.
class BadParams : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The protocol's numbers for the kinds of things shown.
constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_WARNING = 2;
constexpr int LOG_WARNING = 2;
constexpr int LOG_INFO = 3;
// Asks clients to send the whole text with each change, though didChange can apply changes of a
// range as well.
constexpr int SYNC_FULL = 1;
constexpr int COMPLETION_KEYWORD = 14;
constexpr int COMPLETION_CONSTANT = 21;
constexpr int SYMBOL_FUNCTION = 12;
constexpr int SYMBOL_CONSTANT = 14;
// The lines of a definition shown with a number that selects it.
constexpr int DEFINITION_LINES_SHOWN = 8;
// Completion items sort in the order they are made.
constexpr size_t SORT_TEXT_BASE = 100000;

// "1.0.0" of "velmoc version 1.0.0\n".
std::string versionNumber() {
    std::string v = versionstr;
    const size_t space = v.rfind(' ');
    v = space == std::string::npos ? v : v.substr(space + 1);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) {
        v.pop_back();
    }
    return v;
}

Json markdown(const std::string& text) {
    return {{"kind", "markdown"}, {"value", text}};
}

std::string trimmedName(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    // Without this test an all-blank name would go on with npos as its start, and substr would
    // throw.
    if (a == std::string::npos) {
        return "";
    }
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

} // namespace

Server::Server(const Profile& profile, Reference reference, std::string reference_path)
    : reference_(std::move(reference)), reference_path_(std::move(reference_path)) {
    // Only the profile's address is kept, so the profile must outlive the server. All kinds of
    // findings start switched on; initialize may switch some off and choose another profile.
    check_.profile = &profile;
    for (bool& on : check_.enabled) {
        on = true;
    }
}

std::vector<std::string> Server::takeOutgoing() {
    std::vector<std::string> out;
    // The swap leaves the queue empty, so each message is handed out once.
    out.swap(outgoing_);
    return out;
}

void Server::respond(const Json& id, Json result) {
    outgoing_.push_back(dumped({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
}

void Server::respondError(const Json& id, int code, const std::string& message) {
    outgoing_.push_back(dumped(
        {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}));
}

void Server::notify(const std::string& method, Json params) {
    outgoing_.push_back(
        dumped({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

void Server::log(int type, const std::string& message) {
    notify("window/logMessage", {{"type", type}, {"message", message}});
}

void Server::refuseFrame(const std::string& why) {
    // The id is null because a frame that couldn't be read has none to answer to.
    respondError(nullptr, PARSE_ERROR, "Parse error: " + why);
}

void Server::receive(std::string_view body) {
    Json msg;
    try {
        msg = Json::parse(body);
    } catch (const Json::parse_error& e) {
        respondError(nullptr, PARSE_ERROR, std::string("Parse error: ") + e.what());
        return;
    }
    // Until the message's own id has been read and accepted, errors go out with a null id, as they
    // can't be tied to a request.
    if (!msg.is_object()) {
        respondError(nullptr, INVALID_REQUEST, "Invalid request: a message is a JSON object");
        return;
    }
    const bool has_id = msg.contains("id");
    Json id = nullptr;
    if (has_id) {
        // A null id is refused as well, though the key is there, and so is a number with a
        // fraction.
        if (!msg["id"].is_number_integer() && !msg["id"].is_string()) {
            respondError(nullptr, INVALID_REQUEST,
                         "Invalid request: an id is a number or a string");
            return;
        }
        id = msg["id"];
    }
    if (!msg.contains("method")) {
        if (has_id && (msg.contains("result") || msg.contains("error"))) {
            return; // a response, to nothing this server asks
        }
        respondError(id, INVALID_REQUEST, "Invalid request: a message without a method");
        return;
    }
    if (!msg["method"].is_string()) {
        respondError(id, INVALID_REQUEST, "Invalid request: the method is not a string");
        return;
    }
    const std::string method = msg["method"].get<std::string>();
    // Params left out, or null as some clients send them, are none.
    Json params =
        msg.contains("params") && !msg["params"].is_null() ? msg["params"] : Json::object();
    // An array passes here, since the protocol allows it, but a handler that looks up
    // "textDocument" in it throws, and request then answers with invalid params.
    if (!params.is_object() && !params.is_array()) {
        respondError(id, INVALID_REQUEST, "Invalid request: params are an object or an array");
        return;
    }
    // The id alone decides: with one the sender expects exactly one reply, without one it gets
    // none.
    if (has_id) {
        request(id, method, params);
    } else {
        notification(method, params);
    }
}

void Server::request(const Json& id, const std::string& method, const Json& params) {
    try {
        if (!initialized_) {
            if (method != "initialize") {
                respondError(id, SERVER_NOT_INITIALIZED,
                             "the server is not initialized: " + method + " before initialize");
                return;
            }
            Json result = initialize(params);
            // Set only after initialize has returned. If it throws on a bad option, the client
            // gets the error and may send initialize again.
            initialized_ = true;
            respond(id, std::move(result));
            return;
        }
        if (shut_down_) {
            respondError(id, INVALID_REQUEST, "Invalid request: " + method + " after shutdown");
            return;
        }
        if (method == "initialize") {
            respondError(id, INVALID_REQUEST, "Invalid request: the server is initialized");
        } else if (method == "shutdown") {
            // Only the flag changes; the process is not told to end until the exit notification
            // sets exited_.
            shut_down_ = true;
            respond(id, nullptr);
        } else if (method == "textDocument/hover") {
            respond(id, hover(params));
        } else if (method == "textDocument/completion") {
            respond(id, completion(params));
        } else if (method == "textDocument/definition") {
            respond(id, definition(params));
        } else if (method == "textDocument/documentSymbol") {
            respond(id, documentSymbols(params));
        } else {
            respondError(id, METHOD_NOT_FOUND, "Method not found: " + method);
        }
    } catch (const Json::exception& e) {
        // A field that is missing or of the wrong type ends up here, thrown by at() or get() in a
        // handler. The narrower types must stand before std::exception, which would catch them
        // all. Handlers return their result before respond queues it, so a throw never leaves a
        // result and an error for the same request.
        respondError(id, INVALID_PARAMS, "Invalid params: " + std::string(e.what()));
    } catch (const BadParams& e) {
        respondError(id, INVALID_PARAMS, "Invalid params: " + std::string(e.what()));
    } catch (const std::bad_alloc&) {
        respondError(id, INTERNAL_ERROR, "Internal error: out of memory");
    } catch (const std::exception& e) {
        respondError(id, INTERNAL_ERROR, "Internal error: " + std::string(e.what()));
    }
}

void Server::notification(const std::string& method, const Json& params) {
    // Tested ahead of the state checks below, so that exit works before initialize and after
    // shutdown too.
    if (method == "exit") {
        exited_ = true;
        return;
    }
    if (!initialized_ || shut_down_) {
        return; // dropped, as the protocol has it
    }
    try {
        if (method == "initialized") {
            log(LOG_INFO, reference_path_.empty()
                              ? "velmoc-lsp: no language reference (mml.md) found: hover and "
                                "completion show no entries"
                              : "velmoc-lsp: the language reference is " + reference_path_);
        } else if (method == "textDocument/didOpen") {
            didOpen(params);
        } else if (method == "textDocument/didChange") {
            didChange(params);
        } else if (method == "textDocument/didClose") {
            didClose(params);
        } else if (method == "textDocument/didSave") {
            // An included file saved may change what every score finds.
            for (auto& [uri, doc] : documents_) {
                doc.changed = true;
            }
        }
        // Any other notification ($/cancelRequest, $/setTrace, ...) asks
        // nothing of this server.
    } catch (const std::bad_alloc&) {
        log(LOG_WARNING, "velmoc-lsp: " + method + " ignored: out of memory");
    } catch (const std::exception& e) {
        // A notification can't be answered with an error, so the failure is told in the client's
        // log.
        log(LOG_WARNING, "velmoc-lsp: " + method + " ignored: " + e.what());
    }
}

Json Server::initialize(const Json& params) {
    const Json options = params.is_object() && params.contains("initializationOptions")
                             ? params["initializationOptions"]
                             : Json(nullptr);
    // Options are gathered in a copy and stored only at the end, so that one bad option leaves the
    // settings as they were, ready for another initialize.
    CheckOptions check = check_;
    if (options.is_object()) {
        if (options.contains("profile")) {
            const std::string profile = options.at("profile").get<std::string>();
            if (profile == "legacy" || profile == "velmoc-legacy") {
                check.profile = &LEGACY_PROFILE;
            } else if (profile == "velmoc") {
                check.profile = &VELMOC_PROFILE;
            } else {
                throw BadParams("the profile \"" + profile + "\" is neither velmoc nor legacy");
            }
        }
        if (options.contains("language")) {
            const std::string language = options.at("language").get<std::string>();
            if (language == "english" || language == "en") {
                check.language = Language::ENGLISH;
            } else if (language == "japanese" || language == "ja") {
                check.language = Language::JAPANESE;
            } else {
                throw BadParams("the language \"" + language +
                                "\" is neither english nor japanese");
            }
        }
        if (options.contains("disable")) {
            for (const Json& name : options.at("disable")) {
                const Check c = checkNamed(name.get<std::string>());
                // COUNT is taken as a name that isn't known, and COMPILER_ERROR stays on whatever
                // the client asks; either one refuses the whole request.
                if (c == Check::COUNT || c == Check::COMPILER_ERROR) {
                    throw BadParams("no kind of finding named \"" + name.get<std::string>() +
                                    "\" can be switched off");
                }
                check.enabled[static_cast<int>(c)] = false;
            }
        }
    } else if (!options.is_null()) {
        // Options left out or null are fine and keep the settings from the constructor.
        throw BadParams("initializationOptions are an object");
    }
    check_ = check;
    // Typing one of these makes the client ask for completion by itself; both can begin a line's
    // keyword, and "@" begins commands too.
    Json trigger = Json::array({"@", "#"});
    return {{"capabilities",
             {{"textDocumentSync", {{"openClose", true}, {"change", SYNC_FULL}, {"save", true}}},
              {"hoverProvider", true},
              {"completionProvider", {{"triggerCharacters", trigger}, {"resolveProvider", false}}},
              {"definitionProvider", true},
              {"documentSymbolProvider", true}}},
            {"serverInfo", {{"name", "velmoc-lsp"}, {"version", versionNumber()}}}};
}

Server::Document* Server::documentOf(const Json& params) {
    // A missing URI throws and becomes invalid params, while one that isn't open gives null, which
    // the handlers answer with null or an empty list and not with an error.
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : &found->second;
}

std::string_view Server::lineText(const Document& doc, int line) const {
    // A line past the end counts as empty, so place and range need no bounds tests of their own.
    // The view points into doc.text and is lost when that changes.
    if (line < 0 || static_cast<size_t>(line) >= doc.lines.size()) {
        return {};
    }
    const LineSpan& s = doc.lines[static_cast<size_t>(line)];
    return std::string_view(doc.text).substr(s.begin, s.end - s.begin);
}

TextPlace Server::place(const Document& doc, const Json& position) const {
    const long long l = position.at("line").get<long long>();
    const long long c = position.at("character").get<long long>();
    if (l < 0 || c < 0) {
        throw BadParams("a position's line and character are 0 or more");
    }
    // Limited to 2^30 so that the cast to int can't overflow; a line that far down has no text,
    // and its byte is looked up in an empty line.
    const int line = static_cast<int>(std::min<long long>(l, 1LL << 30));
    // Positions arrive in UTF-16 units and are bytes from here on, until range turns them back.
    // The two differ after any character outside ASCII: in "é@" the "@" is character 1 but byte 2.
    return {line, byteAtUnits(lineText(doc, line), c)};
}

Json Server::range(const Document& doc, int line, size_t begin, int end_line, size_t end) const {
    // Each end is measured in its own line, as units can only be counted against the text they
    // stand in.
    return {
        {"start", {{"line", line}, {"character", unitsAtByte(lineText(doc, line), begin)}}},
        {"end", {{"line", end_line}, {"character", unitsAtByte(lineText(doc, end_line), end)}}}};
}

void Server::didOpen(const Json& params) {
    const Json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    Document doc;
    doc.uri = uri;
    doc.text = item.at("text").get<std::string>();
    doc.lines = lineSpans(doc.text);
    // A version that is missing or not an integer is taken as 0 and doesn't refuse the document.
    doc.version = item.contains("version") && item["version"].is_number_integer()
                      ? item["version"].get<long long>()
                      : 0;
    // Opening a URI that is already open replaces the document and everything noted for it.
    documents_[uri] = std::move(doc);
}

void Server::didChange(const Json& params) {
    const Json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    const auto found = documents_.find(uri);
    if (found == documents_.end()) {
        throw BadParams("a change of " + uri + ", which is not open");
    }
    Document& doc = found->second;
    // Changes are applied to a copy, so a bad one later in the list throws without leaving the
    // document half changed.
    std::string text = doc.text;
    for (const Json& change : params.at("contentChanges")) {
        const std::string replacement = change.at("text").get<std::string>();
        if (!change.contains("range")) {
            // Without a range the change is the whole new text, and the changes before it in the
            // list no longer count.
            text = replacement;
            continue;
        }
        // A change of a range, whose ends count UTF-16 units in their lines.
        const std::vector<LineSpan> lines = lineSpans(text);
        // The lines are split anew for each change, as its range counts in the text the earlier
        // changes left. The lambda holds both by reference, so both offsets must be taken before
        // text is replaced.
        auto offset = [&lines, &text](const Json& position) {
            const long long l = position.at("line").get<long long>();
            const long long c = position.at("character").get<long long>();
            if (l < 0 || c < 0) {
                throw BadParams("a position's line and character are 0 or more");
            }
            // A line past the last one means the end of the text, so a range that reaches too far
            // takes everything up to there.
            if (static_cast<size_t>(l) >= lines.size()) {
                return text.size();
            }
            const LineSpan& s = lines[static_cast<size_t>(l)];
            return s.begin +
                   byteAtUnits(std::string_view(text).substr(s.begin, s.end - s.begin), c);
        };
        const size_t begin = offset(change.at("range").at("start"));
        // An end before the start would wrap around in the unsigned length below; raised to the
        // start, it turns the change into an insertion.
        const size_t end = std::max(begin, offset(change.at("range").at("end")));
        text.replace(begin, end - begin, replacement);
    }
    doc.text = std::move(text);
    // The spans are offsets into the text, so they must be made again whenever it changes, or
    // lineText would cut at the wrong places.
    doc.lines = lineSpans(doc.text);
    if (item.contains("version") && item["version"].is_number_integer()) {
        doc.version = item["version"].get<long long>();
    }
    doc.changed = true;
}

void Server::didClose(const Json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (documents_.erase(uri) > 0) {
        // The empty list clears the findings the editor still shows; it is sent only if the
        // document was open.
        notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
    }
}

bool Server::hasChanged() const {
    return std::any_of(documents_.begin(), documents_.end(),
                       [](const auto& entry) { return entry.second.changed; });
}

void Server::checkChanged() {
    for (auto& [uri, doc] : documents_) {
        if (!doc.changed) {
            continue;
        }
        // Cleared before the check, so a document whose check throws isn't tried again on each
        // call, but only after it is marked again.
        doc.changed = false;
        try {
            Json found = diagnostics(doc);
            // The version tells the client which state of the text the findings belong to, since
            // more edits may have been made meanwhile.
            notify("textDocument/publishDiagnostics",
                   {{"uri", uri}, {"version", doc.version}, {"diagnostics", std::move(found)}});
        } catch (const std::exception& e) {
            // Caught within the loop, so one failing document doesn't keep the others from being
            // checked.
            log(LOG_WARNING, "velmoc-lsp: " + uri + " was not checked: " + e.what());
        }
    }
}

Json Server::diagnostics(const Document& doc) {
    // The score is checked as the compiler would read it in its own folder:
    // under its own name, its includes and samples beside it.
    const std::string path = pathOfUri(doc.uri);
    std::string folder;
    std::string name = path;
    if (path.empty()) {
        // A URI that gives no path, such as "untitled:Score-1", is named by what follows its last
        // ":" or "/", here "Score-1", and its folder stays empty.
        const size_t cut = doc.uri.find_last_of(":/");
        name = cut == std::string::npos ? doc.uri : doc.uri.substr(cut + 1);
    } else {
        const size_t slash = path.rfind('/');
        // "/music/a.mml" gives the folder "/music/" and the name "a.mml". Without a slash npos + 1
        // is 0, which leaves the folder empty and the whole path as the name.
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
    if (name.empty()) {
        name = "score.mml";
    }
    // The check runs on the encoded text, so its messages and columns are in that encoding, and
    // diagnostic has to turn them back for the editor.
    const std::string encoded = sjis_.encode(doc.text);
    std::vector<Finding> findings;
    checkText(check_, name, encoded, folder, findings);
    std::vector<Directive> includes;
    // The outline is needed only to place findings from other files on their "#INCLUDE" lines, so
    // it isn't built when all findings are in the score itself.
    if (std::any_of(findings.begin(), findings.end(),
                    [&name](const Finding& f) { return !f.file.empty() && f.file != name; })) {
        const ScoreOutline outline(*check_.profile, doc.text);
        for (const Directive& d : outline.directives()) {
            if (d.name == "#INCLUDE") {
                includes.push_back(d);
            }
        }
    }
    Json out = Json::array();
    for (const Finding& f : findings) {
        out.push_back(diagnostic(doc, f, name, includes));
    }
    return out;
}

Json Server::diagnostic(const Document& doc, const Finding& f, const std::string& score,
                        const std::vector<Directive>& includes) {
    const std::vector<LineSpan>& lines = doc.lines;
    auto textOf = [this, &doc](size_t line) { return lineText(doc, static_cast<int>(line)); };
    std::string message = sjis_.toUtf8(f.message);
    size_t line = 0;
    int start = 0;
    // Until a better place is found the mark covers the whole first line, which is where findings
    // without a line stay.
    int end = utf16Units(textOf(0));
    if (f.file == score && f.line >= 1) {
        // Findings count lines from 1 and the protocol from 0. A line past the end goes to the
        // last one, which needs at least one span in the list, or the subtraction would wrap
        // around.
        line = std::min(static_cast<size_t>(f.line - 1), lines.size() - 1);
        const std::string_view text = textOf(line);
        end = utf16Units(text);
        // With no column the whole line stays marked.
        if (f.column > 0) {
            start = sjis_.unitsAtColumn(text, f.column);
            if (f.end_column > f.column) {
                end = sjis_.unitsAtColumn(text, f.end_column);
            } else {
                // One character.
                size_t at = byteAtUnits(text, start);
                // At the end of the line there is nothing to pass and the range stays empty. Going
                // by code points keeps a character of two UTF-16 units in one piece.
                if (at < text.size()) {
                    nextCodePoint(text, at);
                }
                end = unitsAtByte(text, at);
            }
        }
    } else if (!f.file.empty() && f.file != score) {
        // A place in another file: shown on the "#INCLUDE" line that names
        // it, or else on the first line, the place written before the text.
        std::string where = sjis_.toUtf8(f.file);
        if (f.line > 0) {
            where += ":" + std::to_string(f.line);
            if (f.column > 0) {
                where += ":" + std::to_string(f.column);
            }
        }
        message = where + ": " + message;
        for (const Directive& inc : includes) {
            // The argument holds everything up to the line's end, so blanks around the name are
            // left out of the comparison: "a.mml  " fits "a.mml". The first line that fits is
            // taken, and if none does the mark stays on the first line.
            if (static_cast<size_t>(inc.keyword.line) < lines.size() &&
                (inc.argument == f.file || trimmedName(inc.argument) == trimmedName(f.file))) {
                line = static_cast<size_t>(inc.keyword.line);
                start = unitsAtByte(textOf(line), inc.keyword.begin);
                end = utf16Units(textOf(line));
                break;
            }
        }
    }
    if (!f.hint.empty()) {
        message += "\nhint: " + sjis_.toUtf8(f.hint);
    }
    const int line_no = static_cast<int>(line);
    // The end is raised to the start if the columns come out the other way round, so the range
    // never runs backward.
    return {{"range",
             {{"start", {{"line", line_no}, {"character", start}}},
              {"end", {{"line", line_no}, {"character", std::max(start, end)}}}}},
            {"severity", f.severity == Severity::ERROR ? SEVERITY_ERROR : SEVERITY_WARNING},
            {"code", checkName(f.check)},
            {"source", "velmoc"},
            {"message", message}};
}

namespace {

// The text of a definition's lines, at most a few.
std::string definitionText(std::string_view text, const std::vector<LineSpan>& lines,
                           const Definition& d) {
    std::string out;
    const int last = std::min(d.last_line, d.name.line + DEFINITION_LINES_SHOWN - 1);
    for (int l = d.name.line; l <= last && static_cast<size_t>(l) < lines.size(); ++l) {
        const LineSpan& s = lines[static_cast<size_t>(l)];
        std::string_view line = text.substr(s.begin, s.end - s.begin);
        if (l == d.name.line) {
            line = line.substr(d.name.begin);
        }
        if (l == d.last_line) {
            // d.end counts from the start of the line, but on the first line the bytes before the
            // name are already cut off: with the name at 2 and the end at 13, 11 bytes are left.
            line = line.substr(0, d.end - (l == d.name.line ? d.name.begin : 0));
        }
        out += std::string(line) + "\n";
    }
    if (last < d.last_line) {
        out += "...\n";
    }
    return out;
}

std::string definitionName(const Definition& d) {
    // The number is written in decimal whatever form the score uses, so "@V$10" is shown as
    // "@V16".
    return d.keyword + std::to_string(d.number);
}

} // namespace

Json Server::hover(const Json& params) {
    Document* doc = documentOf(params);
    if (doc == nullptr) {
        return nullptr;
    }
    const auto [line, byte] = place(*doc, params.at("position"));
    // This outline lasts for one request, and the pointers taken from it below must not be kept
    // after it.
    const ScoreOutline outline(*check_.profile, doc->text);
    std::string text;
    Span span;
    if (const CommandUse* c = outline.commandAt(line, byte); c != nullptr && c->row != nullptr) {
        if (const ReferenceEntry* e = reference_.command(outline.program(), c->row->cmd)) {
            text = e->markdown(c->row->cmd);
        }
        span = {line, c->span.begin, c->arguments_end};
        // Added even when the reference has no entry for the command, so a hover without a loaded
        // reference can still show the definition. Its line is counted from 1 for the reader.
        if (const Definition* d = outline.definitionUsed(*c)) {
            text += (text.empty() ? "" : "\n\n") + std::string("**`") + definitionName(*d) +
                    "`** (" + definitionKindName(d->keyword) + ", line " +
                    std::to_string(d->name.line + 1) + ")\n\n```mml\n" +
                    definitionText(doc->text, doc->lines, *d) + "```";
        }
    } else if (const Directive* d = outline.directiveAt(line, byte)) {
        if (const ReferenceEntry* e = reference_.directive(d->name)) {
            text = e->markdown(d->name);
        }
        span = d->keyword;
    } else if (const Definition* d = outline.definitionAt(line, byte)) {
        if (const ReferenceEntry* e = reference_.definition(d->keyword)) {
            text = e->markdown(d->keyword + "n");
        }
        span = d->name;
    }
    // A place on a known command or keyword still gives null when there is nothing to say about
    // it.
    if (text.empty()) {
        return nullptr;
    }
    return {{"contents", markdown(text)}, {"range", range(*doc, line, span.begin, line, span.end)}};
}

namespace {

// The completion list being made for one place of a line: each item replaces
// the text from its start up to the place.
class Completions {
  public:
    Completions(const ScoreOutline& outline, const Reference& reference, std::string_view text,
                int line, size_t byte)
        : outline_(outline), reference_(reference), text_(text), line_(line), byte_(byte) {}

    // The program's commands that start with the text from `from` and that
    // the tracks allow (any, for none).
    void commands(size_t from, uint32_t tracks) {
        // from must not lie behind the place asked for, or the unsigned length would wrap around;
        // the callers in completion see to that.
        const std::string_view typed = text_.substr(from, byte_ - from);
        for (const CommandRow* row = outline_.profile().commands.rows; row->cmd[0] != '\0'; ++row) {
            // A command shorter than what is typed can't be equal to it and drops out; with
            // nothing typed, all of them fit. It is enough that one of the line's tracks allows
            // the command.
            if (std::string_view(row->cmd).substr(0, typed.size()) == typed &&
                (tracks == 0 || (row->enable & tracks) != 0)) {
                const ReferenceEntry* e = reference_.command(outline_.program(), row->cmd);
                add(row->cmd, COMPLETION_KEYWORD, "", e != nullptr ? e->markdown(row->cmd) : "",
                    from);
            }
        }
    }

    // The numbers defined for what a command selects, each once, in order.
    void numbers(const CommandUse& use, std::string_view score,
                 const std::vector<LineSpan>& lines) {
        const std::vector<std::string> kinds = outline_.kindsSelected(use);
        // The pairs sort by number and then by kind, so 2 comes before 10, and a number defined
        // twice is listed once.
        std::set<std::pair<int, std::string>> seen;
        for (const Definition& d : outline_.definitions()) {
            if (std::find(kinds.begin(), kinds.end(), d.keyword) != kinds.end()) {
                seen.insert({d.number, d.keyword});
            }
        }
        for (const auto& [number, keyword] : seen) {
            // Never null, since the pair was taken from this outline's own definitions. Of several
            // with the same number this is the last, the one that holds.
            const Definition& d = *outline_.definitionOf(keyword, number);
            // Numbers are offered whatever digits are already typed, and the edit starts after the
            // command's letters: choosing 12 at "@v1" replaces the "1" and keeps "@v".
            add(std::to_string(number), COMPLETION_CONSTANT,
                definitionName(d) + " " + definitionKindName(keyword),
                "```mml\n" + definitionText(score, lines, d) + "```", use.span.end);
        }
    }

    // The directives and definition keywords that start with the line's
    // first word, typed from `from` (in any case, as the classifier reads it).
    void keywords(size_t from) {
        std::string typed(text_.substr(from, byte_ - from));
        // Starts at 1 as in readLine, so that what is offered here is also recognized there once
        // it is written.
        for (size_t i = 1; i < typed.size(); ++i) {
            if (typed[i] >= 'a' && typed[i] <= 'z') {
                typed[i] = static_cast<char>(typed[i] - 'a' + 'A');
            }
        }
        for (const Keyword* k = outline_.profile().line_rules.keywords; k->str[0] != '\0'; ++k) {
            const std::string name = k->str;
            if (name.rfind(typed, 0) != 0) {
                continue;
            }
            if (name[0] == '#') {
                const ReferenceEntry* e = reference_.directive(name);
                add(name, COMPLETION_KEYWORD, "", e != nullptr ? e->markdown(name) : "", from);
            } else {
                const ReferenceEntry* e = reference_.definition(name);
                add(name, COMPLETION_KEYWORD, definitionKindName(name) + " definition",
                    e != nullptr ? e->markdown(name + "n") : "", from);
            }
        }
    }

    // The items are moved out, so this is to be called once, at the end.
    Json list() { return {{"isIncomplete", false}, {"items", std::move(items_)}}; }

  private:
    void add(const std::string& label, int kind, const std::string& detail,
             const std::string& documentation, size_t from) {
        const Json start = {{"line", line_}, {"character", unitsAtByte(text_, from)}};
        const Json end = {{"line", line_}, {"character", unitsAtByte(text_, byte_)}};
        // Sort texts are compared as text, so they need the same width: items 2 and 10 become
        // "100002" and "100010", where plain "2" would come after "10".
        Json item = {
            {"label", label},
            {"kind", kind},
            {"sortText", std::to_string(SORT_TEXT_BASE + items_.size())},
            {"textEdit", {{"range", {{"start", start}, {"end", end}}}, {"newText", label}}}};
        if (!detail.empty()) {
            item["detail"] = detail;
        }
        if (!documentation.empty()) {
            item["documentation"] = markdown(documentation);
        }
        items_.push_back(std::move(item));
    }

    const ScoreOutline& outline_;
    const Reference& reference_;
    std::string_view text_; // the line
    int line_;
    size_t byte_; // the place asked for
    Json items_ = Json::array();
};

} // namespace

Json Server::completion(const Json& params) {
    Document* doc = documentOf(params);
    if (doc == nullptr) {
        return {{"isIncomplete", false}, {"items", Json::array()}};
    }
    const auto [line, byte] = place(*doc, params.at("position"));
    const ScoreOutline outline(*check_.profile, doc->text);
    const std::string_view text = lineText(*doc, line);
    Completions out(outline, reference_, text, line, byte);
    const TrackHeader* header = nullptr;
    for (const TrackHeader& h : outline.tracks()) {
        if (h.letters.line == line) {
            header = &h;
        }
    }
    const size_t first = text.find_first_not_of(" \t");
    // True while no blank lies between the start of the first word and the place, or when the
    // place is at or before that word. Later in the line no keyword can begin.
    const bool first_word =
        first == std::string_view::npos || first >= byte ||
        text.substr(first, byte - first).find_first_of(" \t") == std::string_view::npos;
    if (outline.kindOf(line) == LineKind::TRACK && header != nullptr &&
        byte >= header->letters.end) {
        // A command being typed, or a new one; after a command that selects a
        // definition, its numbers.
        const CommandUse* c = outline.commandBefore(line, byte);
        if (c == nullptr) {
            // Nothing ends at this place, so a new command starts here and is inserted without
            // replacing anything.
            out.commands(byte, header->tracks);
        } else if (c->row == nullptr || byte < c->span.end) {
            // The place is inside a command's letters or behind a byte that starts no command;
            // what is typed so far is taken as the beginning of a command.
            out.commands(c->span.begin, c->tracks);
        } else {
            // Adds nothing for a command that selects no definition.
            out.numbers(*c, doc->text, doc->lines);
            if (byte == c->span.end) {
                // Right behind the letters both may follow: at "@v" a number, or another letter
                // that makes it "@vr".
                out.commands(c->span.begin, c->tracks);
            } else if (outline.kindsSelected(*c).empty()) {
                // After the argument of a command that selects nothing, a new command can begin.
                // After a selecting command's number only numbers are offered, as more digits may
                // still come.
                out.commands(byte, c->tracks);
            }
        }
    } else if (outline.kindOf(line) != LineKind::CONTINUATION && first_word) {
        // With no word begun before the place, the keyword is inserted there; otherwise it
        // replaces the word from its start.
        out.keywords(first == std::string_view::npos || first > byte ? byte : first);
    }
    return out.list();
}

Json Server::definition(const Json& params) {
    Document* doc = documentOf(params);
    if (doc == nullptr) {
        return nullptr;
    }
    const auto [line, byte] = place(*doc, params.at("position"));
    const ScoreOutline outline(*check_.profile, doc->text);
    const Definition* d = nullptr;
    if (const CommandUse* c = outline.commandAt(line, byte)) {
        // A byte that starts no command has no number, so definitionUsed gives null for it without
        // a test of its row.
        d = outline.definitionUsed(*c);
    } else {
        d = outline.definitionAt(line, byte);
    }
    // The outline holds only this document's text, so a number defined in an included file has no
    // place to go to and gives null.
    if (d == nullptr) {
        return nullptr;
    }
    return {{"uri", doc->uri},
            {"range", range(*doc, d->name.line, d->name.begin, d->name.line, d->name.end)}};
}

Json Server::documentSymbols(const Json& params) {
    Json symbols = Json::array();
    Document* doc = documentOf(params);
    if (doc == nullptr) {
        return symbols;
    }
    const ScoreOutline outline(*check_.profile, doc->text);
    struct Placed {
        int line;
        size_t begin;
        Json symbol;
    };
    std::vector<Placed> placed;
    const TrackLayout& layout = outline.profile().tracks;
    // Each track gets at most one symbol, from the first header line that names it to the last, so
    // the ranges of tracks written in turn overlap.
    for (int t = 0; t < layout.count(); ++t) {
        const TrackHeader* first = nullptr;
        const TrackHeader* last = nullptr;
        for (const TrackHeader& h : outline.tracks()) {
            // The shift is done before the "&": for tracks A and C the mask is 101 in binary, so t
            // = 2 gives 1 and t = 1 gives 0, if they are tracks 0 and 2.
            if ((h.tracks >> t & 1u) != 0) {
                first = first == nullptr ? &h : first;
                last = &h;
            }
        }
        if (first == nullptr) {
            continue;
        }
        const int end_line = last->letters.line;
        const std::string name(1, layout.letter(t));
        // The range begins at byte 0 of the first line and the selection at the letters, because
        // the protocol wants the selection to lie inside the range.
        placed.push_back({first->letters.line,
                          first->letters.begin,
                          {{"name", name},
                           {"detail", "track"},
                           {"kind", SYMBOL_FUNCTION},
                           {"range", range(*doc, first->letters.line, 0, end_line,
                                           lineText(*doc, end_line).size())},
                           {"selectionRange", range(*doc, first->letters.line, first->letters.begin,
                                                    first->letters.line, first->letters.end)}}});
    }
    for (const Definition& d : outline.definitions()) {
        placed.push_back({d.name.line,
                          d.name.begin,
                          {{"name", definitionName(d)},
                           {"detail", definitionKindName(d.keyword)},
                           {"kind", SYMBOL_CONSTANT},
                           {"range", range(*doc, d.name.line, d.name.begin, d.last_line, d.end)},
                           {"selectionRange",
                            range(*doc, d.name.line, d.name.begin, d.name.line, d.name.end)}}});
    }
    // Tracks named by the same header have equal places, and the stable sort keeps them in the
    // order of the layout.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.line != b.line ? a.line < b.line : a.begin < b.begin;
    });
    for (Placed& p : placed) {
        // The line and byte served only the sorting; the client gets just the symbol.
        symbols.push_back(std::move(p.symbol));
    }
    return symbols;
}

} // namespace velmoc::lsp
