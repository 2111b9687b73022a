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
#include <vector>

#include "storage/durable_file.h"

// Raised when the file cannot be written; what() is "Unable to write to " and the file name.
using IniWriteError = FileWriteError;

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
  // The same into `value`, whose storage is used again, for callers that read many keys.
  void ReadString(std::string_view section, std::string_view key, std::string_view defaultValue,
                  std::string& value);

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
  // written; after a failure they are still pending. The content goes out a piece at a time,
  // never as one more copy of it whole.
  void UpdateFile();

  // The content as UpdateFile would write it: the file's (or text's) lines with the writes made.
  std::string Text();

  // The file name as given.
  const std::string& FileName() const { return fileName_; }

 private:
  enum class Eol : std::uint8_t { kNone, kLf, kCrLf, kCr };
  static constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;

  // One line without its line end: a span of the text read, or of the texts written since.
  // `next` links the lines in file order, so a line can be added after any other without
  // moving the rest.
  struct Line {
    std::size_t start = 0;
    std::size_t size = 0;
    std::uint32_t next = kNoLine;
    bool written = false;
    Eol eol = Eol::kNone;
  };

  struct Section {
    std::uint32_t header = kNoLine;
    std::uint32_t lastKeyLine = kNoLine;  // the header while the section has no key
  };

  struct Key {
    std::uint32_t line = kNoLine;
    std::uint32_t section = kNoLine;
  };

  // Open addressing from a name's case-blind hash to an entry of sections_ or keys_; the
  // caller tells whether an entry bears the name, so no name is stored twice.
  class NameIndex {
   public:
    template <typename Same>
    std::uint32_t Find(std::uint64_t hash, Same same) const;
    void Add(std::uint64_t hash, std::uint32_t entry);
    // Makes room for `count` entries in all without growing again.
    void Reserve(std::size_t count);

   private:
    struct Slot {
      std::uint32_t check = 0;
      std::uint32_t entry = kNoLine;
    };
    void Place(std::uint32_t check, std::uint32_t entry);
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
  };

  struct HeldText {};
  IniFile(HeldText, std::string_view text);
  void Load();
  void Parse();
  std::string_view TextOf(std::uint32_t line) const;
  void SetText(std::uint32_t line, std::string_view a, std::string_view b = {},
               std::string_view c = {});
  std::uint32_t AddLine(std::uint32_t after);
  std::uint32_t FindSection(std::string_view name);
  static std::uint64_t KeyHash(std::uint32_t section, std::string_view name);
  std::uint32_t FindKey(std::uint32_t section, std::string_view name, std::uint64_t hash) const;
  void AddKey(std::uint32_t section, std::uint32_t line, std::uint64_t hash);
  // Calls `append` with each piece of the content in order: the mark, each line, its end.
  template <typename Append>
  void Compose(Append append) const;

  std::string fileName_;
  bool loaded_ = false;
  bool unreadable_ = false;  // the file exists but its content could not be read
  bool dirty_ = false;
  bool bom_ = false;
  Eol fileEol_ = Eol::kLf;  // the first line end of the content, given to added lines
  std::string source_;      // the content as read
  std::string written_;     // the texts of lines written since, one after another
  std::size_t stale_ = 0;   // bytes of written_ that no line uses any more
  std::vector<Line> lines_;
  std::uint32_t first_ = kNoLine;
  std::uint32_t last_ = kNoLine;
  std::vector<Section> sections_;  // the first section of each name, in file order
  std::vector<Key> keys_;          // the first key of each name in each section
  NameIndex sectionIndex_;
  NameIndex keyIndex_;
  std::string lastSectionName_;  // the name last asked for that found section lastSection_
  std::uint32_t lastSection_ = kNoLine;
};
