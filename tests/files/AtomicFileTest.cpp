#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    int Entries() {
        return static_cast<int>(std::distance(std::filesystem::directory_iterator(Folder),
                                              std::filesystem::directory_iterator()));
    }

    std::string Folder;
};

} // namespace

TEST_F(AtomicFileTest, CommitReplacesTheFileOnlyWhenComplete) {
    const std::string path = Folder + "/backup.brisko_all";
    Put(path, "the old backup");
    {
        platform::AtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("new ", 4));
        // Half-written: the old file is still whole under its name.
        EXPECT_EQ(Contents(path), "the old backup");
        ASSERT_TRUE(file.Write("bytes", 5));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Contents(path), "new bytes");
    EXPECT_EQ(Entries(), 1);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

TEST_F(AtomicFileTest, AnUncommittedFileLeavesNothingBehind) {
    const std::string path = Folder + "/preset.brisko";
    Put(path, "kept");
    {
        platform::AtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("lost", 4));
        EXPECT_EQ(Entries(), 2);
    }
    EXPECT_EQ(Contents(path), "kept");
    EXPECT_EQ(Entries(), 1);

    const std::string fresh = Folder + "/fresh.brisko";
    platform::AtomicFile file;
    ASSERT_TRUE(file.Open(fresh));
    file.Discard();
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicFileTest, FailuresAreReportedAndChangeNothing) {
    platform::AtomicFile file;
    EXPECT_FALSE(file.Open(Folder + "/missing/folder/x.brisko"));
    EXPECT_EQ(file.Error(), ENOENT);
    EXPECT_FALSE(file.Open(""));
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());

    // A name that is a folder cannot be replaced: the commit fails and the folder stays.
    const std::string folder = Folder + "/taken";
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(file.Open(folder));
    EXPECT_EQ(file.Error(), 0);
    ASSERT_TRUE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(Entries(), 1);
}

// The hidden temporary file never needs a longer name than the target: a target of the longest
// name the folder takes is written, and two writers of one such name do not meet.
TEST_F(AtomicFileTest, TheLongestNamesTheFolderTakesCanBeWritten) {
    const long longest = pathconf(Folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 30);
    const auto size = static_cast<std::size_t>(longest);
    // Names of 241 to 255 bytes (on most file systems), and long ones of two-byte characters at
    // even and odd places, which a shortened temporary name must not split.
    std::vector<std::string> names;
    for (std::size_t length : {size - 14, size - 8, size - 1, size})
        names.push_back(std::string(length - 11, 'n') + ".brisko_all");
    std::string accented;
    while (accented.size() + 2 <= size - 8)
        accented += "\xc3\xa9";
    names.push_back(accented + ".brisko");
    names.push_back("x" + accented + ".brisko");
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), size);
        const std::string path = Folder + "/" + name;
        platform::AtomicFile first, second;
        ASSERT_TRUE(first.Open(path)) << std::strerror(first.Error());
        ASSERT_TRUE(second.Open(path)) << std::strerror(second.Error());
        EXPECT_EQ(Entries(), 2);
        for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
            const std::string hidden = entry.path().filename().string();
            EXPECT_EQ(hidden.front(), '.');
            EXPECT_LE(hidden.size(), size);
            for (std::size_t i = 0; i < hidden.size(); ++i)
                if (hidden[i] == '\xc3')
                    EXPECT_TRUE(i + 1 < hidden.size() && hidden[++i] == '\xa9') << hidden;
                else
                    EXPECT_NE(hidden[i], '\xa9') << hidden;
        }
        ASSERT_TRUE(first.Write("first", 5));
        ASSERT_TRUE(second.Write("second", 6));
        ASSERT_TRUE(first.Commit());
        ASSERT_TRUE(second.Commit());
        EXPECT_EQ(Contents(path), "second");
        EXPECT_EQ(Entries(), 1);
        std::filesystem::remove(path);
    }
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissionsAndALinkStaysALink) {
    const auto write = [](const std::string& path, const char* text) {
        platform::AtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write(text, std::char_traits<char>::length(text)));
        ASSERT_TRUE(file.Commit());
    };
    const auto mode = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    };

    const std::string own = Folder + "/private.brisko_all";
    Put(own, "old");
    ASSERT_EQ(chmod(own.c_str(), 0600), 0);
    write(own, "new");
    EXPECT_EQ(Contents(own), "new");
    EXPECT_EQ(mode(own), 0600u);

    // An absolute link, a relative one into a subfolder, and one whose file does not exist yet:
    // each stays a link, and the file it names takes the bytes, beside itself.
    std::filesystem::create_directory(Folder + "/store");
    const std::string real = Folder + "/store/real.brisko";
    Put(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    struct Case {
        std::string Link;
        std::string Points;
        std::string File;
    } cases[] = {
        {Folder + "/absolute.brisko", real, real},
        {Folder + "/relative.brisko", "store/real.brisko", real},
        {Folder + "/dangling.brisko", "store/later.brisko", Folder + "/store/later.brisko"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Link);
        std::filesystem::create_symlink(c.Points, c.Link);
        write(c.Link, c.Link.c_str());
        EXPECT_TRUE(std::filesystem::is_symlink(c.Link));
        EXPECT_EQ(std::filesystem::read_symlink(c.Link), c.Points);
        EXPECT_EQ(Contents(c.File), c.Link);
    }
    EXPECT_EQ(mode(real), 0640u);
    // Nothing was left beside the links or the files.
    EXPECT_EQ(Entries(), 5);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder + "/store"),
                            std::filesystem::directory_iterator()),
              2);

    // Links that go round in a circle are refused.
    std::filesystem::create_symlink("loop-b", Folder + "/loop-a");
    std::filesystem::create_symlink("loop-a", Folder + "/loop-b");
    platform::AtomicFile file;
    EXPECT_FALSE(file.Open(Folder + "/loop-a"));
}

// A power cut must find either the old file or the whole new one: the new bytes reach the disk
// before the rename gives them the name, and the folder's entry after it. The commit is watched
// from outside, in a child program run under strace.
TEST_F(AtomicFileTest, CommitSyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace refused)";
    const std::string target = Folder + "/all.brisko_all";
    const std::string log = Folder + "/../" + std::filesystem::path(Folder).filename().string() +
                            ".strace";
    Put(target, "the old backup");
    // The leak check of a sanitized child does not run under ptrace.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '" + log +
        "' '" BRISKO_ATOMIC_COMMIT_CHILD "' '" + target + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(Contents(target), "the new backup");

    std::ifstream in(log);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);)
        if (line.find(") = 0") != std::string::npos)
            calls.push_back(line);
    std::filesystem::remove(log);
    const auto first = [&](const auto& matches) {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (matches(calls[i]))
                return static_cast<int>(i);
        return -1;
    };
    const auto isSync = [](const std::string& call) {
        return call.find("fsync(") != std::string::npos ||
               call.find("fdatasync(") != std::string::npos;
    };
    const int fileSynced = first([&](const std::string& call) {
        return isSync(call) && call.find(".part>)") != std::string::npos;
    });
    const int renamed = first([&](const std::string& call) {
        return call.find("rename") != std::string::npos &&
               call.find("\"" + target + "\"") != std::string::npos;
    });
    const int folderSynced = first([&](const std::string& call) {
        return isSync(call) && call.find("<" + Folder + ">)") != std::string::npos;
    });
    std::string seen;
    for (const std::string& call : calls)
        seen += call + "\n";
    ASSERT_GE(fileSynced, 0) << "the new file was never synced:\n" << seen;
    ASSERT_GE(renamed, 0) << "no rename onto the name:\n" << seen;
    ASSERT_GE(folderSynced, 0) << "the folder was never synced:\n" << seen;
    EXPECT_LT(fileSynced, renamed) << seen;
    EXPECT_GT(folderSynced, renamed) << seen;
}
