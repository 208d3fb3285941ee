// Linux and the other Unix systems.
#include "system.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{

// The run's unfinished file, while it has a name: the signal handler may
// only read names in static storage and flags.
char unfinished[NAME_MAX + 1];
volatile std::sig_atomic_t unfinished_directory = -1;
volatile std::sig_atomic_t unfinished_exists = 0;

// The file the map's name stands for, links followed, and its directory,
// held open so that names are made in it however long its path is.
char destination[PATH_MAX];
const char *destination_base = destination;
int map_directory = -1;
// The directory for staging files that cannot be made beside the map.
char temporary_path[PATH_MAX];
int temporary_directory = -1;
char kept[PATH_MAX + NAME_MAX + 2];

// The open unfinished file: its descriptor, the directory it was made in,
// the path to print for that directory, whether it has a name yet, and
// whether a map of its name was there when it was made.
struct unfinished_file {
    int descriptor = -1;
    int directory = -1;
    const char *directory_path = "";
    bool named = false;
    bool replaces = false;
};
unfinished_file current;

// Every signal whose default ends the process and that can be caught.
constexpr int fatal_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The real-time signals end the process too; their range is known only
// when the program runs.
int first_realtime()
{
#ifdef SIGRTMIN
    return SIGRTMIN;
#else
    return 1;
#endif
}

int last_realtime()
{
#ifdef SIGRTMAX
    return SIGRTMAX;
#else
    return 0;
#endif
}

extern "C" void remove_unfinished_and_die(int signal_number)
{
    if (unfinished_exists)
        unlinkat(unfinished_directory, unfinished, 0);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

sigset_t fatal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : fatal_signals)
        sigaddset(&set, s);
    for (int s = first_realtime(); s <= last_realtime(); ++s)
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

void catch_signal(int signal_number, const struct sigaction &action)
{
    struct sigaction before;
    // A signal ignored on entry stays ignored, as under nohup.
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
        sigaction(signal_number, &action, nullptr);
}

// A nameless file goes with the process however it ends, so the signals
// are caught only once a file of the run keeps a name past a hold of them:
// most runs never do, and need not pay for a hundred calls.
void catch_fatal_signals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    struct sigaction action = {};
    action.sa_handler = remove_unfinished_and_die;
    action.sa_mask = fatal_set();
    for (int s : fatal_signals)
        catch_signal(s, action);
    for (int s = first_realtime(); s <= last_realtime(); ++s)
        catch_signal(s, action);
}

// Holds off the signals while the unfinished file's name comes and goes,
// so that the handler never sees a name without its file or the other way
// round.
class signals_held
{
  public:
    signals_held()
    {
        sigset_t set = fatal_set();
        sigprocmask(SIG_BLOCK, &set, &before);
    }
    // A name that outlives the hold must go with any signal after it.
    ~signals_held()
    {
        if (unfinished_exists)
            catch_fatal_signals();
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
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

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Standard output redirected into the map's own file: the console's lines
// would be written into the map. A device both may write is no such file.
bool is_console(const struct stat &st)
{
    struct stat out;
    return S_ISREG(st.st_mode) && fstat(STDOUT_FILENO, &out) == 0 && same_file(st, out);
}

template <std::size_t N>
bool copy_name(char (&to)[N], const char *from, std::size_t length)
{
    if (length >= N)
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
// the link stays, and its target is replaced. As many links as the system
// follows; false for more, or a name that cannot be looked at.
bool resolve_links(const char *name, char (&path)[PATH_MAX])
{
    if (!copy_name(path, name, std::strlen(name)))
        return false;
    for (int hops = 0; hops <= 40; ++hops) {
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

// Opens the directory of `path` for making names in; a directory this user
// may search and write but not read is still opened, for names only.
int open_directory(const char *path, std::size_t length)
{
    char directory[PATH_MAX];
    if (length == 0)
        copy_name(directory, ".", 1);
    else if (!copy_name(directory, path, length))
        return -1;
    int opened = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    if (opened < 0 && errno == EACCES)
        opened = open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return opened;
}

bool directory_keeps_names(const char *path);

// What was found out of the map's name, so that each thing is asked of
// the system once: whether the name was looked at and had a file, what
// stat said of it and whether the name is a link, whether `destination`
// holds the name with its links followed, and whether its directory keeps
// names (-1: not asked yet).
struct map_seen {
    const char *name = nullptr;
    bool looked = false;
    bool exists = false;
    bool is_link = false;
    bool resolved = false;
    int keeps_names = -1;
    struct stat st = {};
};
map_seen seen;

// Starts what is known of `name` afresh, unless it is already of that name.
void see_map(const char *name)
{
    if (seen.name != name) {
        seen = map_seen{};
        seen.name = name;
    }
}

// Follows the map's links into `destination`.
bool resolve_map(const char *name)
{
    see_map(name);
    if (!seen.resolved)
        seen.resolved = resolve_links(name, destination);
    return seen.resolved;
}

bool destination_keeps_names()
{
    if (seen.keeps_names < 0)
        seen.keeps_names = directory_keeps_names(destination) ? 1 : 0;
    return seen.keeps_names == 1;
}

uid_t effective_user()
{
    static bool known = false;
    static uid_t user;
    if (!known) {
        user = geteuid();
        known = true;
    }
    return user;
}

// Finds the file the map's name stands for and opens its directory.
bool open_map_directory(const char *name)
{
    if (!resolve_map(name))
        return false;
    std::size_t dir = directory_length(destination);
    destination_base = destination + dir;
    if (destination_base[0] == '\0' || std::strlen(destination_base) > NAME_MAX)
        return false;
    if (map_directory >= 0)
        close(map_directory);
    map_directory = open_directory(destination, dir);
    return map_directory >= 0;
}

// A name that no file has yet: ".BASE.XXXXXX", the base cut short so that
// it stays a name the system takes.
void pick_name(char (&name)[NAME_MAX + 1])
{
    static unsigned long state = 0;
    if (state == 0) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        state = static_cast<unsigned long>(now.tv_nsec) ^
                (static_cast<unsigned long>(getpid()) << 16) ^ 0x9e3779b9UL;
    }
    const char *base = destination_base;
    std::size_t length = std::min<std::size_t>(std::strlen(base), 200);
    name[0] = '.';
    std::memcpy(name + 1, base, length);
    char *suffix = name + 1 + length;
    *suffix++ = '.';
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 6; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        *suffix++ = letters[state % (sizeof letters - 1)];
    }
    *suffix = '\0';
}

// Gives the open nameless file `file` the name `name` in `directory`.
bool link_nameless(int file, int directory, const char *name)
{
#ifdef AT_EMPTY_PATH
    if (linkat(file, "", directory, name, AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
#endif
    char path[32] = "/proc/self/fd/";
    char digits[12];
    int n = 0;
    for (unsigned v = static_cast<unsigned>(file); n == 0 || v > 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    std::size_t at = std::strlen(path);
    while (n > 0)
        path[at++] = digits[--n];
    path[at] = '\0';
    return linkat(AT_FDCWD, path, directory, name, AT_SYMLINK_FOLLOW) == 0;
}

// Names the current nameless file with a fresh name in its directory; the
// caller holds the signals, and the name goes or is kept before it lets
// them go.
bool name_current()
{
    for (int tries = 0; tries < 100; ++tries) {
        pick_name(unfinished);
        if (link_nameless(current.descriptor, current.directory, unfinished)) {
            unfinished_directory = current.directory;
            unfinished_exists = 1;
            current.named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Makes the run's unfinished file in `directory` with `mode`: nameless
// where the file system allows it, so that nothing is left however the run
// ends; else named, unless a name made there could not be taken away again.
bool make_file(int directory, const char *directory_path, mode_t mode, bool may_name)
{
    current = unfinished_file{};
    current.directory = directory;
    current.directory_path = directory_path;
#ifdef O_TMPFILE
    int made = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (made >= 0) {
        current.descriptor = made;
        return true;
    }
#endif
    if (!may_name)
        return false;
    signals_held held;
    for (int tries = 0; tries < 100; ++tries) {
        pick_name(unfinished);
        int named = openat(directory, unfinished, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (named >= 0) {
            unfinished_directory = directory;
            unfinished_exists = 1;
            current.descriptor = named;
            current.named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void remove_current()
{
    close(current.descriptor);
    signals_held held;
    if (current.named)
        unlinkat(current.directory, unfinished, 0);
    unfinished_exists = 0;
    current = unfinished_file{};
}

// The new file takes the earlier map's owner, group and permissions, and
// no access list that the directory's default gave it.
bool take_permissions(int file, const struct stat &earlier)
{
    if (effective_user() == 0) {
        if (fchown(file, earlier.st_uid, earlier.st_gid) != 0)
            return false;
    } else {
        struct stat made;
        if (fstat(file, &made) != 0)
            return false;
        if (made.st_gid != earlier.st_gid &&
            fchown(file, static_cast<uid_t>(-1), earlier.st_gid) != 0)
            return false;
    }
#ifdef __linux__
    if (fremovexattr(file, "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != EOPNOTSUPP)
        return false;
#endif
    return fchmod(file, earlier.st_mode & 07777) == 0;
}

bool member_of(gid_t group)
{
    if (getegid() == group)
        return true;
    gid_t groups[256];
    int n = getgroups(256, groups);
    return n > 0 && std::find(groups, groups + n, group) != groups + n;
}

// What statx tells beyond stat: whether the file is append-only,
// immutable or left out of backups, or the root of a mount (a file bound
// over another).
struct attributes {
    bool append_only = false;
    bool immutable = false;
    bool no_dump = false;
    bool mount_root = false;
};

// What stat says of `path`, links followed or not, and its attributes, in
// one call where the system has statx; of stat's answers, those that the
// program reads.
bool look_up(const char *path, bool follow, struct stat &st, attributes &got)
{
    got = attributes{};
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
    struct statx sx;
    if (statx(AT_FDCWD, path, follow ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0)
        return false;
    st = {};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    st.st_size = static_cast<off_t>(sx.stx_size);
    got.append_only = (sx.stx_attributes & STATX_ATTR_APPEND) != 0;
    got.immutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    got.no_dump = (sx.stx_attributes & STATX_ATTR_NODUMP) != 0;
#ifdef STATX_ATTR_MOUNT_ROOT
    got.mount_root = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    return true;
#else
    return (follow ? stat(path, &st) : lstat(path, &st)) == 0;
#endif
}

attributes attributes_of(const char *path)
{
    struct stat st;
    attributes got;
    look_up(path, true, st, got);
    return got;
}

// Whether the file has extended attributes a new file would not get: an
// access list, a user's own attributes. The security label is the
// system's, given to every new file.
bool has_own_attributes(const char *path)
{
#ifdef __linux__
    char names[1024];
    ssize_t length = listxattr(path, names, sizeof names);
    if (length < 0)
        return errno == ERANGE;
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
        if (std::strcmp(names + at, "security.selinux") != 0)
            return true;
    return false;
#else
    static_cast<void>(path);
    return false;
#endif
}

// Whether a name made in the directory of `path` could not be taken away
// again: a directory that is append-only.
bool directory_keeps_names(const char *path)
{
    char directory[PATH_MAX];
    std::size_t dir = directory_length(path);
    if (dir == 0)
        copy_name(directory, ".", 1);
    else
        copy_name(directory, path, dir);
    return attributes_of(directory).append_only;
}

// The system's directory for temporary files, opened.
bool open_temporary_directory()
{
    if (temporary_directory >= 0)
        return true;
    const char *temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || temporary[0] != '/')
        temporary = "/tmp";
    std::size_t length = std::strlen(temporary);
    if (length + 2 >= PATH_MAX)
        return false;
    std::memcpy(temporary_path, temporary, length);
    if (temporary_path[length - 1] != '/')
        temporary_path[length++] = '/';
    temporary_path[length] = '\0';
    temporary_directory = open_directory(temporary_path, length);
    return temporary_directory >= 0;
}

// One call tells which of descriptors 0 to 2 are closed; each opens the
// lowest free descriptor, which is the closed one.
void reopen_closed_standard_files()
{
    struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(standard, 3, 0) < 0)
        return;
    for (const pollfd &descriptor : standard)
        if (descriptor.revents & POLLNVAL)
            open("/dev/null", O_RDWR);
}

class posix_file_system final : public file_system
{
  public:
    map_kind look_at_map(const char *name, const os_file &input) override
    {
        seen = map_seen{};
        seen.name = name;
        seen.looked = true;
        struct stat &st = seen.st;
        attributes own;
        // Of a name that is no link, lstat says what stat would, and the
        // name is its own destination.
        if (!look_up(name, false, st, own))
            return errno == ENOENT ? map_kind::missing : map_kind::unknown;
        seen.is_link = S_ISLNK(st.st_mode);
        if (!seen.is_link)
            seen.resolved = copy_name(destination, name, std::strlen(name));
        else if (!look_up(name, true, st, own))
            return errno == ENOENT ? map_kind::missing : map_kind::unknown;
        seen.exists = true;
        if (same_file(st, input))
            return map_kind::is_input;
        if (is_console(st))
            return map_kind::is_console;
        if (S_ISDIR(st.st_mode))
            return map_kind::directory;
        // A plain file that no one may write is read-only for root too, as
        // the read-only attribute is on DOS and Windows.
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
            return map_kind::read_only;
        if (own.immutable || own.append_only)
            return map_kind::read_only;
        if (faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0)
            return errno == EACCES || errno == EROFS || errno == EPERM ? map_kind::read_only
                                                                       : map_kind::unknown;
        if (!S_ISREG(st.st_mode))
            return map_kind::stream;
        return only_itself(name, st, own) ? map_kind::only_itself : map_kind::plain;
    }

    bool make_beside(const char *name, os_handle &file) override
    {
        if (!open_map_directory(name))
            return false;
        bool may_name = !destination_keeps_names();
        struct stat earlier = seen.st;
        bool exists =
            seen.looked ? seen.exists : fstatat(map_directory, destination_base, &earlier, 0) == 0;
        if (!exists) {
            // What creating the map in place would have given it: the
            // umask, or the directory's default access list.
            if (!make_file(map_directory, "", 0666, may_name))
                return false;
        } else {
            if (!make_file(map_directory, "", earlier.st_mode & 0777, may_name))
                return false;
            if (!take_permissions(current.descriptor, earlier)) {
                remove_current();
                return false;
            }
            current.replaces = true;
        }
        current.directory_path = destination;
        file = current.descriptor;
        return true;
    }

    bool make_staging(const char *name, os_handle &file) override
    {
        if (open_map_directory(name) &&
            make_file(map_directory, destination, 0600, !destination_keeps_names())) {
            file = current.descriptor;
            return true;
        }
        if (!open_temporary_directory() ||
            !make_file(temporary_directory, temporary_path, 0600, true))
            return false;
        file = current.descriptor;
        return true;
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
        if (same_file(st, input) || is_console(st)) {
            ::close(opened);
            return same_file(st, input) ? open_result::is_input : open_result::is_console;
        }
        file = opened;
        return open_result::ok;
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
        if (failed != EOPNOTSUPP && failed != EINVAL) {
            // A file system that ran out of room part way keeps what it
            // took, and the file's new length: the earlier map gets its own.
            bool cut = ftruncate(fd(file), st.st_size) == 0;
            static_cast<void>(cut);
            return false;
        }
        // Where space cannot be set aside, the file is made as long, its new
        // bytes written for real, and cut back if that fails.
        char zeros[4096] = {};
        for (off_t at = st.st_size; at < static_cast<off_t>(size);) {
            std::size_t n = std::min(sizeof zeros, static_cast<std::size_t>(size - at));
            ssize_t put = pwrite(fd(file), zeros, n, at);
            if (put <= 0) {
                if (put < 0 && errno == EINTR)
                    continue;
                // Should even the cut fail, nothing more can be done: the
                // zeros stay past the earlier map's end.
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
        if (fsync(fd(file)) == 0)
            return true;
        // Devices, pipes and terminals have no disk to reach, and say so.
        struct stat st;
        return (errno == EINVAL || errno == EROFS) && fstat(fd(file), &st) == 0 &&
               !S_ISREG(st.st_mode);
    }

    bool close(os_handle file) override { return ::close(fd(file)) == 0; }

    put_result put_in_place(os_handle, const char *) override
    {
        if (!current.named && !current.replaces && give_map_name())
            return put_result::ok;
        signals_held held;
        // Without a name of its own it cannot be renamed: the map's own
        // file must take it.
        if (!current.named && !name_current())
            return put_result::refused;
        if (renameat(current.directory, unfinished, map_directory, destination_base) == 0) {
            unfinished_exists = 0;
            ::close(current.descriptor);
            current = unfinished_file{};
            return put_result::ok;
        }
        if (errno == EBUSY || errno == EPERM || errno == EXDEV) {
            // Nameless again while it is copied, so that nothing is left
            // if the run is killed; keep names it anew.
            if (unlinkat(current.directory, unfinished, 0) == 0) {
                unfinished_exists = 0;
                current.named = false;
            }
            return put_result::refused;
        }
        remove_current();
        return put_result::failed;
    }

    bool flush_directory(const char *) override
    {
        if (fsync(map_directory) == 0)
            return true;
#ifdef __linux__
        if (errno != EBADF)
            return false;
        // A directory opened for names only cannot be flushed by itself:
        // its whole file system is.
        int map = openat(map_directory, destination_base, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (map < 0)
            return false;
        bool flushed = syncfs(map) == 0;
        return ::close(map) == 0 && flushed;
#else
        return false;
#endif
    }

    void remove(os_handle) override
    {
        remove_current();
    }

    const char *keep(os_handle) override
    {
        signals_held held;
        if (!current.named && !name_current()) {
            // Beside the map is full or closed to this user: the system's
            // directory for temporary files may take it.
            bool named = open_temporary_directory();
            if (named) {
                current.directory = temporary_directory;
                current.directory_path = temporary_path;
                named = name_current();
            }
            if (!named) {
                ::close(current.descriptor);
                current = unfinished_file{};
                return nullptr;
            }
        }
        ::close(current.descriptor);
        std::size_t dir = directory_length(current.directory_path);
        std::memcpy(kept, current.directory_path, dir);
        std::strcpy(kept + dir, unfinished);
        unfinished_exists = 0;
        current = unfinished_file{};
        return kept;
    }

    void hold_interrupts(bool hold) override
    {
        hold_signals(hold);
    }

  private:
    // A file a new file cannot stand for: one whose other names would keep
    // the earlier map, whose owner, group, access list, attributes or flags
    // it would lose, a file bound over another, or one not known by the
    // name its links lead to (a descriptor's name in /proc whose file was
    // deleted).
    static bool only_itself(const char *name, const struct stat &st, const attributes &own)
    {
        if (own.mount_root || own.no_dump || st.st_nlink != 1)
            return true;
        // A link whose end is not the file it leads to.
        struct stat resolved;
        if (!resolve_map(name) ||
            (seen.is_link && (stat(destination, &resolved) != 0 || !same_file(st, resolved))))
            return true;
        uid_t user = effective_user();
        if (user != 0 && (st.st_uid != user || !member_of(st.st_gid)))
            return true;
        return has_own_attributes(destination) || destination_keeps_names();
    }

    // A map that does not exist yet takes its name at once, where the file
    // system allows a nameless file to be named.
    static bool give_map_name()
    {
        signals_held held;
        if (!link_nameless(current.descriptor, map_directory, destination_base))
            return false;
        ::close(current.descriptor);
        current = unfinished_file{};
        return true;
    }
};

posix_file_system files;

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
    reopen_closed_standard_files();
    // A closed pipe makes the console's writes fail, and no more; a size
    // limit makes the map's writes fail, which is reported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#ifdef __GLIBC__
    // The heap is taken at once, and not given back just before the end.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 256 << 10);
#endif
}

const platform_ways this_platform = {line_ends::lf, false, true};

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
    return files;
}
