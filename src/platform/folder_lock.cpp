/*
 * Locks a folder with flock on a descriptor of the directory, shared for reads and exclusive for
 * writes. It tries without blocking every 10 ms, so it can stop on a timeout or an end signal, and
 * it prints a waiting notice once. FolderName turns the caller's directory into the name used for
 * open and for messages. The lock lasts while fd_ is open, until Release or the next Take.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <thread>
#include <utility>

#include "platform/end_signals.h"

namespace kelvo {

namespace {

// "dir" for "dir/", "." for "": how the folder is named in notices and errors.
std::string FolderName(const std::string& directory) {
  if (directory.empty()) return ".";
  // The size check keeps "/" as "/" rather than turning it into an empty name.
  if (directory.size() > 1 && directory.back() == '/') {
    return directory.substr(0, directory.size() - 1);
  }
  return directory;
}

}  // namespace

bool FolderLock::Take(const std::string& directory, FolderUse use, const FolderWait& wait,
                      std::string* error) {
  using Clock = std::chrono::steady_clock;
  Release();
  const std::string name = FolderName(directory);
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
  // An unopenable folder returns true with no lock, so held() stays false.
  if (!fd.valid()) return true;
  const int how = use == FolderUse::kWrite ? LOCK_EX : LOCK_SH;
  const char* holder = use == FolderUse::kWrite ? "reading or saving" : "saving";
  const Clock::time_point start = Clock::now();
  bool told = false;
  while (::flock(fd.get(), how | LOCK_NB) != 0) {
    // EINTR is tried again like a busy lock.
    if (errno != EWOULDBLOCK && errno != EINTR) return true;  // no locks here: go on unlocked
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The timeout is checked before the signal, and with 0 ms the first failed try gives up; the
    // message rounds down, so 60000 ms reads "60 s".
    if (waited >= wait.milliseconds) {
      if (error != nullptr) {
        *error = name + ": another program is still " + holder +
                 " the model in this folder after " + std::to_string(waited / 1000) +
                 " s; gave up waiting";
      }
      return false;
    }
    if (const int signal = wait.endSignal ? wait.endSignal() : 0; signal != 0) {
      if (error != nullptr) {
        *error = name + ": stopped by " + EndSignalName(signal) + " while another program was " +
                 holder + " the model in this folder";
      }
      return false;
    }
    if (!told && wait.notices != nullptr) {
      *wait.notices << "kelvo: " << name << ": another program is " << holder
                    << " the model in this folder; waiting for it to finish\n";
      wait.notices->flush();
      told = true;
    }
    // The sleep sets how late a timeout or an end signal is seen: at most about 10 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fd_ = std::move(fd);
  return true;
}

void FolderLock::Release() {
  fd_.Reset();  // closing the descriptor releases the lock
}

}  // namespace kelvo
