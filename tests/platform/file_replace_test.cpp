// Replacing files: the old file stays whole until the new one is complete, and nothing is left
// behind when a step fails.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/temp_folder.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

class FileReplaceTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.Path(name); }

  // Binary mode keeps the content byte for byte; an existing file is truncated.
  static void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) { return testing::ReadWholeFile(path); }

  // Every entry of the directory with its content ("<dir>" for a directory).
  std::map<std::string, std::string> Entries() const {
    std::map<std::string, std::string> entries;
    // Compared before and after a call, this map shows both changed contents and leftover
    // temporaries in one check.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      entries[entry.path().filename().string()] =
          entry.is_directory() ? "<dir>" : Read(entry.path().string());
    }
    return entries;
  }

  testing::TempFolder temp_{"replace"};
  // Initialised from temp_, which is declared first and so already exists.
  const fs::path dir_ = temp_.path();
};

TEST_F(FileReplaceTest, ReplacesTheContentAndKeepsTheMode) {
  Write(Path("kept.dat"), "old content, longer than the new");
  ::chmod(Path("kept.dat").c_str(), 0640);
  std::string error;
  // The old content is longer than the new, so a leftover tail would show in Entries.
  ASSERT_TRUE(ReplaceFile(Path("kept.dat"), "new", &error)) << error;
  // Empty content still creates the file.
  ASSERT_TRUE(ReplaceFile(Path("fresh.dat"), "", &error)) << error;
  EXPECT_EQ(Entries(),
            (std::map<std::string, std::string>{{"fresh.dat", ""}, {"kept.dat", "new"}}));

  struct stat kept {};
  struct stat fresh {};
  ASSERT_EQ(::stat(Path("kept.dat").c_str(), &kept), 0);
  ASSERT_EQ(::stat(Path("fresh.dat").c_str(), &fresh), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0640u);
  // umask can only be read by setting it, so it is set to 0 and put straight back; a fresh file
  // should get 0666 minus the mask, for example 0644 under mask 022.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fresh.st_mode & 07777, 0666u & ~mask) << "a new file gets the usual mode";
}

TEST_F(FileReplaceTest, ASymlinkIsReplacedNotWrittenThrough) {
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  Write((outside / "real.dat").string(), "elsewhere");
  fs::create_directory(dir_ / "data");
  fs::create_symlink(outside / "real.dat", dir_ / "data" / "link.dat");
  std::string error;
  ASSERT_TRUE(ReplaceFile(Path("data/link.dat"), "new", &error)) << error;
  // The link itself becomes a regular file with the new content, while the file it pointed to
  // keeps its own.
  EXPECT_FALSE(fs::is_symlink(dir_ / "data" / "link.dat"));
  EXPECT_EQ(Read(Path("data/link.dat")), "new");
  EXPECT_EQ(Read((outside / "real.dat").string()), "elsewhere");
}

TEST_F(FileReplaceTest, FailuresNameTheTargetAndLeaveEverythingAsItWas) {
  Write(Path("old.dat"), "old");
  fs::create_directory(dir_ / "a directory");
  // Snapshot taken once; every failing case must leave exactly this.
  const auto before = Entries();
  struct Case {
    const char* name;
    const char* target;
    std::string message;  // after "<target>: "
    bool needsNonRoot;
  };
  const Case cases[] = {
      {"missing directory", "missing/new.dat", "cannot write: No such file or directory", false},
      {"target is a directory", "a directory", "cannot write: not a regular file", false},
      {"file-size limit", "old.dat", "cannot write: File too large", false},
      {"read-only directory", "old.dat", "cannot write: Permission denied", true},
  };
  for (const Case& c : cases) {
    // Root ignores directory permissions, so the read-only case could not fail for it.
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes into any directory
    const std::string target = Path(c.target);
    // 4096 bytes exceed the 100-byte file-size limit of that case.
    const std::string content(4096, 'x');
    std::string error;
    bool ok = true;
    if (std::string(c.name) == "file-size limit") {
      // The limit lasts only for this block, so it is lifted before Entries reads the folder.
      testing::ScopedFileSizeLimit limit(100);
      ok = ReplaceFile(target, content, &error);
    } else if (std::string(c.name) == "read-only directory") {
      // Without write permission on the folder, no temporary can be created beside the target.
      fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
      ok = ReplaceFile(target, content, &error);
      // Restored right after the call so that the checks, the later cases and the folder's removal
      // can work.
      fs::permissions(dir_, fs::perms::owner_all);
    } else {
      ok = ReplaceFile(target, content, &error);
    }
    EXPECT_FALSE(ok) << c.name;
    // Failures in the writing step say "cannot write".
    EXPECT_EQ(error, target + ": " + c.message) << c.name;
    EXPECT_EQ(Entries(), before) << c.name << ": the old file whole, no temporary left";
  }
}

TEST_F(FileReplaceTest, SeveralFilesAreWrittenInFullBeforeAnyIsReplaced) {
  Write(Path("a.dat"), "old a");
  Write(Path("b.dat"), "old b");
  // A folder where c.dat should go makes that write fail.
  fs::create_directory(dir_ / "c.dat");
  const auto before = Entries();
  std::string error;
  // The third cannot be written: neither of the first two is replaced.
  EXPECT_FALSE(ReplaceFiles(
      {{Path("a.dat"), "new a"}, {Path("b.dat"), "new b"}, {Path("c.dat"), ""}}, &error));
  // The error names only the file that failed.
  EXPECT_EQ(error, Path("c.dat") + ": cannot write: not a regular file");
  EXPECT_EQ(Entries(), before);
  {
    // "new a" fits in 8 bytes and b's 64 bytes do not: a's write succeeds, yet a must still not be
    // replaced.
    testing::ScopedFileSizeLimit limit(8);
    EXPECT_FALSE(
        ReplaceFiles({{Path("a.dat"), "new a"}, {Path("b.dat"), std::string(64, 'b')}}, &error));
  }
  EXPECT_EQ(Entries(), before);

  fs::remove(dir_ / "c.dat");
  ASSERT_TRUE(ReplaceFiles({{Path("a.dat"), "new a"}, {Path("b.dat"), "new b"}}, &error)) << error;
  EXPECT_EQ(Entries(),
            (std::map<std::string, std::string>{{"a.dat", "new a"}, {"b.dat", "new b"}}));
}

// New files never replace one that appeared after they were written (a file, or a link that
// points nowhere): the copies placed before it are taken away again and the newcomer stays.
TEST_F(FileReplaceTest, NewFilesNeverReplaceOneThatAppearedMeanwhile) {
  // Each pass checks one kind of newcomer.
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a dangling link" : "a file");
    FileSetReplacement set;
    std::string error;
    ASSERT_TRUE(set.Prepare(
        {{Path("a.dat"), "new a"}, {Path("b.dat"), "new b"}, {Path("c.dat"), "new c"}}, &error))
        << error;
    if (link) {
      // A link to a missing target counts as present, just as a file does.
      fs::create_symlink(dir_ / "nowhere", dir_ / "b.dat");
    } else {
      Write(Path("b.dat"), "theirs");
    }
    EXPECT_FALSE(set.CommitNew(&error));
    // rfind from position 0 tests that the error starts with this text.
    EXPECT_EQ(error.rfind(Path("b.dat") + ": appeared while it was written", 0), 0u) << error;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      left.push_back(entry.path().filename().string());
    }
    // Only the newcomer is left: copies placed before it were taken away again, and no temporary
    // remains.
    EXPECT_EQ(left, std::vector<std::string>{"b.dat"});
    if (!link) {
      EXPECT_EQ(Read(Path("b.dat")), "theirs");
    }
    // Cleared for the next pass.
    fs::remove(dir_ / "b.dat");
  }
  FileSetReplacement set;
  std::string error;
  // When nothing appeared in the meantime, both new files are placed.
  ASSERT_TRUE(set.Prepare({{Path("a.dat"), "new a"}, {Path("b.dat"), "new b"}}, &error) &&
              set.CommitNew(&error))
      << error;
  EXPECT_EQ(Entries(),
            (std::map<std::string, std::string>{{"a.dat", "new a"}, {"b.dat", "new b"}}));
}

// A rename that fails part way (here the last target's name is too long, which only the rename
// finds; an immutable file below) puts back every file replaced before it.
TEST_F(FileReplaceTest, ARenameThatFailsPartWayPutsEveryReplacedFileBack) {
  Write(Path("a.dat"), "old a");
  Write(Path("b.dat"), "old b");
  ::chmod(Path("b.dat").c_str(), 0600);
  const auto before = Entries();
  struct stat oldA {};
  ASSERT_EQ(::stat(Path("a.dat").c_str(), &oldA), 0);
  // The rename step refuses a 300-character name with "File name too long", so every earlier file
  // has already been replaced when it fails.
  const std::string tooLong = Path(std::string(300, 'n'));
  std::string error;
  EXPECT_FALSE(ReplaceFiles({{Path("a.dat"), "new a"},
                             {Path("new.dat"), "new"},
                             {Path("b.dat"), "new b"},
                             {tooLong, "x"}},
                            &error));
  // "cannot replace" marks a failure in the rename step, after all temporaries were written.
  EXPECT_EQ(error, tooLong + ": cannot replace: File name too long");
  EXPECT_EQ(Entries(), before) << "old files back, the new one gone, no second names left";
  struct stat a {};
  ASSERT_EQ(::stat(Path("a.dat").c_str(), &a), 0);
  // Same inode: the old file was renamed back into place rather than rewritten.
  EXPECT_EQ(a.st_ino, oldA.st_ino) << "the old file itself is back, not a copy";
  // A single link: no second name of the old file is left behind.
  EXPECT_EQ(a.st_nlink, 1u);

  Write(Path("c.dat"), "old c");
  // An immutable c.dat lets the earlier renames succeed and makes its own fail with EPERM; the
  // skip covers systems where chattr or the attribute is not available.
  if (std::system(("chattr +i '" + Path("c.dat") + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is not available here";
  }
  const auto withC = Entries();
  const bool replaced = ReplaceFiles(
      {{Path("a.dat"), "new a"}, {Path("b.dat"), "new b"}, {Path("c.dat"), "new c"}}, &error);
  // The attribute is cleared before any check, so the folder can still be removed if a check
  // fails.
  EXPECT_EQ(std::system(("chattr -i '" + Path("c.dat") + "'").c_str()), 0);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(error, Path("c.dat") + ": cannot replace: Operation not permitted");
  EXPECT_EQ(Entries(), withC);
}

// Files prepared one by one and removals go in with the set: all of them, or, when a rename fails
// part way, none (the removed files come back too).
TEST_F(FileReplaceTest, AdoptedFilesAndRemovalsGoInAllOrNothing) {
  struct Case {
    const char* name;
    bool fails;  // the last file's rename fails
  };
  for (const Case& c : {Case{"all in place", false}, Case{"a rename fails", true}}) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write(Path("kept.png"), "old kept");
    Write(Path("stale-1.gif"), "old stale 1");
    Write(Path("stale-2.gif"), "old stale 2");
    Write(Path("art"), "old art");
    const auto before = Entries();
    std::string error;
    FileSetReplacement set;
    for (const char* name : {"kept.png", "new.png"}) {
      FileReplacement file;
      const std::string content = std::string("new ") + name;
      // Each file goes through Open, Write and Prepare before the set takes it over.
      ASSERT_TRUE(file.Open(Path(name), &error) &&
                  file.Write(content.data(), content.size(), &error) && file.Prepare(&error))
          << error;
      set.Adopt(std::move(file));
    }
    set.Remove(Path("stale-1.gif"));
    set.Remove(Path("stale-2.gif"));
    // This name does not exist, yet the successful case still expects Commit to return true, so
    // removing an absent file is not an error.
    set.Remove(Path("gone-already.gif"));
    FileReplacement art;
    ASSERT_TRUE(art.Open(Path("art"), &error) && art.Write("new art", 7, &error) &&
                art.Prepare(&error));
    set.Adopt(std::move(art));
    // A folder put where the last file goes, after it was written, makes its rename fail.
    if (c.fails) {
      fs::remove(dir_ / "art");
      // A folder with an entry inside now sits where art is to go, so that rename fails.
      fs::create_directories(dir_ / "art" / "inside");
    }
    EXPECT_EQ(set.Commit(&error), !c.fails) << error;
    auto entries = Entries();
    if (c.fails) {
      EXPECT_EQ(entries["art"], "<dir>");
      // Apart from art, now a folder, everything is as before: the removed stale files are back
      // and new.png is gone.
      entries["art"] = before.at("art");
      EXPECT_EQ(entries, before) << "every file back, the removed ones too, no temporaries";
    } else {
      // On success the stale files are gone and new.png exists.
      EXPECT_EQ(entries,
                (std::map<std::string, std::string>{
                    {"art", "new art"}, {"kept.png", "new kept.png"}, {"new.png", "new new.png"}}));
    }
  }
}

// Only the permission bits go to the new file: never setuid, setgid or sticky, also not from a
// link's target.
TEST_F(FileReplaceTest, SetuidSetgidAndStickyAreNotHandedOn) {
  struct Case {
    const char* name;
    mode_t old;
    mode_t saved;
    bool link;
  };
  const Case cases[] = {
      {"setuid", 04755, 0755, false},
      {"setgid", 02750, 0750, false},
      {"sticky", 01644, 0644, false},
      {"all three", 07777, 0777, false},
      {"setuid and setgid through a link", 06755, 0755, true},
  };
  for (const Case& c : cases) {
    const std::string file = Path(c.link ? "target.dat" : "file.dat");
    Write(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), c.old), 0) << c.name;
    // With a link, the mode is set on its target, and the link is the name that gets replaced.
    if (c.link) fs::create_symlink(file, Path("link.dat"));
    const std::string target = c.link ? Path("link.dat") : file;
    std::string error;
    ASSERT_TRUE(ReplaceFile(target, "new", &error)) << c.name << ": " << error;
    struct stat saved {};
    // lstat looks at the name itself, so a link left in place would fail the S_ISREG check.
    ASSERT_EQ(::lstat(target.c_str(), &saved), 0) << c.name;
    EXPECT_TRUE(S_ISREG(saved.st_mode)) << c.name;
    // Only the 0777 bits survive: 07777 becomes 0777.
    EXPECT_EQ(saved.st_mode & 07777, c.saved) << c.name;
    // fs::remove returns false without throwing when a name is absent, so removing all three names
    // fits both kinds of case.
    fs::remove(Path("file.dat"));
    fs::remove(Path("link.dat"));
    fs::remove(Path("target.dat"));
  }
}

TEST_F(FileReplaceTest, TheTwoStepsAndWhatAnAbandonedReplacementLeaves) {
  Write(Path("art.dat"), "old");
  std::string error;
  {
    FileReplacement file;
    ASSERT_TRUE(file.Open(Path("art.dat"), &error)) << error;
    // Content may be written in several pieces before Prepare.
    ASSERT_TRUE(file.Write("ne", 2, &error)) << error;
    ASSERT_TRUE(file.Write("w", 1, &error)) << error;
    ASSERT_TRUE(file.Prepare(&error)) << error;
    // Prepared: the temporary beside the target holds everything, the target is untouched.
    const auto entries = Entries();
    // Only the target and one temporary are present.
    ASSERT_EQ(entries.size(), 2u);
    // The temporary's name starts with ".kelvo-", and a dot sorts before letters, so it is the
    // map's first entry.
    EXPECT_EQ(entries.begin()->first.rfind(".kelvo-", 0), 0u) << entries.begin()->first;
    EXPECT_EQ(entries.begin()->second, "new");
    EXPECT_EQ(Read(Path("art.dat")), "old");
    // Never committed: the temporary goes with it.
  }
  // Leaving the block destroyed the uncommitted replacement, and its temporary went with it.
  EXPECT_EQ(Entries(), (std::map<std::string, std::string>{{"art.dat", "old"}}));

  FileReplacement file;
  ASSERT_TRUE(file.Open(Path("art.dat"), &error)) << error;
  ASSERT_TRUE(file.Write("new", 3, &error)) << error;
  // Commit without Prepare is refused.
  EXPECT_FALSE(file.Commit(&error)) << "not prepared";
  // Checked while file is still alive: the target keeps its old content and no temporary is in the
  // folder.
  EXPECT_EQ(Entries(), (std::map<std::string, std::string>{{"art.dat", "old"}}));
}

}  // namespace
}  // namespace kelvo
