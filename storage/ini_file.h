// A Windows-style INI file held in memory: read keys with defaults, write keys, and replace the
// file in one atomic step. The same layer also works on INI content held in a string.
//
// The content is read whole on first use and every line is kept as it stands, with its own line
// end (CRLF, LF or a lone CR, each of which ends a line as on Windows) and a UTF-8 byte-order
// mark when the content starts with one. A line "[name]" starts a section; a line "key=value"
// inside a section is a key, split at the first '='; names and values are trimmed of blanks;
// lines starting with ';' are comments; other lines are kept but are no keys. Section and key
// names match without regard to ASCII letter case, and the first section or key of a name wins.
// Values are kept whole, with no length limit; a value enclosed in one pair of double or single
// quotes reads without them, as Windows reads it, and a value is written exactly as given.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Raised when the file cannot be written; what() is "Unable to write to " and the file name.
class IniWriteError : public std::runtime_error {
 public:
  // Makes the error for `fileName`, the name as it was given to IniFile.
  explicit IniWriteError(const std::string& fileName);
};

// One INI file: reads come from memory, writes collect in memory until UpdateFile.
class IniFile {
 public:
  // Remembers the file name; touches no file, and a name without a file is no error.
  explicit IniFile(std::string fileName);
  // Works on `text` as the content of a file that has no name: Text gives the content back
  // with the writes made, and UpdateFile throws IniWriteError once something was written.
  static IniFile FromText(std::string_view text);
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;
  // Drops writes that UpdateFile did not write; never touches the file.
  ~IniFile();

  // Returns the value of `key` in `section`, or `defaultValue` when the file (or a readable
  // file), the section or the key is missing. Never throws for a missing or unreadable file.
  // A value found in the file never holds a line break, so WriteString always takes it back.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue);

  // Sets `key` in `section` to `value`: in the key's present line, or as a new line after the
  // section's last key, or in a new section at the end of the file. Nothing reaches the disk
  // before UpdateFile. Throws std::invalid_argument for names or values that a line cannot hold
  // (a line break anywhere, an empty name, ']' in a section name, '=' in a key name, a key name
  // starting with ';' or '['); blanks around a value are not kept by a later read.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Writes the changed content, if there is any, to a temporary file in the file's folder,
  // flushes it to disk, gives it the old file's permission bits, renames it over the file (a
  // symbolic link is followed, so the link stays) and flushes the folder, so a save that returned
  // outlasts a power cut. Throws IniWriteError when the file cannot be written: a file without
  // any write permission bit (read-only, also for root), a missing or unreadable folder, a
  // folder in place of the file, an empty name, a file that exists but could not be read, or any
  // failed write, flush or rename; the file that was there is then left byte for byte and no
  // temporary file remains. Only when the folder's flush itself fails after the rename does the
  // file hold the new content while the error is thrown. After a success the changes count as
  // written; after a failure they are still pending.
  void UpdateFile();

  // The content as UpdateFile would write it: the file's (or text's) lines with the writes made.
  std::string Text();

  // The file name as given.
  const std::string& FileName() const { return fileName_; }

 private:
  enum class Eol : std::uint8_t { kNone, kLf, kCrLf, kCr };
  static constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;

  // One line of the file without its line end; `next` links the lines in file order, so a line
  // can be added after any other without moving the rest.
  struct Line {
    std::string text;
    Eol eol = Eol::kNone;
    std::uint32_t next = kNoLine;
  };

  struct Section {
    std::uint32_t lastKeyLine = kNoLine;                  // the header while the section has no key
    std::unordered_map<std::string, std::uint32_t> keys;  // lower-cased name -> line
  };

  struct HeldText {};
  IniFile(HeldText, std::string_view text);
  void Load();
  void Parse(std::string_view content);
  std::uint32_t AddLine(std::string text, std::uint32_t after);
  Section* FindSection(std::string_view section);
  const std::string& Lowered(std::string_view name);
  std::string Compose() const;

  std::string fileName_;
  bool loaded_ = false;
  bool unreadable_ = false;  // the file exists but its content could not be read
  bool dirty_ = false;
  bool bom_ = false;
  Eol fileEol_ = Eol::kLf;  // the first line end of the content, given to added lines
  std::vector<Line> lines_;
  std::uint32_t first_ = kNoLine;
  std::uint32_t last_ = kNoLine;
  std::unordered_map<std::string, Section> sections_;  // lower-cased name -> first section
  std::string scratch_;
};
