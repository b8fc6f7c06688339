#include "sim/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileIdentity(const std::string& path, dev_t* device, ino_t* inode) {
  struct stat st;
  if ((path == "-" ? fstat(0, &st) : stat(path.c_str(), &st)) != 0) return false;
  *device = st.st_dev;
  *inode = st.st_ino;
  return true;
}

bool MakeDirectories(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = "'" + path + "' is not a directory";
    return false;
  }
  const std::string parent = DirectoryOf(path);
  if (parent != path && parent != "." && parent != "/" && !MakeDirectories(parent, error)) {
    return false;
  }
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = "cannot create directory '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OpenOutput(const std::string& path, OutputFile* out, std::string* error) {
  *out = OutputFile{};
  out->Path = path;
  if (path == "-") {
    out->File = stdout;
    out->Standard = true;
    return true;
  }
  out->Final = path;
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char target[PATH_MAX];
    if (realpath(path.c_str(), target) != nullptr) out->Final = target;
  }
  struct stat st;
  const bool exists = stat(out->Final.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO is the destination itself: renaming over it would replace it.
    const int fd = open(out->Final.c_str(), O_WRONLY | O_NOCTTY);
    out->File = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (out->File == nullptr) {
      if (fd >= 0) close(fd);
      *error = "cannot write '" + path + "': " + std::strerror(errno);
      return false;
    }
    return true;
  }
  out->Temp = DirectoryOf(out->Final) + "/." + BaseNameOf(out->Final) + ".XXXXXX";
  const int fd = mkstemp(&out->Temp[0]);
  if (fd < 0) {
    *error = "cannot create a file in '" + DirectoryOf(out->Final) + "': " + std::strerror(errno);
    out->Temp.clear();
    return false;
  }
  // mkstemp makes the file private: give it the old file's bits, or a new file's usual ones.
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  out->File = fdopen(fd, "wb");
  if (out->File == nullptr) {
    close(fd);
    AbandonOutput(out);
    *error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool FinishOutput(OutputFile* out, std::string* error) {
  std::string cause;
  if (std::fflush(out->File) != 0) cause = std::strerror(errno);
  if (cause.empty() && !out->Temp.empty() && fsync(fileno(out->File)) != 0) {
    cause = std::strerror(errno);
  }
  if (!out->Standard) {
    if (std::fclose(out->File) != 0 && cause.empty()) cause = std::strerror(errno);
    out->File = nullptr;
  }
  if (cause.empty() && !out->Temp.empty() &&
      std::rename(out->Temp.c_str(), out->Final.c_str()) != 0) {
    cause = std::strerror(errno);
  }
  if (cause.empty()) {
    out->Temp.clear();
    return true;
  }
  AbandonOutput(out);
  *error = "cannot write '" + out->Path + "': " + cause;
  return false;
}

void AbandonOutput(OutputFile* out) {
  if (out->File != nullptr && !out->Standard) std::fclose(out->File);
  out->File = nullptr;
  if (!out->Temp.empty()) unlink(out->Temp.c_str());
  out->Temp.clear();
}
