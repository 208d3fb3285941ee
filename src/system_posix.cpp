// Linux and the other Unix systems.
#include "system.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The new node map of this run. The signal handler may only read a name in
// static storage and a flag.
char temporary[PATH_MAX];
volatile std::sig_atomic_t temporary_exists = 0;
std::string destination;

constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporary_and_die(int signal_number)
{
    if (temporary_exists)
        unlink(temporary);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Holds off the fatal signals while the temporary file comes and goes, so
// that the handler never sees a name without its file or the other way
// round.
class signals_held
{
  public:
    signals_held()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : fatal_signals)
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &before);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;

  private:
    sigset_t before;
};

int fd(const os_file &file)
{
    return static_cast<int>(file.handle);
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Up to and including the last slash; empty for a name in the working
// directory.
std::string directory_of(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links to the file they name, which may not exist yet:
// the link stays, and its target is replaced. False for a loop or a name
// that cannot be looked at.
bool resolve_links(std::string &path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof target)
            return false;
        std::string next(target, static_cast<std::size_t>(n));
        path = next[0] == '/' ? next : directory_of(path) + next;
    }
    return false;
}

// The new file takes the earlier map's owner and permissions, or, for a new
// map, what creating it in place would have given.
bool take_permissions(int file, const struct stat *earlier)
{
    if (earlier == nullptr) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(file, 0666 & ~mask) == 0;
    }
    // Keeping the owner takes root, and keeping the group a member of it;
    // where neither is allowed the map becomes ours, which is no failure.
    bool kept = fchown(file, earlier->st_uid, earlier->st_gid) == 0 ||
                fchown(file, static_cast<uid_t>(-1), earlier->st_gid) == 0;
    static_cast<void>(kept);
    return fchmod(file, earlier->st_mode & 07777) == 0;
}

// Creates ".NAME.XXXXXX" beside the file that `target` names.
bool create_temporary(const std::string &target, const struct stat *earlier, os_file &map)
{
    std::string base = target.substr(directory_of(target).size());
    // Room for the dot and the suffix within the longest name there is.
    constexpr std::size_t base_room = 200;
    std::string path = directory_of(target) + "." + base.substr(0, base_room) + ".XXXXXX";
    if (path.size() >= sizeof temporary)
        return false;
    signals_held held;
    std::memcpy(temporary, path.c_str(), path.size() + 1);
    int file = mkostemp(temporary, O_CLOEXEC);
    if (file < 0)
        return false;
    if (!take_permissions(file, earlier)) {
        close(file);
        unlink(temporary);
        return false;
    }
    temporary_exists = 1;
    destination = target;
    map.handle = file;
    return true;
}

// Opens without truncating, so that the file can be checked first: only
// what is not the configuration is emptied.
open_result open_in_place(const char *name, const struct stat &input, os_file &map)
{
    int file = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        return open_result::failed;
    struct stat st;
    if (fstat(file, &st) != 0) {
        close(file);
        return open_result::failed;
    }
    if (same_file(st, input)) {
        close(file);
        return open_result::is_input;
    }
    if (S_ISREG(st.st_mode) && ftruncate(file, 0) != 0) {
        close(file);
        return open_result::failed;
    }
    map.handle = file;
    return open_result::ok;
}

void reopen_if_closed(int descriptor)
{
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF)
        open("/dev/null", O_RDWR);
}

} // namespace

std::ptrdiff_t os_file::read(char *data, std::size_t size)
{
    for (;;) {
        ssize_t n = ::read(fd(*this), data, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool os_file::write(const char *data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd(*this), data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void start_process()
{
    // Descriptors 0 to 2 are taken, so that no file opened later becomes
    // standard output and gets the console's lines.
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        reopen_if_closed(descriptor);
    // A closed pipe makes the console's writes fail, and no more; a size
    // limit makes the map's writes fail, which is reported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = remove_temporary_and_die;
    sigemptyset(&action.sa_mask);
    for (int s : fatal_signals)
        sigaddset(&action.sa_mask, s);
    for (int s : fatal_signals) {
        struct sigaction before;
        // A signal ignored on entry stays ignored, as under nohup.
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(s, &action, nullptr);
    }
}

os_file console_file()
{
    os_file console;
    console.handle = STDOUT_FILENO;
    return console;
}

bool console_is_terminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

line_ends console_line_ends()
{
    return line_ends::lf;
}

bool takes_slash_options()
{
    return false;
}

// A directory opens for reading here and fails only at the first read, too
// late: the node map would already be touched.
bool open_input(const char *name, os_file &file)
{
    int in = open(name, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(in);
        return false;
    }
    file.handle = in;
    return true;
}

void close_file(os_file &file)
{
    close(fd(file));
    file.handle = -1;
}

open_result open_node_map(const char *name, const os_file &input, os_file &map)
{
    struct stat in, st;
    if (fstat(fd(input), &in) != 0)
        return open_result::failed;
    bool exists = stat(name, &st) == 0;
    // Only a map that is not there yet may go unchecked.
    if (!exists && errno != ENOENT)
        return open_result::failed;
    if (exists && same_file(st, in))
        return open_result::is_input;
    if (exists && !S_ISREG(st.st_mode))
        return open_in_place(name, in, map);
    std::string target = name;
    if (resolve_links(target) && create_temporary(target, exists ? &st : nullptr, map))
        return open_result::ok;
    // No new file can be made beside it, but the file itself may be writable.
    return open_in_place(name, in, map);
}

bool replace_node_map(os_file &map)
{
    bool written = !temporary_exists || fsync(fd(map)) == 0;
    written = close(fd(map)) == 0 && written;
    map.handle = -1;
    if (!temporary_exists)
        return written;
    signals_held held;
    written = written && rename(temporary, destination.c_str()) == 0;
    if (!written)
        unlink(temporary);
    temporary_exists = 0;
    return written;
}

void discard_node_map(os_file &map)
{
    close(fd(map));
    map.handle = -1;
    signals_held held;
    if (temporary_exists)
        unlink(temporary);
    temporary_exists = 0;
}
