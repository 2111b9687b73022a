#include "storage/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr int kMaxLinkHops = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string DirName(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file that a save must replace, so the links themselves stay.
// Returns false for a loop or an unreadable link.
bool ResolveLinks(std::string& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
    for (;;) {
      const ssize_t n = readlink(path.c_str(), target.data(), target.size());
      if (n <= 0) return false;
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link grew since lstat
    }
    path = target.front() == '/' ? target : DirName(path) + "/" + target;
  }
  return false;
}

// Opens a new file named after `base` in `dir` that no one else has opened; mode 0666 lets the
// umask decide the bits of a file that did not exist before.
int CreateTemp(const std::string& dir, const std::string& base, std::string& tempName) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::uint64_t counter = 0;
  std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // splitmix64: spreads clock, process and counter over the six name characters.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull + (++counter << 1));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    tempName = dir + "/" + base + ".";
    for (int i = 0; i < 6; ++i, z /= 62) tempName += kChars[z % 62];
    const int fd = open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

IniWriteError::IniWriteError(const std::string& fileName)
    : std::runtime_error("Unable to write to " + fileName) {}

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

IniFile::IniFile(HeldText, std::string_view text) : loaded_(true) { Parse(text); }

IniFile IniFile::FromText(std::string_view text) { return IniFile(HeldText{}, text); }

IniFile::~IniFile() = default;

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) {
  Load();
  const Section* s = FindSection(Trim(section));
  if (s == nullptr) return std::string(defaultValue);
  const auto it = s->keys.find(Lowered(Trim(key)));
  if (it == s->keys.end()) return std::string(defaultValue);
  const std::string_view text = lines_[it->second].text;
  std::string_view value = Trim(text.substr(text.find('=') + 1));
  // Windows gives back a value in one pair of quotes without them, blanks inside kept.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  value = Trim(value);
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos)
    throw std::invalid_argument("INI section name cannot hold a line break or ']'");
  if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
      key.front() == ';' || key.front() == '[')
    throw std::invalid_argument("INI key name must be non-empty without '=' or a line break");
  if (HasLineBreak(value)) throw std::invalid_argument("INI value cannot hold a line break");

  Load();
  Section* s = FindSection(section);
  if (s == nullptr) {
    std::string header;
    header.reserve(section.size() + 2);
    header.append("[").append(section).append("]");
    const std::uint32_t headerLine = AddLine(std::move(header), last_);
    s = &sections_[Lowered(section)];
    s->lastKeyLine = headerLine;
  }
  const auto it = s->keys.find(Lowered(key));
  if (it != s->keys.end()) {
    lines_[it->second].text.assign(key).append("=").append(value);
  } else {
    std::string text;
    text.reserve(key.size() + 1 + value.size());
    text.append(key).append("=").append(value);
    const std::uint32_t line = AddLine(std::move(text), s->lastKeyLine);
    s->keys.emplace(Lowered(key), line);
    s->lastKeyLine = line;
  }
  dirty_ = true;
}

void IniFile::UpdateFile() {
  if (!dirty_) return;
  std::string target = fileName_;
  if (fileName_.empty() || unreadable_ || !ResolveLinks(target)) throw IniWriteError(fileName_);

  struct stat old {};
  bool exists = false;
  if (stat(target.c_str(), &old) == 0) {
    exists = true;
    // A file without any write bit is read-only for everyone, root included, as the read-only
    // attribute is on Windows.
    if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
        faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      throw IniWriteError(fileName_);
  } else if (errno != ENOENT) {
    throw IniWriteError(fileName_);
  }
  const std::string base = BaseName(target);
  if (base.empty()) throw IniWriteError(fileName_);
  const std::string dir = DirName(target);

  const std::string content = Compose();
  std::string tempName;
  const int fd = CreateTemp(dir, base, tempName);
  if (fd < 0) throw IniWriteError(fileName_);
  bool ok = WriteAll(fd, content);
  if (ok && exists) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      // Keeping the owner works only for root; anyone else gets the file as their own.
      [[maybe_unused]] const int chowned = fchown(fd, old.st_uid, old.st_gid);
    }
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // The folder is opened before the rename, so a folder that cannot be flushed fails the save
  // while the old file is still in place.
  const int dirFd = ok ? open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dirFd < 0 || std::rename(tempName.c_str(), target.c_str()) != 0) {
    if (dirFd >= 0) close(dirFd);
    unlink(tempName.c_str());
    throw IniWriteError(fileName_);
  }
  // The rename lives in the folder: until the folder reaches the disk, a power cut can bring
  // back the old file. EINVAL means the file system has no such flush to make.
  const bool synced = fsync(dirFd) == 0 || errno == EINVAL;
  close(dirFd);
  if (!synced) throw IniWriteError(fileName_);
  dirty_ = false;
}

std::string IniFile::Text() {
  Load();
  return Compose();
}

void IniFile::Load() {
  if (loaded_) return;
  loaded_ = true;
  const int fd = open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file (or folder) reads as empty; anything else must not be overwritten blindly.
    unreadable_ = errno != ENOENT && errno != ENOTDIR;
    Parse({});
    return;
  }
  std::string content;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    content.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t size = 0;
    for (;;) {
      if (size == content.size()) content.resize(content.size() * 2);
      const ssize_t n = read(fd, content.data() + size, content.size() - size);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      size += static_cast<std::size_t>(n);
    }
    content.resize(size);
  }
  close(fd);
  unreadable_ = !ok;
  Parse(ok ? std::string_view(content) : std::string_view());
}

void IniFile::Parse(std::string_view content) {
  if (content.substr(0, kBom.size()) == kBom) {
    bom_ = true;
    content.remove_prefix(kBom.size());
  }

  Section* current = nullptr;
  bool eolSeen = false;
  // The next CR and LF are each looked for again only once passed, so a scan stays linear.
  std::size_t nextCr = content.find('\r');
  std::size_t nextLf = content.find('\n');
  std::size_t pos = 0;
  while (pos < content.size()) {
    if (nextCr < pos) nextCr = content.find('\r', pos);
    if (nextLf < pos) nextLf = content.find('\n', pos);
    const std::size_t end = std::min(nextCr, nextLf);
    Eol eol = Eol::kNone;
    std::size_t next = content.size();
    if (end != std::string_view::npos) {
      // As on Windows, a lone CR ends a line just as LF and CRLF do.
      if (content[end] == '\n') {
        eol = Eol::kLf;
        next = end + 1;
      } else if (end + 1 < content.size() && content[end + 1] == '\n') {
        eol = Eol::kCrLf;
        next = end + 2;
      } else {
        eol = Eol::kCr;
        next = end + 1;
      }
      if (!eolSeen) fileEol_ = eol;
      eolSeen = true;
    }
    const std::size_t stop = end == std::string_view::npos ? content.size() : end;
    const std::uint32_t index = AddLine(std::string(content.substr(pos, stop - pos)), last_);
    lines_[index].eol = eol;
    pos = next;

    const std::string_view text = Trim(lines_[index].text);
    if (text.empty() || text.front() == ';') continue;
    if (text.front() == '[') {
      const auto close = text.find(']');
      if (close == std::string_view::npos) continue;
      // Only the first section of a name counts; keys of a later one are never seen.
      const auto [it, added] = sections_.try_emplace(Lowered(Trim(text.substr(1, close - 1))));
      current = added ? &it->second : nullptr;
      if (current != nullptr) current->lastKeyLine = index;
      continue;
    }
    const auto equals = text.find('=');
    if (current == nullptr || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(text.substr(0, equals));
    if (key.empty()) continue;
    current->keys.try_emplace(Lowered(key), index);
    current->lastKeyLine = index;
  }
}

std::uint32_t IniFile::AddLine(std::string text, std::uint32_t after) {
  const auto index = static_cast<std::uint32_t>(lines_.size());
  lines_.push_back(Line{std::move(text), fileEol_, kNoLine});
  if (after == kNoLine) {
    first_ = last_ = index;
  } else {
    lines_[index].next = lines_[after].next;
    lines_[after].next = index;
    if (after == last_) last_ = index;
  }
  return index;
}

IniFile::Section* IniFile::FindSection(std::string_view section) {
  const auto it = sections_.find(Lowered(section));
  return it == sections_.end() ? nullptr : &it->second;
}

const std::string& IniFile::Lowered(std::string_view name) {
  scratch_.assign(name);
  for (char& c : scratch_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scratch_;
}

std::string IniFile::Compose() const {
  std::size_t size = bom_ ? kBom.size() : 0;
  for (std::uint32_t i = first_; i != kNoLine; i = lines_[i].next)
    size += lines_[i].text.size() + 2;
  std::string out;
  out.reserve(size);
  if (bom_) out.append(kBom);
  for (std::uint32_t i = first_; i != kNoLine; i = lines_[i].next) {
    const Line& line = lines_[i];
    out.append(line.text);
    // A last line without a line end gets one only when a line now follows it.
    const Eol eol = line.eol == Eol::kNone && line.next != kNoLine ? fileEol_ : line.eol;
    if (eol == Eol::kCrLf) out.append("\r\n");
    if (eol == Eol::kLf) out.append("\n");
    if (eol == Eol::kCr) out.push_back('\r');
  }
  return out;
}
