#include "base/output_file.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file.h"

namespace velmoc {

namespace {

constexpr char TEMP_HEAD[] = ".velmoc-";
constexpr size_t TEMP_HEAD_SIZE = sizeof TEMP_HEAD - 1;
constexpr size_t TEMP_RANDOM_SIZE = 6;
constexpr char TEMP_ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr unsigned TEMP_ALPHABET_SIZE = sizeof TEMP_ALPHABET - 1;
// Names already taken are tried again with other characters, this often.
constexpr int TEMP_ATTEMPTS = 100;
constexpr mode_t NEW_FILE_MODE = 0666; // narrowed by the umask, as for any new file
constexpr mode_t PERMISSION_BITS = 0777;
// A folder is held only to name files in it: where the system can, without
// the right to read its list.
#ifdef O_PATH
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Six characters from the system's random source; where it has none, from
// the clock and the attempt, which O_EXCL still keeps apart.
void randomCharacters(char* out, int attempt) {
    unsigned char bytes[TEMP_RANDOM_SIZE] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(getpid()) << 20) ^
                            static_cast<unsigned long>(attempt);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ul + 1442695040888963407ul;
            b ^= static_cast<unsigned char>(mix >> 33);
        }
    }
    for (size_t i = 0; i < TEMP_RANDOM_SIZE; ++i) {
        out[i] = TEMP_ALPHABET[bytes[i] % TEMP_ALPHABET_SIZE];
    }
}

} // namespace

OutputPlace::OutputPlace(const std::string& name) {
    namespace fs = std::filesystem;
    if (name.empty()) {
        return;
    }
    const fs::path resolved = resolvedName(name);
    const fs::path last = resolved.filename();
    if (last.empty() || last == "." || last == "..") {
        return;
    }
    const fs::path folder = resolved.parent_path();
    folder_ = ::open(folder.empty() ? "." : folder.c_str(), FOLDER_FLAGS);
    if (folder_ >= 0) {
        name_ = last.string();
    }
}

OutputPlace::~OutputPlace() {
    if (folder_ >= 0) {
        ::close(folder_);
    }
}

void OutputPlace::removeRegularFile() const noexcept {
    struct stat st {};
    if (isUsable() && ::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
        ::unlinkat(folder_, name_.c_str(), 0);
    }
}

OutputFile::Temporary::Temporary(const OutputPlace& place) : folder(place.folder()) {
    if (!place.isUsable()) {
        return;
    }
    // The file replaced keeps its permissions; one this process may not
    // write is not replaced at all, as writing it in place would fail.
    struct stat old {};
    const bool replaces = ::fstatat(folder, place.name(), &old, 0) == 0;
    if (replaces && ::faccessat(folder, place.name(), W_OK, 0) != 0) {
        return;
    }
    std::copy(TEMP_HEAD, TEMP_HEAD + TEMP_HEAD_SIZE, name);
    for (int attempt = 0; attempt < TEMP_ATTEMPTS && fd < 0; ++attempt) {
        randomCharacters(name + TEMP_HEAD_SIZE, attempt);
        fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    exists = fd >= 0;
    if (exists && replaces) {
        // Its owner too, where this process may give it away (root may); a
        // user's own file stays the user's either way.
        ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & PERMISSION_BITS);
    }
}

OutputFile::Temporary::~Temporary() {
    closeFile();
    remove();
}

void OutputFile::Temporary::closeFile() noexcept {
    if (fd >= 0) {
        closed_ok = ::close(fd) == 0;
        fd = -1;
    }
}

void OutputFile::Temporary::remove() noexcept {
    if (exists) {
        ::unlinkat(folder, name, 0);
        exists = false;
    }
}

OutputFile::OutputFile(const OutputPlace& place)
    : place_(place), temp_(place), out_(FileDescriptor{temp_.fd}), whole_(temp_.fd >= 0) {}

bool OutputFile::close() noexcept {
    if (temp_.fd >= 0) {
        whole_ = out_.detach();
        temp_.closeFile();
        whole_ = whole_ && temp_.closed_ok;
    }
    return whole_;
}

bool OutputFile::commit() noexcept {
    if (!close() || !temp_.exists) {
        return whole_ && committed_;
    }
    committed_ = ::renameat(temp_.folder, temp_.name, place_.folder(), place_.name()) == 0;
    temp_.exists = !committed_;
    return committed_;
}

void OutputFile::discard() noexcept {
    out_.abandon();
    temp_.closeFile();
    temp_.remove();
}

} // namespace velmoc
