// Makes chosen file-system calls fail, for tests of the paths that handle
// a full disk, a read-only folder or a failing link. Loaded with LD_PRELOAD
// into the game, a tool or a test program.
//
// Rules come from CRUMBLE_FAULTS at load, or later from
// crumble_set_faults(text) (a test finds it with dlsym), separated by ';':
//
//   CALL:PATH_PART:ERRNO[:SKIP[:LIMIT]]
//
// CALL is one of create (an open that creates or truncates), open (any
// open), read, write, fsync, rename, link, mkdir; a rule applies to calls
// whose path (for read, write and fsync, the path the descriptor was opened
// with) contains PATH_PART. The first SKIP matching calls pass. For write,
// LIMIT is the number of bytes the matching files may grow by before writes
// fail (a disk that fills up: the write that crosses it writes what fits);
// for the other calls it is how many matching calls fail before they work
// again (a passing fault: the first three opens, say); without it every
// matching call fails. ERRNO is a name: ENOSPC, EROFS, EACCES, EIO, EDQUOT,
// EPERM, EXDEV.
//
// Each failure is counted; crumble_fault_count() returns the count.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {

enum { kMaxRules = 16, kMaxFds = 1024 };

struct rule {
  char call[16];
  char path[256];
  int error;
  long skip;
  long limit; /* write: bytes allowed, -1: none */
};

static struct rule rules[kMaxRules];
static int nrules;
static char* fdPath[kMaxFds];
static long failures;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static int errnoNamed(const char* name) {
  static const struct {
    const char* name;
    int value;
  } names[] = {{"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EACCES", EACCES}, {"EIO", EIO},
               {"EDQUOT", EDQUOT}, {"EPERM", EPERM}, {"EXDEV", EXDEV}};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    if (strcmp(names[i].name, name) == 0) return names[i].value;
  return EIO;
}

void crumble_set_faults(const char* text) {
  pthread_mutex_lock(&lock);
  nrules = 0;
  failures = 0;
  char copy[2048];
  snprintf(copy, sizeof copy, "%s", text ? text : "");
  char* save = NULL;
  for (char* part = strtok_r(copy, ";", &save); part && nrules < kMaxRules;
       part = strtok_r(NULL, ";", &save)) {
    struct rule r = {{0}, {0}, EIO, 0, -1};
    char err[32] = {0};
    char* f[5] = {0};
    int n = 0;
    char* s2 = NULL;
    for (char* x = strtok_r(part, ":", &s2); x && n < 5; x = strtok_r(NULL, ":", &s2)) f[n++] = x;
    if (n < 3) continue;
    snprintf(r.call, sizeof r.call, "%s", f[0]);
    snprintf(r.path, sizeof r.path, "%s", f[1]);
    snprintf(err, sizeof err, "%s", f[2]);
    r.error = errnoNamed(err);
    if (n > 3) r.skip = atol(f[3]);
    if (n > 4) r.limit = atol(f[4]);
    rules[nrules++] = r;
  }
  pthread_mutex_unlock(&lock);
}

long crumble_fault_count(void) {
  pthread_mutex_lock(&lock);
  const long n = failures;
  pthread_mutex_unlock(&lock);
  return n;
}

__attribute__((constructor)) static void load(void) {
  crumble_set_faults(getenv("CRUMBLE_FAULTS"));
}

/* How much of `want` bytes a call may do: -1 fail it, else the bytes allowed. */
static long decide(const char* call, const char* path, long want) {
  if (!path) return want;
  long allowed = want;
  pthread_mutex_lock(&lock);
  for (int i = 0; i < nrules; ++i) {
    struct rule* r = &rules[i];
    if (strcmp(r->call, call) != 0 || !strstr(path, r->path)) continue;
    if (r->skip > 0) {
      --r->skip;
      continue;
    }
    if (r->limit >= 0 && strcmp(call, "write") != 0) {
      // A passing fault: LIMIT calls fail, then the calls work again.
      if (r->limit == 0) continue;
      --r->limit;
      errno = r->error;
      allowed = -1;
    } else if (r->limit >= 0) {
      if (r->limit >= want) {
        r->limit -= want;
        continue;
      }
      allowed = r->limit;
      r->limit = 0;
      if (allowed == 0) {
        errno = r->error;
        allowed = -1;
      }
    } else {
      errno = r->error;
      allowed = -1;
    }
    if (allowed < want) ++failures;
    break;
  }
  pthread_mutex_unlock(&lock);
  return allowed;
}

static void remember(int fd, const char* path) {
  if (fd < 0 || fd >= kMaxFds) return;
  pthread_mutex_lock(&lock);
  free(fdPath[fd]);
  fdPath[fd] = path ? strdup(path) : NULL;
  pthread_mutex_unlock(&lock);
}

static const char* pathOf(int fd, char* out, size_t size) {
  if (fd < 0 || fd >= kMaxFds) return NULL;
  pthread_mutex_lock(&lock);
  const char* p = fdPath[fd];
  if (p) snprintf(out, size, "%s", p);
  pthread_mutex_unlock(&lock);
  return p ? out : NULL;
}

}  // extern "C"

namespace {
template <class F>
F realNamed(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

bool refuseOpen(const char* path, int flags) {
  return decide("open", path, 1) < 0 ||
         ((flags & (O_CREAT | O_TRUNC)) != 0 && decide("create", path, 1) < 0);
}

int opened(int fd, const char* path) {
  if (fd >= 0) remember(fd, path);
  return fd;
}

mode_t modeOf(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}
}  // namespace

#define REAL(name, ...) static const auto real_##name = realNamed<__VA_ARGS__>(#name)

extern "C" {

int open(const char* path, int flags, ...) {
  REAL(open, OpenFn);
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = modeOf(flags, ap);
  va_end(ap);
  if (refuseOpen(path, flags)) return -1;
  return opened(real_open(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  REAL(open64, OpenFn);
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = modeOf(flags, ap);
  va_end(ap);
  if (refuseOpen(path, flags)) return -1;
  return opened(real_open64(path, flags, mode), path);
}

int openat(int dirfd, const char* path, int flags, ...) {
  REAL(openat, OpenAtFn);
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = modeOf(flags, ap);
  va_end(ap);
  if (refuseOpen(path, flags)) return -1;
  return opened(real_openat(dirfd, path, flags, mode), path);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  REAL(openat64, OpenAtFn);
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = modeOf(flags, ap);
  va_end(ap);
  if (refuseOpen(path, flags)) return -1;
  return opened(real_openat64(dirfd, path, flags, mode), path);
}

int close(int fd) {
  REAL(close, int (*)(int));
  remember(fd, NULL);
  return real_close(fd);
}

ssize_t read(int fd, void* buf, size_t count) {
  REAL(read, ssize_t(*)(int, void*, size_t));
  char path[PATH_MAX];
  if (decide("read", pathOf(fd, path, sizeof path), 1) < 0) return -1;
  return real_read(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count) {
  REAL(write, ssize_t(*)(int, const void*, size_t));
  char path[PATH_MAX];
  const long allowed = decide("write", pathOf(fd, path, sizeof path), (long)count);
  if (allowed < 0) return -1;
  return real_write(fd, buf, (size_t)allowed);
}

int fsync(int fd) {
  REAL(fsync, int (*)(int));
  char path[PATH_MAX];
  if (decide("fsync", pathOf(fd, path, sizeof path), 1) < 0) return -1;
  return real_fsync(fd);
}

int fdatasync(int fd) {
  REAL(fdatasync, int (*)(int));
  char path[PATH_MAX];
  if (decide("fsync", pathOf(fd, path, sizeof path), 1) < 0) return -1;
  return real_fdatasync(fd);
}

int rename(const char* from, const char* to) {
  REAL(rename, int (*)(const char*, const char*));
  if (decide("rename", to, 1) < 0 || decide("rename", from, 1) < 0) return -1;
  return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  REAL(renameat, int (*)(int, const char*, int, const char*));
  if (decide("rename", to, 1) < 0 || decide("rename", from, 1) < 0) return -1;
  return real_renameat(fromDir, from, toDir, to);
}

int link(const char* from, const char* to) {
  REAL(link, int (*)(const char*, const char*));
  if (decide("link", to, 1) < 0) return -1;
  return real_link(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  REAL(linkat, int (*)(int, const char*, int, const char*, int));
  if (decide("link", to, 1) < 0) return -1;
  return real_linkat(fromDir, from, toDir, to, flags);
}

int mkdir(const char* path, mode_t mode) {
  REAL(mkdir, int (*)(const char*, mode_t));
  if (decide("mkdir", path, 1) < 0) return -1;
  return real_mkdir(path, mode);
}

}  // extern "C"
