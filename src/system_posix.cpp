// Linux and the other Unix systems.
#include "system.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The unfinished file of this run. The signal handler may only read a name
// in static storage and a flag.
char unfinished[PATH_MAX];
volatile std::sig_atomic_t unfinished_exists = 0;
// The file the map's name stands for, links followed.
char destination[PATH_MAX];
char kept[PATH_MAX];

// Every signal whose default ends the process and that can be caught.
constexpr int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                 SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM,
                                 SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};

extern "C" void remove_unfinished_and_die(int signal_number)
{
    if (unfinished_exists)
        unlink(unfinished);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

sigset_t fatal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : fatal_signals)
        sigaddset(&set, s);
    return set;
}

sigset_t before_hold;

void hold_signals(bool hold)
{
    if (hold) {
        sigset_t set = fatal_set();
        sigprocmask(SIG_BLOCK, &set, &before_hold);
    } else {
        sigprocmask(SIG_SETMASK, &before_hold, nullptr);
    }
}

// Holds off the signals while the unfinished file comes and goes, so that
// the handler never sees a name without its file or the other way round.
class signals_held
{
  public:
    signals_held()
    {
        sigset_t set = fatal_set();
        sigprocmask(SIG_BLOCK, &set, &before);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;

  private:
    sigset_t before;
};

int fd(os_handle file)
{
    return static_cast<int>(file);
}

bool same_file(const struct stat &st, const os_file &input)
{
    return static_cast<std::uint64_t>(st.st_dev) == input.identity[0] &&
           static_cast<std::uint64_t>(st.st_ino) == input.identity[1];
}

bool copy_name(char (&to)[PATH_MAX], const char *from, std::size_t length)
{
    if (length >= PATH_MAX)
        return false;
    std::memcpy(to, from, length);
    to[length] = '\0';
    return true;
}

// The length of the directory part, up to and including the last slash.
std::size_t directory_length(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// Follows symbolic links to the file they name, which may not exist yet:
// the link stays, and its target is replaced. False for a loop or a name
// that cannot be looked at.
bool resolve_links(const char *name, char (&path)[PATH_MAX])
{
    if (!copy_name(path, name, std::strlen(name)))
        return false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path, &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        char target[PATH_MAX];
        ssize_t n = readlink(path, target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof target)
            return false;
        std::size_t length = static_cast<std::size_t>(n);
        if (target[0] == '/') {
            if (!copy_name(path, target, length))
                return false;
            continue;
        }
        std::size_t keep = directory_length(path);
        if (keep + length >= PATH_MAX)
            return false;
        std::memcpy(path + keep, target, length);
        path[keep + length] = '\0';
    }
    return false;
}

// What creating the map in place would have given it.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The new file takes the earlier map's owner and permissions, or, for a new
// map, what creating it in place would have given.
bool take_permissions(int file, const char *target)
{
    struct stat earlier;
    if (stat(target, &earlier) != 0)
        return fchmod(file, new_file_mode()) == 0;
    // Keeping the owner takes root, and keeping the group a member of it;
    // a map whose owner cannot be kept is written in place instead.
    bool kept = fchown(file, earlier.st_uid, earlier.st_gid) == 0 ||
                fchown(file, static_cast<uid_t>(-1), earlier.st_gid) == 0;
    static_cast<void>(kept);
    return fchmod(file, earlier.st_mode & 07777) == 0;
}

// Creates "DIR/.NAME.XXXXXX", DIR being that of `target` or `directory`.
bool create_unfinished(const char *target, const char *directory, os_handle &file)
{
    const char *base = target + directory_length(target);
    std::size_t dir = std::strlen(directory);
    // Room for the dot and the suffix within the longest name there is.
    constexpr std::size_t base_room = 200;
    std::size_t base_length = std::min(std::strlen(base), base_room);
    char path[PATH_MAX];
    if (dir + 1 + base_length + 8 >= PATH_MAX)
        return false;
    std::memcpy(path, directory, dir);
    path[dir] = '.';
    std::memcpy(path + dir + 1, base, base_length);
    std::memcpy(path + dir + 1 + base_length, ".XXXXXX", 8);
    signals_held held;
    std::memcpy(unfinished, path, sizeof path);
    int made = mkostemp(unfinished, O_CLOEXEC);
    if (made < 0)
        return false;
    if (!take_permissions(made, target)) {
        close(made);
        unlink(unfinished);
        return false;
    }
    unfinished_exists = 1;
    file = made;
    return true;
}

void reopen_if_closed(int descriptor)
{
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF)
        open("/dev/null", O_RDWR);
}

class posix_file_system final : public file_system
{
  public:
    map_kind look_at_map(const char *name, const os_file &input) override
    {
        struct stat st;
        if (stat(name, &st) != 0)
            return errno == ENOENT ? map_kind::missing : map_kind::unknown;
        if (same_file(st, input))
            return map_kind::is_input;
        if (S_ISDIR(st.st_mode))
            return map_kind::directory;
        if (access(name, W_OK) != 0)
            return errno == EACCES || errno == EROFS ? map_kind::read_only : map_kind::unknown;
        if (!S_ISREG(st.st_mode))
            return map_kind::stream;
        if (!resolve_links(name, destination))
            return map_kind::unknown;
        // Another name of the file would keep the earlier map.
        if (st.st_nlink > 1)
            return map_kind::only_itself;
        // Another user's file would become this user's.
        if (st.st_uid != geteuid() && geteuid() != 0)
            return map_kind::only_itself;
        return map_kind::plain;
    }

    bool make_beside(const char *name, os_handle &file) override
    {
        if (!resolve_links(name, destination))
            return false;
        char directory[PATH_MAX];
        std::size_t dir = directory_length(destination);
        copy_name(directory, destination, dir);
        return create_unfinished(destination, directory, file);
    }

    bool make_staging(const char *name, os_handle &file) override
    {
        if (make_beside(name, file))
            return true;
        const char *temporary = std::getenv("TMPDIR");
        char directory[PATH_MAX];
        if (temporary == nullptr || temporary[0] != '/')
            temporary = "/tmp";
        std::size_t length = std::strlen(temporary);
        if (length + 1 >= PATH_MAX)
            return false;
        std::memcpy(directory, temporary, length);
        directory[length] = '/';
        directory[length + 1] = '\0';
        return create_unfinished(destination, directory, file);
    }

    // Opens without truncating, so that the file can be checked first.
    open_result open_in_place(const char *name, const os_file &input, os_handle &file) override
    {
        int opened = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (opened < 0)
            return open_result::failed;
        struct stat st;
        if (fstat(opened, &st) != 0) {
            ::close(opened);
            return open_result::failed;
        }
        if (same_file(st, input)) {
            ::close(opened);
            return open_result::is_input;
        }
        file = opened;
        return open_result::ok;
    }

    bool write(os_handle file, const char *data, std::size_t size) override
    {
        os_file out;
        out.handle = file;
        return out.write(data, size);
    }

    std::ptrdiff_t read_at(os_handle file, std::uint64_t offset, char *data,
                           std::size_t size) override
    {
        for (;;) {
            ssize_t n = pread(fd(file), data, size, static_cast<off_t>(offset));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    bool lock(os_handle file) override
    {
        for (;;) {
            if (flock(fd(file), LOCK_EX) == 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }

    bool reserve(os_handle file, std::uint64_t size) override
    {
        struct stat st;
        if (fstat(fd(file), &st) != 0)
            return false;
        if (static_cast<std::uint64_t>(st.st_size) >= size || size == 0)
            return true;
        int failed = posix_fallocate(fd(file), 0, static_cast<off_t>(size));
        if (failed == 0)
            return true;
        if (failed != EOPNOTSUPP && failed != EINVAL)
            return false;
        // Where space cannot be set aside, the file is made as long, its new
        // bytes written for real, and cut back if that fails.
        char zeros[4096] = {};
        for (off_t at = st.st_size; at < static_cast<off_t>(size);) {
            std::size_t n = std::min(sizeof zeros, static_cast<std::size_t>(size - at));
            ssize_t put = pwrite(fd(file), zeros, n, at);
            if (put <= 0) {
                if (put < 0 && errno == EINTR)
                    continue;
                bool cut = ftruncate(fd(file), st.st_size) == 0;
                static_cast<void>(cut);
                return false;
            }
            at += put;
        }
        return true;
    }

    bool cut(os_handle file, std::uint64_t size) override
    {
        struct stat st;
        if (fstat(fd(file), &st) != 0)
            return false;
        return !S_ISREG(st.st_mode) || ftruncate(fd(file), static_cast<off_t>(size)) == 0;
    }

    bool flush(os_handle file) override
    {
        struct stat st;
        if (fstat(fd(file), &st) != 0)
            return false;
        // Devices, pipes and terminals have no disk to reach.
        return !S_ISREG(st.st_mode) || fsync(fd(file)) == 0;
    }

    bool close(os_handle file) override { return ::close(fd(file)) == 0; }

    put_result put_in_place(os_handle file, const char *) override
    {
        bool closed = ::close(fd(file)) == 0;
        signals_held held;
        if (closed && rename(unfinished, destination) == 0) {
            unfinished_exists = 0;
            return put_result::ok;
        }
        unlink(unfinished);
        unfinished_exists = 0;
        return put_result::failed;
    }

    bool flush_directory(const char *) override
    {
        char directory[PATH_MAX];
        std::size_t dir = directory_length(destination);
        if (dir == 0)
            copy_name(directory, ".", 1);
        else
            copy_name(directory, destination, dir);
        int opened = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            return false;
        bool flushed = fsync(opened) == 0;
        return ::close(opened) == 0 && flushed;
    }

    void remove(os_handle file) override
    {
        ::close(fd(file));
        signals_held held;
        if (unfinished_exists)
            unlink(unfinished);
        unfinished_exists = 0;
    }

    const char *keep(os_handle file) override
    {
        ::close(fd(file));
        signals_held held;
        std::memcpy(kept, unfinished, sizeof kept);
        unfinished_exists = 0;
        return kept;
    }

    void hold_interrupts(bool hold) override { hold_signals(hold); }
};

} // namespace

std::ptrdiff_t os_file::read(char *data, std::size_t size)
{
    for (;;) {
        ssize_t n = ::read(fd(handle), data, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool os_file::write(const char *data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd(handle), data, size);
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
    action.sa_handler = remove_unfinished_and_die;
    action.sa_mask = fatal_set();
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

bool has_manual_page()
{
    return true;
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
    file.name = name;
    file.identity[0] = static_cast<std::uint64_t>(st.st_dev);
    file.identity[1] = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

void close_file(os_file &file)
{
    close(fd(file.handle));
    file.handle = no_file;
}

file_system &os_file_system()
{
    static posix_file_system files;
    return files;
}
