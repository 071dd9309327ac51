/*
 * Walks a path with a queue of names still to visit and one folder held open. Each name is opened
 * relative to that folder without following it. A link's text goes back to the front of the queue,
 * a folder becomes the held one, and the last name ends the walk. The caller thus gets a folder
 * handle and a name in it that was no link when looked at.
 */
#include "core/fs/link_rule.h"

#include "core/fs/file_error.h"
#include "core/fs/ownership.h"
#include "core/fs/syscall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace fs {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows

FileHandle openPath(int at, const char* name, int flags) {
    // With O_PATH and O_NOFOLLOW together the handle stands for the link itself, and a FIFO or
    // device is not really opened.
    return FileHandle(sys::retryOnInterrupt(
        [&] { return ::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC | flags); }));
}

// The parts of a path, in order, before those already waiting.
void putFirst(std::deque<std::string>& parts, const std::filesystem::path& path) {
    // With "c" still waiting, the link text "a/./b" makes the queue a, b, c. The leading slash is
    // dropped here, so the caller must deal with absolute paths.
    std::vector<std::string> these;
    for (const auto& part : path.relative_path()) {
        if (!part.empty() && part != ".") {
            these.push_back(part.string());
        }
    }
    parts.insert(parts.begin(), these.begin(), these.end());
}

// The text of the link open as fd.
std::string linkText(int fd, const std::filesystem::path& file) {
    std::vector<char> text(256);
    for (;;) {
        const ssize_t n = ::readlinkat(fd, "", text.data(), text.size());
        if (n < 0) {
            throw FileError(file, kCannotWrite, errno);
        }
        // readlinkat() cuts a long text without an error, so a completely filled buffer may be
        // incomplete and is tried again at four times the size.
        if (static_cast<std::size_t>(n) < text.size()) {
            return {text.data(), static_cast<std::size_t>(n)};
        }
        text.resize(text.size() * 4);
    }
}

}  // namespace

ResolvedPath resolveOwnLinks(const std::filesystem::path& file) {
    const auto fail = [&](int error) { throw FileError(file, kCannotWrite, error); };
    const std::filesystem::path root("/");
    ResolvedPath at{openPath(AT_FDCWD, file.is_absolute() ? "/" : ".", O_DIRECTORY),
                    file.is_absolute() ? root : std::filesystem::path(),
                    {}};
    if (!at.folder.isOpen()) {
        fail(errno);
    }
    std::deque<std::string> parts;
    putFirst(parts, file);
    for (int links = 0;;) {
        if (parts.empty()) {
            fail(EISDIR);  // the path names a folder
        }
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (part == ".." && !last) {
            at.folder = openPath(at.folder.get(), "..", O_DIRECTORY);
            if (!at.folder.isOpen()) {
                fail(errno);
            }
            // Keeps the path for messages in step with the handle: "a/b" becomes "a", while an
            // empty path becomes ".." and ".." becomes "../..", as no name is left to take off.
            at.folderPath = at.folderPath.has_filename() && at.folderPath.filename() != ".."
                                ? at.folderPath.parent_path()
                                : at.folderPath / "..";
            continue;
        }
        // The part itself, never what it names: a link is looked at before it is followed.
        FileHandle here = openPath(at.folder.get(), part.c_str(), 0);
        struct stat st {};
        if (!here.isOpen()) {
            // Only the last name may be missing; a missing folder on the way is an error. A
            // followed link whose target does not exist yet also ends here, with the target's
            // name.
            if (last && errno == ENOENT) {
                at.name = part;  // a new file
                break;
            }
            fail(errno);
        }
        if (::fstat(here.get(), &st) != 0) {
            fail(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            // The count runs over the whole walk, so a loop ends with ELOOP at the 41st link.
            if (++links > kMaxLinks) {
                fail(ELOOP);
            }
            // The owner comes from the same handle that linkText() reads, so the link checked is
            // the link followed, even if its name is given to another meanwhile.
            if (!isTrustedOwner(st.st_uid)) {
                throw FileError(file, kCannotWrite, EACCES,
                                "\"" + (at.folderPath / part).string() + "\" は、ほかのユーザー (" +
                                    userName(st.st_uid) +
                                    ") が作ったシンボリックリンクです。リンク先には保存しません。");
            }
            const std::filesystem::path to = linkText(here.get(), file);
            if (to.empty()) {
                fail(ENOENT);
            }
            // A relative text continues from the folder that holds the link: in /home/u, "../v"
            // leads to /home/v. An absolute one starts again from the root.
            if (to.is_absolute()) {
                at.folder = openPath(AT_FDCWD, "/", O_DIRECTORY);
                at.folderPath = root;
            }
            putFirst(parts, to);
            continue;
        }
        if (last) {
            at.name = part;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            fail(ENOTDIR);
        }
        // The handle just examined is kept instead of opening the name again, which could reach a
        // different folder.
        at.folder = std::move(here);
        at.folderPath /= part;
    }
    // A bare name such as "a.txt" passes through no folder, so the path is still empty here.
    if (at.folderPath.empty()) {
        at.folderPath = ".";
    }
    return at;
}

}  // namespace fs
