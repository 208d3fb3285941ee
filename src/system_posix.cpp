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
#include <linux/falloc.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

// What an open unfinished file needs beside its descriptor: the directory
// it was made in, the path to print for that directory, the map's name its
// own name is made from, whether it has a name yet, and whether a map of
// its name was there when it was made.
struct unfinished_record {
    int directory = -1;
    const char *directory_path = "";
    const char *base = "";
    bool named = false;
    bool replaces = false;
};

// What statx tells beyond stat: whether the file is append-only,
// immutable or left out of backups, or the root of a mount (a file bound
// over another).
struct attributes {
    bool append_only = false;
    bool immutable = false;
    bool no_dump = false;
    bool mount_root = false;
};

// What the one look at the map's name found, which every later step works
// from, so that a name changed meanwhile changes nothing: the directory
// that holds the entry the name leads to, its links followed, held open,
// and the entry's name there; the file itself, held open where the system
// can hold a file without opening it, what stat said of it and whether
// the entry is that file (a descriptor's name in /proc whose file was
// deleted leads to a file that no entry names).
struct map_record {
    int directory = -1;
    char base[NAME_MAX + 1] = {};
    char path[PATH_MAX] = {}; // the directory, for messages: "" or ending in '/'
    int file = -1;
    bool exists = false;
    bool placed = true;
    bool is_link = false;
    int keeps_names = -1; // whether the directory keeps every name; -1: not asked yet
    struct stat st = {};
    attributes own;
};

namespace
{

// The one registry of the unfinished file, for the signal handler, which is
// given no object and may only read names in static storage and flags: the
// name it has while it has one. The calls take the file as the policy
// passes it.
char unfinished[NAME_MAX + 1];
volatile std::sig_atomic_t unfinished_directory = -1;
volatile std::sig_atomic_t unfinished_exists = 0;

// The directory for staging files that cannot be made beside the map,
// opened once it is needed.
struct temporary_place {
    char path[PATH_MAX] = {};
    int directory = -1;
};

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
// round. Holds nest; the outermost lets them go.
class signal_hold
{
  public:
    void hold(bool on)
    {
        if (on) {
            if (depth++ == 0) {
                sigset_t set = fatal_set();
                sigprocmask(SIG_BLOCK, &set, &before);
            }
            return;
        }
        if (--depth > 0)
            return;
        // A name that outlives the hold must go with any signal after it:
        // the handler is there before a signal can come.
        if (unfinished_exists)
            catch_fatal_signals();
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }

  private:
    int depth = 0;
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

// Opens the directory `path` (the current one where it is empty), from
// `at`, for making names in; a directory this user may search and write
// but not read is still opened, for names only.
int open_directory_at(int at, const char *path)
{
    if (path[0] == '\0')
        path = ".";
    int opened = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    if (opened < 0 && errno == EACCES)
        opened = openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return opened;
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

// A name that no file has yet: ".BASE.XXXXXX", the base cut short so that
// it stays a name the system takes.
void pick_name(char (&name)[NAME_MAX + 1], const char *base)
{
    static unsigned long state = 0;
    if (state == 0) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        state = static_cast<unsigned long>(now.tv_nsec) ^
                (static_cast<unsigned long>(getpid()) << 16) ^ 0x9e3779b9UL;
    }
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

// Names the nameless unfinished file with a fresh name in its directory;
// the caller holds the signals, and the name goes or is kept before it lets
// them go.
bool name_unfinished(unfinished_file &file)
{
    unfinished_record &record = *file.record;
    for (int tries = 0; tries < 100; ++tries) {
        pick_name(unfinished, record.base);
        if (link_nameless(fd(file.handle), record.directory, unfinished)) {
            unfinished_directory = record.directory;
            unfinished_exists = 1;
            record.named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The unfinished file is closed, and its record goes with it.
void forget_unfinished(unfinished_file &file)
{
    close(fd(file.handle));
    delete file.record;
    file = unfinished_file{};
}

void remove_unfinished(unfinished_file &file)
{
    if (file.record->named)
        unlinkat(file.record->directory, unfinished, 0);
    unfinished_exists = 0;
    forget_unfinished(file);
}

// Makes the run's unfinished file in `directory` with `mode`: nameless
// where the file system allows it, so that nothing is left however the run
// ends; else named, unless a name made there could not be taken away again.
bool open_unfinished(unfinished_record &record, mode_t mode, bool may_name, int &made)
{
#ifdef O_TMPFILE
    made = openat(record.directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (made >= 0)
        return true;
#endif
    if (!may_name)
        return false;
    for (int tries = 0; tries < 100; ++tries) {
        pick_name(unfinished, record.base);
        made = openat(record.directory, unfinished, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (made >= 0) {
            unfinished_directory = record.directory;
            unfinished_exists = 1;
            record.named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The unfinished file, and the record of it that goes with it.
bool make_file(unfinished_file &file, int directory, const char *directory_path, const char *base,
               mode_t mode, bool may_name)
{
    unfinished_record record;
    record.directory = directory;
    record.directory_path = directory_path;
    record.base = base;
    int made = -1;
    if (!open_unfinished(record, mode, may_name, made))
        return false;
    file.handle = made;
    file.record = new unfinished_record(record);
    return true;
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

// What stat says of `name` in `directory` (of the directory itself for an
// empty name), links not followed, and its attributes, in one call where
// the system has statx; of stat's answers, those that the program reads.
bool look_up(int directory, const char *name, struct stat &st, attributes &got)
{
    got = attributes{};
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
    int flags = AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    struct statx sx;
    if (statx(directory, name, flags, STATX_BASIC_STATS, &sx) != 0)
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
    if (name[0] == '\0')
        return fstat(directory, &st) == 0;
    return fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

// The name by which the system reaches the file held open as `file`
// itself, whatever its names now are; the map's name where it holds none.
const char *file_path(int file, const char *name, char (&path)[32])
{
    if (file < 0)
        return name;
    std::strcpy(path, "/proc/self/fd/");
    char digits[12];
    int n = 0;
    for (unsigned v = static_cast<unsigned>(file); n == 0 || v > 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    std::size_t at = std::strlen(path);
    while (n > 0)
        path[at++] = digits[--n];
    path[at] = '\0';
    return path;
}

// Whether the map has extended attributes a new file would not get: an
// access list, a user's own attributes. The security label is the
// system's, given to every new file.
bool has_own_attributes(const map_record &seen, const char *name)
{
#ifdef __linux__
    char path[32];
    char names[1024];
    ssize_t length = listxattr(file_path(seen.file, name, path), names, sizeof names);
    if (length < 0)
        return errno == ERANGE;
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
        if (std::strcmp(names + at, "security.selinux") != 0)
            return true;
    return false;
#else
    static_cast<void>(name);
    return false;
#endif
}

// Whether a name made in the map's directory could not be taken away
// again: a directory that is append-only.
bool directory_keeps_names(map_record &seen)
{
    if (seen.keeps_names < 0) {
        struct stat st;
        attributes got;
        seen.keeps_names = look_up(seen.directory, "", st, got) && got.append_only ? 1 : 0;
    }
    return seen.keeps_names == 1;
}

// Splits `name` of `length` bytes at its last slash: the directory, with
// the slash, into `path`, and the rest into `base`. False where the rest
// is empty or longer than a name may be.
bool split_name(const char *name, std::size_t length, char (&path)[PATH_MAX],
                char (&base)[NAME_MAX + 1])
{
    std::size_t dir = length;
    while (dir > 0 && name[dir - 1] != '/')
        --dir;
    std::size_t rest = length - dir;
    if (rest == 0 || rest > NAME_MAX || dir >= PATH_MAX) {
        errno = rest == 0 ? ENOTDIR : ENAMETOOLONG;
        return false;
    }
    std::memcpy(path, name, dir);
    path[dir] = '\0';
    std::memcpy(base, name + dir, rest);
    base[rest] = '\0';
    return true;
}

// A link the system would not follow for this user: one in a directory
// that anyone may write and only owners may remove from (/tmp), made by
// neither this user nor the directory's owner.
bool protected_link(int directory, const struct stat &link)
{
    struct stat dir;
    if (fstat(directory, &dir) != 0)
        return true;
    bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return shared && link.st_uid != effective_user() && link.st_uid != dir.st_uid;
}

// Follows the links at the end of the map's name from one held directory
// to the next, so that the entry found stays the one looked at: `seen`
// ends with the directory and the name where the map is or will be. Each
// directory's own path is followed by the system.
bool walk_links(map_record &seen, const char *name)
{
    if (!split_name(name, std::strlen(name), seen.path, seen.base))
        return false;
    seen.directory = open_directory_at(AT_FDCWD, seen.path);
    for (int hops = 0; seen.directory >= 0; ++hops) {
        if (!look_up(seen.directory, seen.base, seen.st, seen.own))
            return errno == ENOENT;
        if (!S_ISLNK(seen.st.st_mode)) {
            seen.exists = true;
            return true;
        }
        seen.is_link = true;
        if (hops == 40 || protected_link(seen.directory, seen.st)) {
            errno = hops == 40 ? ELOOP : EACCES;
            return false;
        }
        char target[PATH_MAX];
        ssize_t n = readlinkat(seen.directory, seen.base, target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof target)
            return false;
        char part[PATH_MAX];
        if (!split_name(target, static_cast<std::size_t>(n), part, seen.base))
            return false;
        int next = open_directory_at(target[0] == '/' ? AT_FDCWD : seen.directory, part);
        close(seen.directory);
        seen.directory = next;
        std::size_t kept_length = target[0] == '/' ? 0 : std::strlen(seen.path);
        if (kept_length + std::strlen(part) >= PATH_MAX)
            return false;
        std::strcpy(seen.path + kept_length, part);
    }
    return false;
}

// The system follows a linked name itself, with the protections it gives
// links in shared directories, and holds what it found: a file the walk
// did not reach by an entry (a descriptor's name in /proc whose file was
// deleted) is the map, with no entry of its own. A file that is no link
// is known by its entry, and by what stat said of it.
bool hold_map_file(map_record &seen, const char *name)
{
#ifdef O_PATH
    if (!seen.is_link)
        return true;
    seen.file = open(name, O_PATH | O_CLOEXEC);
    if (seen.file < 0)
        return errno == ENOENT && !seen.exists;
    struct stat st;
    attributes own;
    if (!look_up(seen.file, "", st, own))
        return false;
    if (!seen.exists || !same_file(st, seen.st)) {
        seen.placed = false;
        seen.exists = true;
        seen.st = st;
        seen.own = own;
    }
    return true;
#else
    static_cast<void>(name);
    return true;
#endif
}

// Forgets the last look, closing what it held.
void forget_map(map_record &seen)
{
    if (seen.directory >= 0)
        close(seen.directory);
    if (seen.file >= 0)
        close(seen.file);
    seen = map_record{};
}

// The system's directory for temporary files, opened.
bool open_temporary_directory(temporary_place &temporary)
{
    char(&temporary_path)[PATH_MAX] = temporary.path;
    int &temporary_directory = temporary.directory;
    if (temporary_directory >= 0)
        return true;
    const char *chosen = std::getenv("TMPDIR");
    if (chosen == nullptr || chosen[0] != '/')
        chosen = "/tmp";
    std::size_t length = std::strlen(chosen);
    if (length + 2 >= PATH_MAX)
        return false;
    std::memcpy(temporary_path, chosen, length);
    if (temporary_path[length - 1] != '/')
        temporary_path[length++] = '/';
    temporary_path[length] = '\0';
    temporary_directory = open_directory_at(AT_FDCWD, temporary_path);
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
    map_kind look_at_map(map_look &look, const os_file &input) override
    {
        forget(look);
        look.record = new map_record;
        map_record &seen = *look.record;
        const char *name = look.name;
        // A name that ends in a slash names a directory, or nothing.
        struct stat st;
        std::size_t length = std::strlen(name);
        if (length > 0 && name[length - 1] == '/')
            return stat(name, &st) == 0 && S_ISDIR(st.st_mode) ? map_kind::directory
                                                               : map_kind::unknown;
        if (!walk_links(seen, name) || !hold_map_file(seen, name))
            return map_kind::unknown;
        if (!seen.exists)
            return map_kind::missing;
        st = seen.st;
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
        if (seen.own.immutable || seen.own.append_only)
            return map_kind::read_only;
        char path[32];
        if (faccessat(AT_FDCWD, file_path(seen.file, name, path), W_OK, AT_EACCESS) != 0)
            return errno == EACCES || errno == EROFS || errno == EPERM ? map_kind::read_only
                                                                       : map_kind::unknown;
        if (!S_ISREG(st.st_mode))
            return map_kind::stream;
        return only_itself(seen, name) ? map_kind::only_itself : map_kind::plain;
    }

    void forget(map_look &look) override
    {
        if (look.record == nullptr)
            return;
        forget_map(*look.record);
        delete look.record;
        look.record = nullptr;
    }

    bool make_beside(const map_look &look, unfinished_file &file) override
    {
        map_record &seen = *look.record;
        if (seen.directory < 0 || !seen.placed)
            return false;
        bool may_name = !directory_keeps_names(seen);
        if (!seen.exists) {
            // What creating the map in place would have given it: the
            // umask, or the directory's default access list.
            return make_file(file, seen.directory, seen.path, seen.base, 0666, may_name);
        }
        if (!make_file(file, seen.directory, seen.path, seen.base, seen.st.st_mode & 0777,
                       may_name))
            return false;
        if (!take_permissions(fd(file.handle), seen.st)) {
            remove_unfinished(file);
            return false;
        }
        file.record->replaces = true;
        return true;
    }

    bool make_staging(const map_look &look, unfinished_file &file) override
    {
        map_record &seen = *look.record;
        if (seen.directory >= 0 && make_file(file, seen.directory, seen.path, seen.base, 0600,
                                             !directory_keeps_names(seen)))
            return true;
        return open_temporary_directory(temporary) &&
               make_file(file, temporary.directory, temporary.path, seen.base, 0600, true);
    }

    // Opens the file that was looked at, without cutting it, and only that
    // file: a map that the look found missing is made, and never one that
    // another program made meanwhile.
    open_result open_in_place(const map_look &look, const os_file &input, os_handle &file) override
    {
        map_record &seen = *look.record;
        int opened = reopen_map(seen, look.name);
        if (opened < 0)
            return open_result::failed;
        struct stat st;
        if (fstat(opened, &st) != 0 || (seen.exists && !same_file(st, seen.st))) {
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

    std::ptrdiff_t read_map(const map_look &look, std::size_t offset, char *data,
                            std::size_t size) override
    {
        const map_record &seen = *look.record;
        int opened = open_map(seen, look.name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (opened < 0)
            return -1;
        std::ptrdiff_t got = -1;
        if (fstat(opened, &st) == 0 && same_file(st, seen.st))
            got = read_at(opened, offset, data, size);
        ::close(opened);
        return got;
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

    // Both kinds of lock: runs of this program take the whole file's,
    // others may take a record lock over it.
    bool lock(os_handle file) override
    {
        while (flock(fd(file), LOCK_EX) != 0)
            if (errno != EINTR)
                return false;
#ifdef F_OFD_SETLKW
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        while (fcntl(fd(file), F_OFD_SETLKW, &whole) != 0)
            if (errno != EINTR)
                // A file system without record locks has no program that takes one.
                return errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP;
#endif
        return true;
    }

    bool reserve(os_handle file, std::uint64_t size) override
    {
        struct stat st;
        if (fstat(fd(file), &st) != 0 || !unshare(fd(file), st, size))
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
            errno = failed;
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
                int why = put < 0 ? errno : ENOSPC;
                bool cut = ftruncate(fd(file), st.st_size) == 0;
                static_cast<void>(cut);
                errno = why;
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

    bool still_named(os_handle file, const map_look &look) override
    {
        const map_record &seen = *look.record;
        struct stat held, now;
        if (fstat(fd(file), &held) != 0 || stat(look.name, &now) != 0 || !same_file(held, now))
            return false;
        return !seen.placed ||
               (fstatat(seen.directory, seen.base, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                same_file(held, now));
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

    bool close(os_handle file) override
    {
        return ::close(fd(file)) == 0;
    }

    put_result put_in_place(unfinished_file &file, const map_look &look) override
    {
        map_record &seen = *look.record;
        unfinished_record &record = *file.record;
        if (!record.named && !record.replaces && give_map_name(seen, file))
            return put_result::ok;
        // Without a name of its own it cannot be renamed: the map's own
        // file must take it.
        if (!record.named && !name_unfinished(file))
            return put_result::refused;
        // The entry is replaced, whatever another run or program put there
        // meanwhile, and never followed: the last run to finish holds the
        // name, as when two runs end at once.
        if (renameat(record.directory, unfinished, seen.directory, seen.base) == 0) {
            unfinished_exists = 0;
            forget_unfinished(file);
            return put_result::ok;
        }
        if (errno == EBUSY || errno == EPERM || errno == EXDEV) {
            // Nameless again while it is copied, so that nothing is left
            // if the run is killed; keep names it anew.
            if (unlinkat(record.directory, unfinished, 0) == 0) {
                unfinished_exists = 0;
                record.named = false;
            }
            return put_result::refused;
        }
        remove_unfinished(file);
        return put_result::failed;
    }

    bool flush_directory(const map_look &look) override
    {
        const map_record &seen = *look.record;
        if (fsync(seen.directory) == 0)
            return true;
#ifdef __linux__
        if (errno != EBADF)
            return false;
        // A directory opened for names only cannot be flushed by itself:
        // its whole file system is.
        int map = openat(seen.directory, seen.base, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (map < 0)
            return false;
        bool flushed = syncfs(map) == 0;
        return ::close(map) == 0 && flushed;
#else
        return false;
#endif
    }

    void remove(unfinished_file &file) override
    {
        remove_unfinished(file);
    }

    const char *keep(unfinished_file &file) override
    {
        unfinished_record &record = *file.record;
        if (!record.named && !name_unfinished(file)) {
            // Beside the map is full or closed to this user: the system's
            // directory for temporary files may take it.
            bool named = open_temporary_directory(temporary);
            if (named) {
                record.directory = temporary.directory;
                record.directory_path = temporary.path;
                named = name_unfinished(file);
            }
            if (!named) {
                forget_unfinished(file);
                return nullptr;
            }
        }
        std::size_t dir = directory_length(record.directory_path);
        std::memcpy(kept, record.directory_path, dir);
        std::strcpy(kept + dir, unfinished);
        unfinished_exists = 0;
        forget_unfinished(file);
        return kept;
    }

    void hold_interrupts(bool hold) override
    {
        signals.hold(hold);
    }

  private:
    temporary_place temporary;
    char kept[PATH_MAX + NAME_MAX + 2] = {};
    signal_hold signals;

    // A file a new file cannot stand for: one whose other names would keep
    // the earlier map, whose owner, group, access list, attributes or flags
    // it would lose, a file bound over another, or one not known by the
    // name its links lead to (a descriptor's name in /proc whose file was
    // deleted).
    static bool only_itself(map_record &seen, const char *name)
    {
        const struct stat &st = seen.st;
        if (!seen.placed || seen.own.mount_root || seen.own.no_dump || st.st_nlink != 1)
            return true;
        uid_t user = effective_user();
        if (user != 0 && (st.st_uid != user || !member_of(st.st_gid)))
            return true;
        return has_own_attributes(seen, name) || directory_keeps_names(seen);
    }

    // The map's own file for writing: the one the look holds, through the
    // system's name for it; by its entry where the system has none.
    static int reopen_map(const map_record &seen, const char *name)
    {
        int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
        if (!seen.exists)
            return seen.directory < 0 ? -1
                                      : openat(seen.directory, seen.base,
                                               flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        return open_map(seen, name, flags);
    }

    // The map the look found, by its entry, never through a link made
    // there since; a map that no entry names, through the system's name
    // for the file held. The caller checks that it is the file looked at.
    static int open_map(const map_record &seen, const char *name, int flags)
    {
        if (seen.placed)
            return openat(seen.directory, seen.base, flags | O_NOFOLLOW);
        char path[32];
        return open(file_path(seen.file, name, path), flags);
    }

    // Blocks the map shares with another file (a copy made by reflink) are
    // written only by taking new ones: those are taken now, so that a full
    // disk fails before a byte of the map changes. A file system without
    // shared blocks has nothing to do.
    static bool unshare(int file, const struct stat &st, std::uint64_t size)
    {
#if defined(__linux__) && defined(FALLOC_FL_UNSHARE_RANGE)
        off_t shared = std::min(st.st_size, static_cast<off_t>(size));
        return shared == 0 || fallocate(file, FALLOC_FL_UNSHARE_RANGE, 0, shared) == 0 ||
               errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS;
#else
        static_cast<void>(file);
        static_cast<void>(st);
        static_cast<void>(size);
        return true;
#endif
    }

    // A map that does not exist yet takes its name at once, where the file
    // system allows a nameless file to be named.
    static bool give_map_name(const map_record &seen, unfinished_file &file)
    {
        if (!link_nameless(fd(file.handle), seen.directory, seen.base))
            return false;
        forget_unfinished(file);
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
        if (n == 0)
            errno = ENOSPC; // a write that takes nothing finds no room
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

os_cause last_failure()
{
    switch (errno) {
    case ENOSPC:
        return os_cause::disk_full;
#ifdef EDQUOT
    case EDQUOT:
        return os_cause::quota;
#endif
    case EIO:
        return os_cause::io_error;
    case EFBIG:
        return os_cause::too_large;
    case EMFILE:
    case ENFILE:
        return os_cause::no_handles;
    case EACCES:
    case EPERM:
    case EROFS:
        return os_cause::not_allowed;
    case ENAMETOOLONG:
        return os_cause::name_too_long;
    default:
        return os_cause::unknown;
    }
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
    // A failed look leaves `st` as it was: its mode says nothing then.
    struct stat st;
    int why = fstat(in, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (why != 0) {
        close(in);
        errno = why;
        return false;
    }
    file.handle = in;
    file.identity[0] = static_cast<std::uint64_t>(st.st_dev);
    file.identity[1] = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

// From the identity the open took, so that the configuration is looked at
// once.
bool console_writes(const os_file &file)
{
    struct stat out;
    return fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && same_file(out, file);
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
