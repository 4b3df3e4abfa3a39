// Entry point of velmoc-lsp: the language server on standard input and
// output. Reads the language reference, then hands every message to the
// server, and checks the documents changed once no more input is waiting,
// so that a burst of changes is checked once, in its last state.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/lsp_server.h"
#include "base/version.h"

namespace {

constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "usage: velmoc-lsp [--legacy]\n"
    "The velmoc language server: the Language Server Protocol on standard input and output.\n"
    "  --legacy   check scores as velmoc-legacy reads them (also the initialization\n"
    "             option {\"profile\": \"legacy\"})\n"
    "The language reference mml.md is read from ../" VELMOC_DOC_RELATIVE " beside the program,\n"
    "else from " VELMOC_DOC_INSTALLED " or " VELMOC_DOC_SOURCE ".\n";

// Where the language reference is looked for: beside the program as
// installed (PREFIX/bin and PREFIX/share/doc/velmoc), in the source tree the
// program was built from, then where the build meant to install it.
std::string findReference(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> candidates;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0 != nullptr) {
        self = fs::absolute(argv0, ec);
    }
    if (!self.empty()) {
        candidates.push_back(self.parent_path().parent_path() / VELMOC_DOC_RELATIVE / "mml.md");
    }
    candidates.emplace_back(VELMOC_DOC_SOURCE);
    candidates.emplace_back(VELMOC_DOC_INSTALLED);
    for (const fs::path& p : candidates) {
        if (fs::is_regular_file(p, ec)) {
            return fs::weakly_canonical(p, ec).string();
        }
    }
    return "";
}

bool writeAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool send(velmoc::lsp::Server& server) {
    for (const std::string& body : server.takeOutgoing()) {
        if (!writeAll(velmoc::lsp::framed(body))) {
            return false;
        }
    }
    return true;
}

// Whether input waits to be read at once.
bool inputWaiting() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

} // namespace

int main(int argc, char** argv) {
    velmoc::ignoreSignalsOfFailedWrites();
    const velmoc::Profile* profile = &velmoc::VELMOC_PROFILE;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--legacy") {
            profile = &velmoc::LEGACY_PROFILE;
        } else if (a == "--help") {
            std::fputs(USAGE, stdout);
            return std::fflush(stdout) != 0 ? 1 : 0;
        } else if (a == "--version") {
            // "velmoc version 1.0.0" becomes "velmoc-lsp version 1.0.0".
            const std::string version = velmoc::versionstr;
            std::printf("velmoc-lsp%s", version.substr(version.find(' ')).c_str());
            return std::fflush(stdout) != 0 ? 1 : 0;
        } else {
            std::fprintf(stderr, "velmoc-lsp: unknown argument %s\n", a.c_str());
            std::fputs(USAGE, stderr);
            return EXIT_USAGE;
        }
    }
    const std::string reference_path = findReference(argc > 0 ? argv[0] : nullptr);
    velmoc::lsp::Reference reference;
    if (!reference_path.empty()) {
        reference.load(reference_path);
    }
    velmoc::lsp::Server server(*profile, std::move(reference), reference_path);
    velmoc::lsp::MessageReader reader;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        std::string body;
        for (velmoc::lsp::MessageReader::Next next;
             (next = reader.next(body)) != velmoc::lsp::MessageReader::Next::NONE;) {
            if (next == velmoc::lsp::MessageReader::Next::MESSAGE) {
                server.receive(body);
            } else {
                server.refuseFrame(body);
            }
            if (!send(server)) {
                return 1;
            }
            if (server.exited()) {
                return server.exitStatus();
            }
        }
        if (server.hasChanged() && !inputWaiting()) {
            server.checkChanged();
            if (!send(server)) {
                return 1;
            }
        }
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The input ended (or failed) without "exit": as after "exit".
            return server.exitStatus();
        }
        reader.feed(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
}
