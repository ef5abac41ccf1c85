// The Linux watcher: one inotify watch per folder, kept in step with the tree
// as folders appear, move and disappear.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vault/os_error.h"
#include "watcher/file_system_watcher.h"

namespace zarel {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFolderMask =
    IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;
// The root also tells when it goes away itself.
constexpr std::uint32_t kRootMask = kFolderMask | IN_DELETE_SELF | IN_MOVE_SELF;
// How often a root that went away is looked for again.
constexpr int kRootPollMs = 500;

std::string watchErrorText(int error) {
  if (error == ENOSPC) {
    return "the system's limit of watched folders is reached (fs.inotify.max_user_watches)";
  }
  return osErrorText(error);
}

// True when `path` is `folder` or lies below it.
bool isWithin(const fs::path& path, const fs::path& folder) {
  auto [folderEnd, pathEnd] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folderEnd == folder.end();
}

class InotifyWatcher final : public FileSystemWatcher {
 public:
  explicit InotifyWatcher(FileChangeHandler onChange) : onChange_(std::move(onChange)) {
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) throw FileWatchError(osErrorText(errno));
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
      const int error = errno;
      close(inotifyFd_);
      throw FileWatchError(osErrorText(error));
    }
  }

  ~InotifyWatcher() override {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      // The thread polls this descriptor; a failed write cannot happen for a
      // counter far below its maximum.
      [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
      thread_.join();
    }
    close(wakeFd_);
    close(inotifyFd_);
  }

  void watchRecursively(const fs::path& root) override {
    root_ = root;
    if (int error = addWatch({}); error != 0) throw FileWatchError(watchErrorText(error));
    if (int error = watchBelow({}, false); error != 0) throw FileWatchError(watchErrorText(error));
    thread_ = std::thread([this] { run(); });
  }

 private:
  fs::path absolute(const fs::path& relative) const {
    return relative.empty() ? root_ : root_ / relative;
  }

  // 0 or the error. The root may be a link the user chose; links below it
  // are never followed.
  int addWatch(const fs::path& relative) {
    const std::uint32_t mask = relative.empty() ? kRootMask : kFolderMask | IN_DONT_FOLLOW;
    const int wd = inotify_add_watch(inotifyFd_, absolute(relative).c_str(), mask);
    if (wd < 0) return errno;
    folders_[wd] = relative;
    return 0;
  }

  // Watches every folder below `relative`, depth first. With `reportFound`
  // the entries met are reported as created: they appeared before their
  // folder's watch existed. Entries that vanish meanwhile are skipped;
  // anything else stops the walk with its error.
  int watchBelow(const fs::path& relative, bool reportFound) {
    std::vector<fs::path> pending{relative};
    while (!pending.empty()) {
      const fs::path folder = std::move(pending.back());
      pending.pop_back();
      std::error_code ec;
      fs::directory_iterator entries(absolute(folder), ec);
      for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        const fs::path child = folder / entries->path().filename();
        if (reportFound) report(FileChangeKind::Created, child);
        std::error_code statusError;
        if (entries->symlink_status(statusError).type() != fs::file_type::directory) continue;
        if (int error = addWatch(child); error != 0) {
          if (error == ENOENT || error == ENOTDIR) continue;
          return error;
        }
        pending.push_back(child);
      }
      if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        return ec.value();
      }
    }
    return 0;
  }

  void watchTree(const fs::path& relative) {
    if (addWatch(relative) != 0) return;
    watchBelow(relative, true);
  }

  void unwatchTree(const fs::path& relative) {
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (isWithin(it->second, relative)) {
        inotify_rm_watch(inotifyFd_, it->first);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void unwatchAll() {
    for (const auto& [wd, folder] : folders_) inotify_rm_watch(inotifyFd_, wd);
    folders_.clear();
  }

  // After an overflow the map may name folders that moved unseen: start over.
  void rewatchAll() {
    unwatchAll();
    rootLost_ = addWatch({}) != 0;
    if (!rootLost_) watchBelow({}, false);
  }

  // The root folder was deleted or moved away: nothing at its path is
  // watched any more. The path is looked at again until a folder is there.
  void loseRoot() {
    unwatchAll();
    rootLost_ = true;
    report(FileChangeKind::Overflow, {});
    findRoot();
  }

  // Once a folder is at the root's path again, everything in it is new.
  void findRoot() {
    unwatchAll();
    rootLost_ = addWatch({}) != 0;
    if (rootLost_) return;
    report(FileChangeKind::Overflow, {});
    watchBelow({}, true);
  }

  void report(FileChangeKind kind, const fs::path& path) { onChange_(FileChange{kind, path}); }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      rewatchAll();
      report(FileChangeKind::Overflow, {});
      return;
    }
    const auto found = folders_.find(event.wd);
    if (found == folders_.end()) return;
    const bool isRoot = found->second.empty();
    // A root moved away keeps its watch, but its events no longer describe the vault's path.
    if (isRoot && (event.mask & (IN_IGNORED | IN_MOVE_SELF))) {
      loseRoot();
      return;
    }
    if (event.mask & IN_IGNORED) {
      folders_.erase(found);
      return;
    }
    if (event.len == 0) return;
    const fs::path path = found->second / event.name;
    const bool isFolder = event.mask & IN_ISDIR;
    if (event.mask & IN_CREATE) {
      report(FileChangeKind::Created, path);
      if (isFolder) watchTree(path);
    } else if (event.mask & IN_MODIFY) {
      report(FileChangeKind::Modified, path);
    } else if (event.mask & IN_DELETE) {
      report(FileChangeKind::Removed, path);
    } else if (event.mask & IN_MOVED_FROM) {
      report(FileChangeKind::MovedOut, path);
      if (isFolder) unwatchTree(path);
    } else if (event.mask & IN_MOVED_TO) {
      report(FileChangeKind::MovedIn, path);
      if (isFolder) watchTree(path);
    }
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd descriptors[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
      const int ready = poll(descriptors, 2, rootLost_ ? kRootPollMs : -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (descriptors[1].revents != 0) return;
      if (ready == 0) {
        findRoot();
        continue;
      }
      const ssize_t length = read(inotifyFd_, buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        handle(*event);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  FileChangeHandler onChange_;
  int inotifyFd_ = -1;
  int wakeFd_ = -1;
  fs::path root_;
  // Watch descriptor → watched folder relative to the root. Touched by the
  // caller of watchRecursively until the thread starts, then by the thread only.
  std::unordered_map<int, fs::path> folders_;
  // Nothing is at the root's path that could be watched; touched by the thread only.
  bool rootLost_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<FileSystemWatcher> createFileSystemWatcher(FileChangeHandler onChange) {
  return std::make_unique<InotifyWatcher>(std::move(onChange));
}

}  // namespace zarel
