/*
 * Two builds of one class: with Emscripten it forwards to JavaScript on the page, elsewhere it
 * spawns a POSIX process whose output arrives through a pipe. start() creates the object and
 * records the id or pid, and the pipe's read end where there is one. The owner then calls poll()
 * repeatedly, which gathers output into output_ and finally sets ended_ and exitCode_. The
 * destructor relies on ended_ to tell whether there is still something to stop.
 */
#include "engine/platform/child_process.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;
#endif

namespace eng {

#ifdef __EMSCRIPTEN__

// In the page a program is a script run in a worker of its own, which the
// page's `Module.childProcess` starts (start(program, args) gives an id, or
// a negative number with the reason in `why`), reads (take(id) gives what it
// printed since the last look, and whether it has ended) and stops. A page
// without it cannot start programs.

std::unique_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args,
                                                  std::string& why, bool) {
  // Each argument is read on its own, so no quoting can change them.
  std::vector<const char*> words;
  for (const std::string& a : args) words.push_back(a.c_str());
  // The array of pointers is read from the 32-bit view of memory, so its byte address is divided
  // by four first: address 4096 becomes index 1024, and argument i sits at 1024 + i.
  const int id = EM_ASM_INT(
      {
        const pages = Module.childProcess;
        if (!pages) return -1;
        const args = [];
        for (let i = 0; i < $2; ++i) args.push(UTF8ToString(HEAPU32[($1 >> 2) + i]));
        return pages.start(UTF8ToString($0), args);
      },
      program.c_str(), words.data(), static_cast<int>(words.size()));
  if (id < 0) {
    // The script above returns -1 itself when the page has no childProcess; other negative ids
    // come from the page's own start.
    why = id == -1 ? "this page cannot start programs" : "the page could not start a worker";
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->pid_ = id;
  return child;
}

std::filesystem::path ChildProcess::self() {
  const int canStart =
      EM_ASM_INT({ return Module.childProcess && Module.childProcess.self ? 1 : 0; });
  if (!canStart) return {};
  char name[256] = {};
  EM_ASM({ stringToUTF8(Module.childProcess.self, $0, $1); }, name, static_cast<int>(sizeof name));
  return name;
}

int ChildProcess::usableCores() {
  return std::max(1, EM_ASM_INT({ return navigator.hardwareConcurrency || 1; }));
}

ChildProcess::~ChildProcess() {
  if (!ended_)
    EM_ASM(
        {
          if (Module.childProcess) Module.childProcess.stop($0);
        },
        pid_);
}

bool ChildProcess::poll() {
  if (ended_) return true;
  // The length first, then the text into a buffer of that size.
  const int length = EM_ASM_INT({ return lengthBytesUTF8(Module.childProcess.peek($0)); }, pid_);
  if (length > 0) {
    // One byte more than the text, because stringToUTF8 also writes a terminating zero. A text of
    // 5 bytes gets a buffer of 6 and is cut back to 5, so no zero ends up inside output_.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    EM_ASM({ stringToUTF8(Module.childProcess.take($0), $1, $2); }, pid_, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    output_ += text;
  }
  const int status = EM_ASM_INT({ return Module.childProcess.status($0); }, pid_);
  if (status == -1000) return false;  // still running
  ended_ = true;
  exitCode_ = status;
  return true;
}

#else

std::unique_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args,
                                                  std::string& why, bool withErrors) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = std::string("no pipe: ") + std::strerror(errno);
    return nullptr;
  }
  // These actions run in the child before the program starts. Both pipe ends are close-on-exec,
  // but a descriptor made by dup2 is not, so the program keeps only the copies placed on its
  // standard streams.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (withErrors)
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into the strings of words, so words must not change or go away before
  // posix_spawn returns.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // The argument list has no count; the null pointer marks its end.
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed on success and failure alike. Left open, it would keep the
  // pipe alive and poll() would never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // posix_spawn returns its error number, so the text is made from err and not from errno.
  if (err != 0) {
    ::close(fds[0]);
    why = "cannot start " + program.string() + ": " + std::strerror(err);
    return nullptr;
  }
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  // The read end has just been made non-blocking, which lets poll() return when the pipe is empty.
  // The child's write end stays blocking.
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->pid_ = pid;
  child->pipe_ = fds[0];
  return child;
}

std::filesystem::path ChildProcess::self() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

int ChildProcess::usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A process bound to 2 of 8 cores gets 2 here. When the affinity cannot be read, the answer is
  // 1.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

ChildProcess::~ChildProcess() {
  if (pipe_ >= 0) ::close(pipe_);
  // Once ended_ is set the pid has been given up and the system may use it for another process, so
  // it must not be signalled. Otherwise the wait after SIGKILL collects the child, which would
  // stay a zombie without it.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::poll() {
  if (ended_) return true;
  char buffer[4096];
  // pipe_ is -1 when an earlier poll() already met the end of the output; the loop is then skipped
  // and only the exit is asked for.
  bool open = pipe_ >= 0;
  while (open) {
    const ssize_t n = ::read(pipe_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      ::close(pipe_);
      pipe_ = -1;
      open = false;
    } else if (errno == EINTR) {
      continue;
    } else {
      break;  // nothing more just now
    }
  }
  if (open) return false;  // its output ends only when it does
  int status = 0;
  // A program can close its output before it exits. WNOHANG then gives 0, and the next poll() asks
  // again instead of blocking the caller.
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0) return false;
  ended_ = true;
  // A program that returns 3 gives 3. One ended by a signal, or one whose status waitpid could not
  // deliver, gives -1.
  exitCode_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

#endif

}  // namespace eng
