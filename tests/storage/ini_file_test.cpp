/*
 * Checks how IniFile reads profile text and which bytes it leaves on disk after an edit.
 * WriteString changes only the content held in memory, where ReadString sees it at once;
 * UpdateFile then puts the whole result on disk or throws IniWriteError. Tables of cases drive
 * many of the tests, and SCOPED_TRACE names the row that failed. Tests that save work in a
 * ScratchDir, whose list of entries also shows that no stray file stays behind. Larger results are
 * compared byte for byte with stored data files, so a change of the written form must change those
 * files too.
 */
#include "storage/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/file_size_limit.h"
#include "tests/skip_in_wasm.h"
#include "tests/storage/test_files.h"

namespace {

// Marks a key that was not found. It must differ from every real value, since a key that is
// present but empty reads as an empty string and not as the default.
constexpr const char* kDefault = "<default>";

// One lookup and the value it must give; kDefault as the value means that the key must not be
// found.
struct ReadCase {
  const char* section;
  const char* key;
  const char* value;
};

// The first three rows reach the same value, so lookups ignore case and blanks around both names.
// The "Equation" row shows that only the first '=' splits a line: the rest, "a=b=c", is the value.
const ReadCase kReads[] = {
    {"General", "Name", "Spaced Value"},
    {"GENERAL", "name", "Spaced Value"},
    {" General ", " Name ", "Spaced Value"},
    {"General", "key", "upper"},  // the first key of a name wins
    {"General", "Equation", "a=b=c"},
    {"General", "Quoted", "  kept as written  "},
    {"General", "Empty", ""},
    {"General", "Indented Key", "x"},
    {"General", "commented", kDefault},
    {"General", "indented", kDefault},
    {"General", "no equals sign here", kDefault},
    {"General", "orphan", kDefault},  // before any section
    {"General", "Late", kDefault},    // in a repeated section, which is never read
    {"other section", "NAME", "other"},
    {"Missing", "Name", kDefault},
    {"General", "Missing", kDefault},
};

TEST(IniFile, ReadsProfileRules) {
  IniFile ini(DataFile("profile_rules.ini"));
  for (const auto& c : kReads) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, kDefault), c.value);
  }
}

// Values as Windows' GetPrivateProfileString gives them back: a lone CR ends a line as LF and
// CRLF do, and one pair of enclosing quotes of the same kind is taken off.
const ReadCase kMixedReads[] = {
    {"Quotes", "Double", "My network"},
    {"Quotes", "Single", "s"},
    {"Quotes", "Inner", "a\"b"},
    {"Quotes", "Spaced", "x"},
    {"Quotes", "Blanks", " kept inside "},
    {"Quotes", "OpenOnly", "\"x"},
    {"Quotes", "CloseOnly", "x\""},
    {"Quotes", "Mixed", "\"x'"},
    {"Quotes", "Lone", "\""},
    {"Quotes", "EmptyQuotes", ""},
    {"Quotes", "Twice", "\"a\""},
    {"Line Ends", "Name", "a"},
    {"Line Ends", "b", kDefault},  // a line of its own, without '='
    {"Line Ends", "Network", "c"},
    {"Line Ends", "z", "2"},
    {"Line Ends", "Cr", "1"},
    {"Line Ends", "Lf", "2"},
    {"Line Ends", "Last", "end"},
};

TEST(IniFile, ReadsLineEndsAndQuotesAsWindows) {
  // The same bytes go in through a file and as text, and both ways must read alike.
  const std::string content = ReadFile(DataFile("profile_mixed_eol.ini"));
  IniFile fromFile(DataFile("profile_mixed_eol.ini"));
  IniFile fromText = IniFile::FromText(content);
  for (const auto& c : kMixedReads) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(fromFile.ReadString(c.section, c.key, kDefault), c.value);
    EXPECT_EQ(fromText.ReadString(c.section, c.key, kDefault), c.value);
  }
  EXPECT_EQ(fromText.Text(), content);  // nothing written, every byte as it was
}

// ReadString must never give back a value that WriteString refuses, or copying a setting onto
// itself could throw. Here the lone CR ends the line of a, so its value is an open quote and x,
// with no line break in it; c ends at its first CR and is empty, yet still counts as found.
TEST(IniFile, EveryValueReadCanBeWrittenBack) {
  // Raw bytes with every kind of line end, quote and blank around '='.
  const std::string content =
      "[S]\ra=\"x\r\"\nb='\n'\r\nc=\r\r\nd= \" \" \n\re=\"\t\"\r[T]\nf=\x01\"\r";
  IniFile ini = IniFile::FromText(content);
  for (const auto& [section, key] : std::vector<std::pair<const char*, const char*>>{
           {"S", "a"}, {"S", "b"}, {"S", "c"}, {"S", "d"}, {"S", "e"}, {"T", "f"}}) {
    SCOPED_TRACE(key);
    const std::string value = ini.ReadString(section, key, kDefault);
    EXPECT_NE(value, kDefault);
    EXPECT_NO_THROW(ini.WriteString(section, key, value));
  }
}

TEST(IniFile, WritesIntoMixedLineEndsKeepingEachLine) {
  ScratchDir dir;
  const std::string file = dir / "mixed.ini";
  WriteFile(file, ReadFile(DataFile("profile_mixed_eol.ini")));
  IniFile ini(file);
  ini.WriteString("Line Ends", "Network", "4-5-2");
  ini.WriteString("Quotes", "Double", "\"new\"");  // written as given
  ini.WriteString("Quotes", "Added", "v");
  ini.WriteString("Line Ends", "Extra", "e");
  ini.WriteString("New", "k", "v");
  // The quotes were stored as given and come off on reading, even before the save.
  EXPECT_EQ(ini.ReadString("Quotes", "Double", ""), "new");
  ini.UpdateFile();
  EXPECT_EQ(ReadFile(file), ReadFile(DataFile("profile_mixed_eol_written.ini")));

  // The same writes on the content held as text give the same bytes and touch no file.
  IniFile text = IniFile::FromText(ReadFile(DataFile("profile_mixed_eol.ini")));
  text.WriteString("Line Ends", "Network", "4-5-2");
  text.WriteString("Quotes", "Double", "\"new\"");
  text.WriteString("Quotes", "Added", "v");
  text.WriteString("Line Ends", "Extra", "e");
  text.WriteString("New", "k", "v");
  EXPECT_EQ(text.Text(), ReadFile(DataFile("profile_mixed_eol_written.ini")));
  // Content made from text has no file to go to, so pending writes make UpdateFile throw instead
  // of being lost in silence.
  EXPECT_THROW(text.UpdateFile(), IniWriteError);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"mixed.ini"});
}

TEST(IniFile, MissingOrUnreadableFileReadsDefaultsAndTouchesNothing) {
  ScratchDir dir;
  {
    IniFile missing(dir / "none.ini");
    EXPECT_EQ(missing.ReadString("S", "k", "d"), "d");
    missing.UpdateFile();  // nothing written, nothing to do
    // A folder opens like a missing file: the constructor does not throw, and reads give the
    // default.
    IniFile folder(dir.Path());
    EXPECT_EQ(folder.ReadString("S", "k", "d"), "d");
    IniFile inMissingFolder(dir / "no/such/folder.ini");
    EXPECT_EQ(inMissingFolder.ReadString("S", "k", "d"), "d");
  }
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(IniFile, KeepsValuesWhole) {
  ScratchDir dir;
  std::string value;
  // 10,000 numbers of 13 characters and 10,000 commas make 140,000 characters, so a read or write
  // through a small fixed buffer would cut the value and fail here.
  for (int i = 0; i < 20000; ++i) value += i % 2 ? "," : "-0.1234567891";
  {
    IniFile ini(dir / "long.ini");
    ini.WriteString("S", "k", value);
    EXPECT_EQ(ini.ReadString("S", "k", ""), value);  // before the file exists
    ini.UpdateFile();
  }
  // A second object has to read the value from the disk, not from the first one's memory.
  IniFile again(dir / "long.ini");
  EXPECT_EQ(again.ReadString("S", "k", ""), value);
}

TEST(IniFile, RewritingOneKeyOftenKeepsTheOtherLines) {
  IniFile ini = IniFile::FromText("[S]\na=1\n");
  ini.WriteString("S", "b", "first");
  // The value grows from one digit to five, so the lines after it keep moving; b must stay whole
  // and c must still land after it.
  for (int i = 0; i < 100000; ++i) ini.WriteString("S", "a", std::to_string(i));
  ini.WriteString("S", "c", "last");
  EXPECT_EQ(ini.Text(), "[S]\na=99999\nb=first\nc=last\n");
}

// A file's content before and after one write; the value written is "v" in each case.
struct EditCase {
  const char* before;  // nullptr: no file
  const char* section;
  const char* key;
  const char* after;
};

// A changed line is written anew with the caller's spelling of the key and without its old blanks,
// while the section header stays as it was. A new key goes right after the section's last key: c=v
// lands before the blank line and the comment that follow a=1. A last line without an end, such as
// "x", gets one before anything is added below it, and an added line takes CRLF where the file
// uses it.
const EditCase kEdits[] = {
    {nullptr, "S", "k", "[S]\nk=v\n"},
    {"", "S", "k", "[S]\nk=v\n"},
    {"[S]\nk=1", "s", "K", "[S]\nK=v"},  // a changed last line gets no line end
    {"[S]\nk=1", "S", "j", "[S]\nk=1\nj=v\n"},
    {"[S]\n K = 1 \n", "S", "k", "[S]\nk=v\n"},
    {"[S]\n", "S", "k", "[S]\nk=v\n"},
    {"x", "S", "k", "x\n[S]\nk=v\n"},
    {"[S]\na=1\n\n; end of S\n[T]\nb=2\n", "S", "c", "[S]\na=1\nc=v\n\n; end of S\n[T]\nb=2\n"},
    {"[S]\r\na=1\r\n[T]\r\n", "T", "b", "[S]\r\na=1\r\n[T]\r\nb=v\r\n"},
    {"[S]\na\n", "S", "a", "[S]\na=v\na\n"},  // a line without '=' is no key
    {"k=1\n[S]\n", "S", "k", "k=1\n[S]\nk=v\n"},
    {"[S]\nk=1\n[s]\nk=2\n", "S", "k", "[S]\nk=v\n[s]\nk=2\n"},
};

TEST(IniFile, WritesInPlaceAndAddsAfterLastKey) {
  for (const auto& c : kEdits) {
    SCOPED_TRACE(c.before ? c.before : "(no file)");
    ScratchDir dir;
    const std::string file = dir / "edit.ini";
    if (c.before != nullptr) WriteFile(file, c.before);
    IniFile ini(file);
    ini.WriteString(c.section, c.key, "v");
    EXPECT_EQ(ReadFile(file), c.before ? c.before : "");  // nothing on disk before UpdateFile
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(file), c.after);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"edit.ini"});
  }
}

TEST(IniFile, KeepsCrLfBomAndOtherLinesByteForByte) {
  ScratchDir dir;
  const std::string file = dir / "crlf.ini";
  WriteFile(file, ReadFile(DataFile("profile_crlf.ini")));
  IniFile ini(file);
  EXPECT_EQ(ini.ReadString("Window", "Top", ""), "20");
  EXPECT_EQ(ini.ReadString("Colors", "Back", ""), "#000000");
  // This section name and the next one differ only in case and mean the same section.
  ini.WriteString("neuron network", "NAME", "new name");
  ini.WriteString("NEURON NETWORK", "Type", "");
  ini.WriteString("Colors", "Fore", "#ffffff");
  ini.WriteString("Extra", "Key", "v");
  ini.UpdateFile();
  EXPECT_EQ(ReadFile(file), ReadFile(DataFile("profile_crlf_written.ini")));
}

// Each refused text would read back as something else: "a=b" would split into key a, ";k" would
// become a comment, "[k" a section header, and a line break would start a new line.
TEST(IniFile, RejectsNamesAndValuesThatBreakLines) {
  IniFile ini("unused.ini");
  EXPECT_THROW(ini.WriteString("S", "", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S", "a=b", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S", ";k", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S", "[k", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S]", "k", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S", "k", "a\nb"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S\r", "k\n", "v"), std::invalid_argument);
  EXPECT_NO_THROW(ini.UpdateFile());  // nothing was taken in
}

// What UpdateFile must refuse, each case set up in a scratch folder holding old.ini.
struct RefusedCase {
  const char* what;
  // Runs once old.ini exists and before the folder is listed, so what it adds is not taken for a
  // leftover.
  std::string (*setUp)(const ScratchDir& dir);  // returns the file name to write
};

const RefusedCase kRefused[] = {
    {"read-only file",
     [](const ScratchDir& dir) {
       // Renaming over a file needs write rights on its folder, not on the file, so the file's own
       // bits have to be checked for this save to be refused.
       chmod((dir / "old.ini").c_str(), 0444);
       return dir / "old.ini";
     }},
    {"no write bit but execute bits",
     [](const ScratchDir& dir) {
       chmod((dir / "old.ini").c_str(), 0555);
       return dir / "old.ini";
     }},
    {"missing folder", [](const ScratchDir& dir) { return dir / "missing/net.ini"; }},
    {"file as folder", [](const ScratchDir& dir) { return dir / "old.ini/net.ini"; }},
    {"folder", [](const ScratchDir& dir) { return dir.Path(); }},
    {"folder with slash", [](const ScratchDir& dir) { return dir.Path() + "/"; }},
    {"empty name", [](const ScratchDir&) { return std::string(); }},
    {"link loop",
     [](const ScratchDir& dir) {
       // The link points to itself, so following it never reaches a file.
       EXPECT_EQ(symlink("loop.ini", (dir / "loop.ini").c_str()), 0);
       return dir / "loop.ini";
     }},
};

TEST(IniFile, RefusedWriteThrowsAndLeavesOldFile) {
  const std::string old = "; old\r\n[NEURON NETWORK]\r\nName=old\r\n";
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "old.ini", old);
    const std::string file = c.setUp(dir);
    const auto entries = dir.Entries();
    IniFile ini(file);
    ini.WriteString("NEURON NETWORK", "Name", "new");
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "no exception";
    } catch (const IniWriteError& e) {
      // The message repeats the name as the caller gave it, even when it is empty.
      EXPECT_STREQ(e.what(), ("Unable to write to " + file).c_str());
    }
    EXPECT_EQ(ReadFile(dir / "old.ini"), old);
    EXPECT_EQ(dir.Entries(), entries);
  }
}

TEST(IniFile, FailedWriteMidwayLeavesOldFile) {
  TAVO_SKIP_IN_WASM("no file-size limit (setrlimit) to make a write fail part way");
  // A file-size limit makes write() fail part way, as a full disk does.
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  const std::string old = "[S]\nk=old\n";
  WriteFile(file, old);
  IniFile ini(file);
  ini.WriteString("S", "k", std::string(100000, '7'));

  {
    // The limit lasts only for this block, so that the second UpdateFile below can succeed.
    SmallFileLimit limit;
    ASSERT_TRUE(limit.Set());
    EXPECT_THROW(ini.UpdateFile(), IniWriteError);
  }

  EXPECT_EQ(ReadFile(file), old);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"net.ini"});
  ini.UpdateFile();  // the changes are still pending and go through now
  // "[S]" with its line end is 4 bytes, "k=" 2, the value 100,000 and the last line end 1.
  EXPECT_EQ(ReadFile(file).size(), 100007u);
}

// A save through a link must change the file it points to; a rename onto the link's own name would
// put a plain file in its place and leave the target old.
TEST(IniFile, KeepsPermissionBitsAndSymbolicLinks) {
  ScratchDir dir;
  const std::string target = dir / "real.ini";
  const std::string link = dir / "link.ini";
  WriteFile(target, "[S]\nk=1\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
  {
    IniFile ini(link);
    ini.WriteString("S", "k", "2");
    ini.UpdateFile();
  }
  struct stat st {};
  // lstat looks at the link itself, while stat below follows it to the target.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(target), "[S]\nk=2\n");
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"link.ini", "real.ini"}));

  // A new file gets the usual bits that the umask leaves.
  TAVO_SKIP_IN_WASM("node's file system under WebAssembly applies no umask");
  // umask can only be read by setting it, so the second call puts the old mask back at once. With
  // a mask of 022 the new file must get 0644.
  const mode_t mask = umask(022);
  umask(mask);
  IniFile fresh(dir / "new.ini");
  fresh.WriteString("S", "k", "1");
  fresh.UpdateFile();
  ASSERT_EQ(stat((dir / "new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// Destroying an IniFile saves nothing: a caller who leaves out UpdateFile loses the changes
// without an error.
TEST(IniFile, DropsWritesWithoutUpdateFile) {
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  WriteFile(file, "[S]\nk=1\n");
  {
    IniFile ini(file);
    ini.WriteString("S", "k", "2");
  }
  EXPECT_EQ(ReadFile(file), "[S]\nk=1\n");
}

}  // namespace
