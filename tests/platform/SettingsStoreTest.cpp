/*
 * Exercises a settings store that answers like a registry but keeps its keys and values in a text
 * file. The tests built on the fixture first point XDG_CONFIG_HOME at a temporary folder, so the
 * per-user store works there. They drive the store through its calls and check the file with plain
 * streams and system calls, or plant a file, link or folder first and see what the store makes of
 * it. Calls that might block run on a thread with a time bound, and competing writers run as
 * separate helper processes. A last group works on the in-memory data and its text form with no
 * file at all.
 */
#include "platform/SettingsStore.h"
#include "platform/Programs.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

using namespace platform;

namespace {

// The path is relative to HKEY_CURRENT_USER: callers leave that root out, while the header line in
// the file carries it, as the first test shows.
constexpr const char* Key = "SOFTWARE\\Kestro\\Brisko\\1.00";

// Member order matters. Folder must exist before Config takes its path, and Config must be set
// before a test asks S for its file. Members go in reverse order, so Config ends before the folder
// it points to.
struct Store : ::testing::Test {
    TempFolder Folder;
    ScopedEnv Config{"XDG_CONFIG_HOME", (*Folder).string()};
    SettingsStore& S = SettingsStore::User();

    std::string FileText() const { return TextOf(S.File().string()); }
    // Returns an empty string when the file can't be opened, so a missing file and an empty one
    // look alike here; tests that care check existence as well. Binary mode keeps CR LF and zero
    // bytes as they are.
    static std::string TextOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Plants file contents behind the store's back. The folder is made first because a stream does
    // not create it, and the temporary stream closes at the end of its statement, so the bytes are
    // in the file before the next store call. Earlier contents are cut off.
    void WriteFile(const std::string& text) const {
        std::filesystem::create_directories(S.File().parent_path());
        std::ofstream(S.File(), std::ios::binary) << text;
    }
};

// Unsets an environment variable for a scope and puts the old value back.
class ScopedUnset {
public:
    // The old value is copied before unsetenv, because the pointer from getenv may not outlive the
    // change. The name is kept as a bare pointer, so it must outlive this object; the callers pass
    // literals.
    explicit ScopedUnset(const char* name) : Name(name) {
        if (const char* old = std::getenv(name))
            Old = old;
        unsetenv(name);
    }
    // A variable that was not set at the start is left alone here, not set to an empty text.
    ~ScopedUnset() {
        if (Old)
            setenv(Name, Old->c_str(), 1);
    }
    // A copy would put the old value back a second time, perhaps after the scope had ended, so
    // copying is ruled out.
    ScopedUnset(const ScopedUnset&) = delete;
    ScopedUnset& operator=(const ScopedUnset&) = delete;

private:
    const char* Name;
    // Empty means the variable did not exist, which differs from one that existed with an empty
    // value.
    std::optional<std::string> Old;
};

// Runs a call of the store on a thread of its own. When it has not returned within the bound,
// release() is called to set the stuck call free (so the test ends), and the result is empty.
template <typename Call>
std::optional<StoreResult> WithinBound(Call call, std::chrono::milliseconds bound,
                                       const std::function<void()>& release) {
    // The promise carries the result from the worker to this thread. The call must not throw: an
    // exception leaving the thread's function would end the whole test program.
    std::promise<StoreResult> done;
    std::future<StoreResult> result = done.get_future();
    // The lambda holds references to locals of this function, so the thread has to be joined
    // before they go.
    std::thread worker([&] { done.set_value(call()); });
    const bool returned = result.wait_for(bound) == std::future_status::ready;
    // This must come before the join: a call that is still stuck would otherwise keep join()
    // waiting for good.
    if (!returned)
        release();
    worker.join();
    // A late result is dropped even if the call succeeded once it was released. An empty optional
    // equals no StoreResult, so a comparison in the test fails for a call that came back too late.
    if (!returned)
        return std::nullopt;
    return result.get();
}

} // namespace

TEST_F(Store, LivesUnderTheConfigFolderAsAPrivateRegeditFile) {
    // Only the path is compared here, before anything has been written.
    EXPECT_EQ(S.File(), *Folder / "Kestro" / "settings.reg");
    ASSERT_EQ(S.SetString(Key, "Topmost", "0"), StoreResult::Ok);
    ASSERT_EQ(S.SetDword(Key, "MainWindow_p", 0x00D70280), StoreResult::Ok);
    // The exact text pins the format: header, blank line, key with its root, then values in the
    // order they were set, not sorted. A dword is written as eight lower-case hex digits, so
    // 0x00D70280 keeps its leading zeros.
    EXPECT_EQ(FileText(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n"
                          "\"Topmost\"=\"0\"\n\"MainWindow_p\"=dword:00d70280\n");
    struct stat info {};
    ASSERT_EQ(stat(S.File().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 gives the owner alone
    // read and write, and 0700 below does the same for the folder, with search added.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(S.File().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A lock file may stay after a change, but a temporary file used in writing may not.
    for (const auto& entry : std::filesystem::directory_iterator(S.File().parent_path()))
        EXPECT_TRUE(entry.path() == S.File() || entry.path().extension() == ".lock")
            << "left behind: " << entry.path();
}

TEST_F(Store, AnswersWithTheOutcomesOfTheRegistry) {
    ValueType type{};
    uint32_t size = 0;
    // Four bytes are too few for the five of "12345" below, and the 'x' filling shows whether a
    // refused query wrote to the buffer.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(S.OpenKey(Key), StoreResult::NoKey);
    // A missing key is reported ahead of a missing value. The same query answers NoValue further
    // down, once CreateKey has made the key.
    EXPECT_EQ(S.QueryValue(Key, "Topmost", type, buffer, 4, size), StoreResult::NoKey);
    ASSERT_EQ(S.CreateKey(Key), StoreResult::Ok);
    EXPECT_EQ(S.OpenKey(Key), StoreResult::Ok);
    EXPECT_EQ(S.OpenKey("SOFTWARE\\Kestro"), StoreResult::Ok) << "a key above exists too";
    EXPECT_EQ(S.QueryValue(Key, "Topmost", type, buffer, 4, size), StoreResult::NoValue);

    // Texts keep exactly the bytes given: no terminating zero is added.
    ASSERT_EQ(S.SetString(Key, "Pot Control", "12345"), StoreResult::Ok);
    // On TooLarge the size still comes back, so a caller can learn it needs 5 bytes and ask again
    // with a larger buffer, as the next query does.
    EXPECT_EQ(S.QueryValue(Key, "Pot Control", type, buffer, 4, size), StoreResult::TooLarge);
    EXPECT_EQ(size, 5u) << "the size needed";
    EXPECT_EQ(buffer[0], 'x') << "the buffer is untouched";
    char large[8] = {};
    ASSERT_EQ(S.QueryValue(Key, "pot control", type, large, 8, size), StoreResult::Ok)
        << "names compare without case";
    EXPECT_EQ(type, ValueType::String);
    EXPECT_EQ(std::string(large, size), "12345");

    uint32_t dword = 0;
    // Types are not converted: the text "12345" is not read as a number, nor the number 1 as a
    // text.
    EXPECT_EQ(S.ReadDword(Key, "Pot Control", dword), StoreResult::WrongType);
    std::string text;
    S.SetDword(Key, "EnableFastPlots", 1);
    EXPECT_EQ(S.ReadString(Key, "EnableFastPlots", text), StoreResult::WrongType);
    EXPECT_EQ(S.ReadDword(Key, "ENABLEFASTPLOTS", dword), StoreResult::Ok);
    EXPECT_EQ(dword, 1u);
    // The last argument is a limit in bytes: five bytes of text against a limit of 4.
    EXPECT_EQ(S.ReadString(Key, "Pot Control", text, 4), StoreResult::TooLarge);
    EXPECT_EQ(S.DeleteValue(Key, "Pot Control"), StoreResult::Ok);
    EXPECT_EQ(S.ReadString(Key, "Pot Control", text), StoreResult::NoValue);

    // A dword takes exactly four bytes, so a size of 3 is refused instead of being padded.
    EXPECT_EQ(S.SetValue(Key, "Bad", ValueType::Dword, &dword, 3), StoreResult::Failed);
    // Written into the file as it stands, this key name would close its header line and open a
    // second key. Names with line breaks are refused for keys and values alike, whereas the bytes
    // of a text may hold them, as the next test shows.
    EXPECT_EQ(S.SetString("SOFTWARE\\Kestro]\n[Other", "x", "y"), StoreResult::Failed);
    EXPECT_EQ(S.SetString(Key, "line\nbreak", "y"), StoreResult::Failed);
}

TEST_F(Store, KeepsAnyBytesOfTextsAndBinaryValues) {
    // Ten bytes: a quote, a backslash, a line feed, a zero and 0xFF among plain letters. The
    // explicit length is needed, since a string built from the bare literal would stop at the zero
    // after seven.
    const std::string odd("a\"b\\c\nd\0e\xff", 10);
    const std::vector<uint8_t> blob = {0, 1, 0xFE, 0xFF};
    ASSERT_EQ(S.SetValue(Key, "Odd", ValueType::String, odd.data(), 10), StoreResult::Ok);
    ASSERT_EQ(S.SetValue(Key, "Quote\"Name", ValueType::Binary, blob.data(), 4), StoreResult::Ok);
    ASSERT_EQ(S.SetString(Key, "Empty", ""), StoreResult::Ok);
    std::vector<uint8_t> data;
    // ReadValue returns all ten bytes, zero included, while ReadString below ends at the zero and
    // gives the first seven.
    ASSERT_EQ(S.ReadValue(Key, "Odd", ValueType::String, data), StoreResult::Ok);
    EXPECT_EQ(std::string(data.begin(), data.end()), odd);
    ASSERT_EQ(S.ReadValue(Key, "Quote\"Name", ValueType::Binary, data), StoreResult::Ok);
    EXPECT_EQ(data, blob);
    std::string text;
    ASSERT_EQ(S.ReadString(Key, "Odd", text), StoreResult::Ok);
    EXPECT_EQ(text, std::string("a\"b\\c\nd")) << "read as a C string";
    ASSERT_EQ(S.ReadString(Key, "Empty", text), StoreResult::Ok);
    EXPECT_EQ(text, "");
}

TEST_F(Store, ADamagedFileReadsAsEmptyAndIsReplacedAtTheNextWrite) {
    // Each entry breaks one rule of the format: no header, a value before any key, a dword with
    // two digits, a digit that is not hex, a missing end quote, an unsupported value type, another
    // root, a key line without its bracket.
    const char* damaged[] = {
        "",
        "garbage",
        "REGEDIT4\n\"Orphan\"=\"1\"\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n\"T\"=dword:12\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n\"T\"=hex:0,zz\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n\"T\"=\"unterminated\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n\"T\"=hex(4):01,02\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00\n",
    };
    int n = 0;
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // The tail makes even the first, empty entry two bytes long, so there is something to keep
        // aside. It also checks that the copy holds a zero byte and 0xFF unchanged.
        const std::string bytes = std::string(text) + std::string("\0\xff", 2);
        WriteFile(bytes);
        uint32_t value = 0;
        // One bad line discards the whole file: although several entries name this key in a good
        // header, the answer is NoKey, not NoValue.
        EXPECT_EQ(S.ReadDword(Key, "T", value), StoreResult::NoKey);
        ASSERT_EQ(S.SetDword(Key, "MainWindow_p", 7), StoreResult::Ok);
        EXPECT_EQ(S.ReadDword(Key, "MainWindow_p", value), StoreResult::Ok);
        EXPECT_EQ(value, 7u);
        // The key exists now because of the write just made, but nothing from the damaged text was
        // carried over, hence NoValue.
        EXPECT_EQ(S.ReadDword(Key, "T", value), StoreResult::NoValue);
        // The damaged text was kept beside the file before it was replaced, once, and no
        // earlier copy was overwritten.
        ASSERT_EQ(S.SetDword(Key, "MainWindow_p", 8), StoreResult::Ok);
        // The copies are numbered from the second on: round 0 expects ".bad", round 1 ".bad.1",
        // and the ninth and last round ".bad.8". The number after that must not exist, which shows
        // that the second write, made on a sound file, kept no further copy.
        std::string bad = S.File().string() + ".bad" + (n ? "." + std::to_string(n) : "");
        EXPECT_EQ(TextOf(bad), bytes);
        EXPECT_FALSE(std::filesystem::exists(S.File().string() + ".bad." + std::to_string(n + 1)));
        ++n;
    }
    // After all nine rounds the first copy still holds the two bytes of round 0.
    EXPECT_EQ(TextOf(S.File().string() + ".bad"), std::string("\0\xff", 2));
    // What a person may write by hand reads well: other case, CR LF, the default value,
    // comments and blank lines.
    WriteFile("; saved by hand\nREGEDIT4\r\n\r\n;\r\n"
              "[hkey_current_user\\software\\kestro\\brisko\\1.00]\r\n"
              "; the position\r\n\r\n@=\"d\"\r\n\"Topmost\"=hex(1):31\r\n");
    std::string text;
    // The value was given as hex(1):31, a text spelled out in bytes. The single byte 0x31 is the
    // character "1".
    EXPECT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::Ok);
    EXPECT_EQ(text, "1");
    // An empty value name stands for the default value, written as @ in the file.
    EXPECT_EQ(S.ReadString(Key, "", text), StoreResult::Ok);
    EXPECT_EQ(text, "d");
    // The copy left by the rounds above has to go first, or the check at the end could not tell
    // whether this write made one.
    std::filesystem::remove(S.File().string() + ".bad");
    ASSERT_EQ(S.SetString(Key, "Keep", "x"), StoreResult::Ok);
    EXPECT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::Ok);
    EXPECT_EQ(text, "1");
    EXPECT_FALSE(std::filesystem::exists(S.File().string() + ".bad")) << "nothing was damaged";
}

// A file far larger than any settings file is not read (it would cost its size many times
// over): it reads as empty, and the next change moves it aside whole before writing anew.
TEST_F(Store, AFileAboveOneMebibyteIsNotReadAndIsMovedAsideAtTheNextChange) {
    const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n"
                             "\"Topmost\"=\"1\"\n";
    // The two sizes lie on either side of the limit: 1048576 bytes are still read, one byte more
    // is not.
    for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        SCOPED_TRACE(size);
        const bool large = size > (1u << 20);
        std::string text = head;
        // Comment lines up to the size: a well-formed file either way.
        while (text.size() < size) {
            // Each round adds a comment of at most 80 bytes: a semicolon, up to 78 times 'x' and a
            // line feed. Near the end, left - 2 shortens the filling, so 2 bytes left give ";\n".
            // With 1 left only a line feed fits, so the text ends exactly at the size.
            const std::size_t left = size - text.size();
            text += left > 1 ? ";" + std::string(std::min<std::size_t>(left - 2, 78), 'x') + "\n"
                             : "\n";
        }
        ASSERT_EQ(text.size(), size);
        WriteFile(text);
        std::string value;
        EXPECT_EQ(S.ReadString(Key, "Topmost", value), large ? StoreResult::NoKey : StoreResult::Ok);
        EXPECT_EQ(TextOf(S.File().string()), text) << "a read changes nothing";

        ASSERT_EQ(S.SetString(Key, "Pot Control", "1"), StoreResult::Ok);
        const std::string bad = S.File().string() + ".bad";
        // The file within the limit is sound and simply rewritten; only the larger one is moved
        // aside.
        EXPECT_EQ(std::filesystem::exists(bad), large);
        if (large) {
            EXPECT_EQ(TextOf(bad), text) << "kept whole beside it";
            EXPECT_EQ(FileText(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\"
                                  "1.00]\n\"Pot Control\"=\"1\"\n");
        } else {
            // The value planted in the head survives the write. Without the filling, the file is
            // one header, one key and two short values, far below the bound of 200 bytes.
            EXPECT_EQ(S.ReadString(Key, "Topmost", value), StoreResult::Ok);
            EXPECT_LT(FileText().size(), 200u) << "the comments are not kept";
        }
        // Clears the way for the next round. Removing a file that is not there is no error, as in
        // the first round.
        std::filesystem::remove(bad);
    }
}

TEST_F(Store, ASymlinkedFileIsReadAndWrittenAtItsTarget) {
    namespace fs = std::filesystem;
    const std::string old = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n"
                            "\"Topmost\"=\"1\"\n\"Keep\"=\"important\"\n";
    struct Case {
        const char* Link;   // as written in the link
        const char* Target; // where the file lives, under the temporary folder
        bool Exists;
    };
    const Case cases[] = {
        {"../dotfiles/brisko.reg", "dotfiles/brisko.reg", true},
        {"", "dotfiles/absolute.reg", true}, // an absolute link
        {"chain", "dotfiles/chained.reg", true},
        {"../dotfiles/new.reg", "dotfiles/new.reg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        // Both folders are emptied, so a link, target or lock from the round before can't satisfy
        // a check in this one.
        fs::remove_all(*Folder / "Kestro");
        fs::remove_all(*Folder / "dotfiles");
        fs::create_directories(*Folder / "Kestro");
        fs::create_directories(*Folder / "dotfiles");
        const fs::path target = *Folder / c.Target;
        if (c.Exists) {
            std::ofstream(target, std::ios::binary) << old;
            // 0640 differs from the 0600 of a new file, so the check of the mode below can tell
            // kept bits from freshly chosen ones.
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        }
        const std::string chain = (*Folder / "Kestro" / "chain").string();
        // Makes two hops: settings.reg leads to chain, and chain leads to the target. The relative
        // links in the table start from the folder that holds the link, hence the "../".
        if (std::string(c.Link) == "chain")
            fs::create_symlink(target, chain);
        // An empty Link in the table stands for the target's full path, known only once the
        // temporary folder exists.
        const std::string link = *c.Link ? c.Link : target.string();
        fs::create_symlink(link, S.File());

        std::string text;
        // A link whose target does not exist yet reads like an absent file, and the write that
        // follows creates the target instead of replacing the link.
        EXPECT_EQ(S.ReadString(Key, "Keep", text), c.Exists ? StoreResult::Ok : StoreResult::NoKey);
        ASSERT_EQ(S.SetString(Key, "MainWindow_p", "10,10"), StoreResult::Ok);
        ASSERT_TRUE(fs::is_symlink(S.File())) << "the link stays in place";
        EXPECT_EQ(fs::read_symlink(S.File()).string(), link);
        const std::string saved = TextOf(target.string());
        EXPECT_NE(saved.find("\"MainWindow_p\"=\"10,10\""), std::string::npos) << saved;
        EXPECT_EQ(saved.find("\"Keep\"=\"important\"") != std::string::npos, c.Exists) << saved;
        EXPECT_EQ(saved.find("\"Topmost\"=\"1\"") != std::string::npos, c.Exists) << saved;
        struct stat info {};
        // lstat does not follow links, so this proves that the target itself is still a regular
        // file.
        ASSERT_EQ(lstat(target.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // The file a link leads to keeps the bits the user gave it; a new one is private.
        EXPECT_EQ(info.st_mode & 0777, c.Exists ? 0640u : 0600u);
        // The lock sits beside the target, where the data goes.
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            EXPECT_TRUE(entry.path() == target || entry.path() == target.string() + ".lock")
                << "left behind: " << entry.path();
        // A lock beside the link would not meet one taken by a program that opens the target
        // directly.
        for (const auto& entry : fs::directory_iterator(S.File().parent_path()))
            EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
    }
}

TEST_F(Store, AFileThatCannotBeReadIsNeverReplaced) {
    namespace fs = std::filesystem;
    // Each way fails for root too: a folder in place of the file, a link that leads to itself,
    // a link to a folder, a link to a device. Each failure says what is wrong.
    enum class Kind { Folder, Loop, LinkToFolder, LinkToDevice };
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::Folder, "it is a folder, not a file"},
        {Kind::Loop, "it is a link that leads nowhere or round in a circle"},
        {Kind::LinkToFolder, "it is a folder, not a file"},
        {Kind::LinkToDevice, "it is not a regular file but a device, a pipe or a socket"},
    };
    for (const auto& [kind, reason] : kinds) {
        SCOPED_TRACE(reason);
        fs::remove_all(*Folder / "Kestro");
        fs::create_directories(*Folder / "Kestro");
        // For Kind::Folder the store's own path becomes a folder. For Kind::Loop this path is
        // never created; it just gives the last check a name to compare with.
        fs::path folder = kind == Kind::Folder ? S.File() : *Folder / "Kestro" / "elsewhere";
        if (kind == Kind::LinkToDevice) {
            fs::create_symlink("/dev/null", S.File());
            folder = S.File();
        } else if (kind != Kind::Loop) {
            fs::create_directories(folder);
            // A file inside makes the folder non-empty, so a later check can see that it was
            // neither emptied nor replaced.
            std::ofstream(folder / "inside") << "kept";
        }
        // The link names itself, so following it never arrives at a file.
        if (kind == Kind::Loop)
            fs::create_symlink("settings.reg", S.File());
        if (kind == Kind::LinkToFolder)
            fs::create_symlink("elsewhere", S.File());

        uint32_t value = 0;
        std::string text;
        // Reads can't tell this from an absent file and answer NoKey; changes answer Failed. The
        // reason is available from LastFailure() after the failed change.
        EXPECT_EQ(S.OpenKey(Key), StoreResult::NoKey);
        EXPECT_EQ(S.ReadDword(Key, "MainWindow_p", value), StoreResult::NoKey);
        EXPECT_EQ(S.SetDword(Key, "MainWindow_p", 7), StoreResult::Failed);
        EXPECT_EQ(S.SetString(Key, "Topmost", "1"), StoreResult::Failed);
        EXPECT_EQ(S.CreateKey(Key), StoreResult::Failed);
        EXPECT_EQ(S.DeleteValue(Key, "Topmost"), StoreResult::Failed);
        EXPECT_EQ(S.LastFailure(), reason);

        if (kind == Kind::LinkToDevice) {
            EXPECT_EQ(fs::read_symlink(S.File()), "/dev/null");
            EXPECT_TRUE(fs::is_character_file("/dev/null"));
            // As the lock belongs beside a link's target, following this link blindly would have
            // put one in /dev.
            EXPECT_FALSE(fs::exists("/dev/null.lock")) << "nothing is made beside the device";
        }
        if (kind == Kind::Loop) {
            EXPECT_EQ(fs::read_symlink(S.File()), "settings.reg");
        }
        if (kind == Kind::LinkToFolder) {
            EXPECT_EQ(fs::read_symlink(S.File()), "elsewhere");
        }
        if (kind == Kind::Folder || kind == Kind::LinkToFolder) {
            EXPECT_TRUE(fs::is_directory(folder));
            EXPECT_EQ(TextOf((folder / "inside").string()), "kept");
            // Just "inside" may be there: no lock and no temporary file in the folder the path
            // leads to.
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        }
        for (const auto& entry : fs::directory_iterator(S.File().parent_path()))
            EXPECT_TRUE(entry.path() == S.File() || entry.path() == folder ||
                        entry.path().extension() == ".lock")
                << "left behind: " << entry.path();
    }
}

TEST_F(Store, TwoProcessesWritingLoseNoValue) {
    // Must agree with the "40" passed to both helpers below.
    constexpr int Count = 40;
    std::string file = S.File().string();
    RunResult first, second;
    // RunAndWait blocks until its process ends, so each call gets a thread to let the two overlap.
    // A change rewrites the whole file; without a lock around reading and writing, one process
    // could put back a file that lacks the other's latest value.
    std::thread a([&] { first = RunAndWait(PLATFORM_HELPER, {"store", file, "a", "40"}); });
    std::thread b([&] { second = RunAndWait(PLATFORM_HELPER, {"store", file, "b", "40"}); });
    a.join();
    b.join();
    ASSERT_TRUE(first.Started && second.Started);
    EXPECT_EQ(first.ExitCode, 0);
    EXPECT_EQ(second.ExitCode, 0);
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < Count; ++i) {
            // 99 is outside the expected 0 to 39, so a read that left the variable alone would not
            // pass.
            uint32_t value = 99;
            ASSERT_EQ(S.ReadDword(Key, prefix + std::to_string(i), value), StoreResult::Ok)
                << prefix << i;
            EXPECT_EQ(value, static_cast<uint32_t>(i));
        }
}

// Does not use the fixture, which would set XDG_CONFIG_HOME and so hide the fallbacks tested here.
TEST(UserStore, WithoutAUsableHomeTheFolderComesFromTheUserDatabaseAndNeverATemporaryOne) {
    ScopedUnset config("XDG_CONFIG_HOME");
    // getpwuid returns a shared record that a later lookup may overwrite, so the expected path is
    // built from it at once, before the store is asked.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::filesystem::path expected =
        std::filesystem::path(user->pw_dir) / ".config" / "Kestro" / "settings.reg";
    {
        ScopedUnset home("HOME");
        EXPECT_EQ(SettingsStore::User().File(), expected);
    }
    // Just an absolute HOME counts. The empty one, the relative one and a bare tilde, which no
    // shell has expanded here, give way to the home folder in the user database.
    for (const char* home : {"", "relative/home", "~"}) {
        ScopedEnv set("HOME", home);
        EXPECT_EQ(SettingsStore::User().File(), expected) << home;
    }
    ScopedEnv set("HOME", "/home/elsewhere");
    EXPECT_EQ(SettingsStore::User().File(), "/home/elsewhere/.config/Kestro/settings.reg");
}

TEST_F(Store, AFolderThatIsNotTheUsersOwnOrIsWritableByOthersIsNeitherReadNorWritten) {
    namespace fs = std::filesystem;
    const fs::path victim = *Folder / "profile";
    const std::string good = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n"
                             "\"Topmost\"=\"1\"\n";
    enum class Kind { WritableByOthers, OtherOwner, LinkIntoAnOpenFolder };
    for (Kind kind : {Kind::WritableByOthers, Kind::OtherOwner, Kind::LinkIntoAnOpenFolder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        fs::remove_all(*Folder / "Kestro");
        fs::remove_all(*Folder / "open");
        fs::create_directories(*Folder / "Kestro");
        // Written anew each round, because the last write of a round may go through the link and
        // change this file.
        std::ofstream(victim) << "keep me";
        fs::path folder = *Folder / "Kestro";
        if (kind == Kind::LinkIntoAnOpenFolder) {
            // The user's own folder links to a file in a folder that anybody may write to.
            folder = *Folder / "open";
            fs::create_directories(folder);
            fs::create_symlink(folder / "settings.reg", S.File());
            std::ofstream(folder / "settings.reg") << good;
        } else {
            // Another user made the folder first and planted a link to the victim's file.
            fs::create_symlink(victim, S.File());
        }
        if (kind == Kind::OtherOwner) {
            if (geteuid() != 0)
                GTEST_SKIP() << "giving a folder away takes root";
            // The process runs as root here, so giving the folder another owner makes it no longer
            // the user's own.
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        } else {
            // An explicit chmod is needed, as the mode of a newly made folder is cut down by the
            // umask.
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        }
        std::string text;
        // In the last kind the linked file is well-formed and holds Topmost, so NoKey shows that
        // the folder alone decides, not the contents.
        EXPECT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::NoKey);
        EXPECT_EQ(S.OpenKey(Key), StoreResult::NoKey);
        EXPECT_EQ(S.SetString(Key, "Topmost", "0"), StoreResult::Failed);
        EXPECT_EQ(S.CreateKey("SOFTWARE\\Other"), StoreResult::Failed);
        EXPECT_EQ(S.DeleteValue(Key, "Topmost"), StoreResult::Failed);
        EXPECT_EQ(S.LastFailure(),
                  "it, or a folder on its way, is not the user's own or can be changed by others");
        // Has to be checked before the folder is given back: in the first two kinds the write
        // below goes through the link to this very file.
        EXPECT_EQ(TextOf(victim.string()), "keep me");
        if (kind == Kind::LinkIntoAnOpenFolder) {
            EXPECT_EQ(TextOf((folder / "settings.reg").string()), good);
        }
        chmod(folder.c_str(), 0700);
        if (kind == Kind::OtherOwner) {
            ASSERT_EQ(chown(folder.c_str(), geteuid(), getegid()), 0);
        }
        // Its own again, the folder is used as before.
        EXPECT_EQ(S.SetString(Key, "Topmost", "0"), StoreResult::Ok);
        EXPECT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::Ok);
        fs::remove(S.File());
    }
}

TEST_F(Store, AFifoInPlaceOfTheFileNeitherHangsAReadNorAWrite) {
    // Writing an empty file is just a way to get the folder made; the file then gives its place to
    // the FIFO.
    WriteFile("");
    std::filesystem::remove(S.File());
    ASSERT_EQ(mkfifo(S.File().c_str(), 0600), 0);
    // A call that waits for a writer at the FIFO's other end is set free by one.
    auto release = [&] {
        // Without waiting, this open succeeds only while somebody has the FIFO open for reading or
        // is blocked in opening it. With no reader it fails, hence the check of fd. Closing it
        // again gives a released reader the end of the file.
        int fd = open(S.File().c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    };
    const auto bound = std::chrono::seconds(5);
    std::string text;
    EXPECT_EQ(WithinBound([&] { return S.ReadString(Key, "Topmost", text); }, bound, release),
              StoreResult::NoKey);
    EXPECT_EQ(WithinBound([&] { return S.OpenKey(Key); }, bound, release), StoreResult::NoKey);
    // A write has to look at the old contents first, so it meets the FIFO as well; it fails
    // instead of replacing it.
    EXPECT_EQ(WithinBound([&] { return S.SetDword(Key, "Topmost", 1); }, bound, release),
              StoreResult::Failed);
    struct stat info {};
    ASSERT_EQ(lstat(S.File().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left in place";
}

TEST_F(Store, AChangeWaitsForABusyLockOnlySoLongThenFails) {
    // This first change also leaves the lock file behind, which the open below relies on, as it
    // does not create one.
    ASSERT_EQ(S.SetDword(Key, "Topmost", 1), StoreResult::Ok);
    // Another process holds the lock and does not let go.
    const std::string lockPath = S.File().string() + ".lock";
    int held = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock belongs to the opened file, not to the process, so this second opening shuts the
    // store out just as another process would.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    auto release = [&] { flock(held, LOCK_UN); };
    // A change that waited on would take the lock once it is let go, after 10 s, and succeed.
    EXPECT_EQ(WithinBound([&] { return S.SetDword(Key, "Topmost", 2); }, std::chrono::seconds(10),
                          release),
              StoreResult::Failed);
    // Reads need no lock: the file is only ever replaced whole.
    uint32_t value = 0;
    EXPECT_EQ(S.ReadDword(Key, "Topmost", value), StoreResult::Ok);
    // The old 1, not the 2 of the change that failed: giving up on the lock left the file alone.
    EXPECT_EQ(value, 1u);
    flock(held, LOCK_UN);
    close(held);
    EXPECT_EQ(S.SetDword(Key, "Topmost", 3), StoreResult::Ok);
    EXPECT_EQ(S.ReadDword(Key, "Topmost", value), StoreResult::Ok);
    EXPECT_EQ(value, 3u);
}

TEST_F(Store, TwoProcessesReachingOneFileByALinkAndDirectlyLoseNoValue) {
    namespace fs = std::filesystem;
    constexpr int Count = 60;
    fs::create_directories(*Folder / "dotfiles");
    fs::create_directories(S.File().parent_path());
    // One process goes through the link and the other names this file directly. No value is lost
    // only if both arrive at the same lock, which is why it sits beside the target.
    const fs::path target = *Folder / "dotfiles" / "brisko.reg";
    fs::create_symlink(target, S.File());
    RunResult first, second;
    const std::string count = std::to_string(Count);
    std::thread a([&] {
        first = RunAndWait(PLATFORM_HELPER, {"store", S.File().string(), "a", count});
    });
    std::thread b([&] {
        second = RunAndWait(PLATFORM_HELPER, {"store", target.string(), "b", count});
    });
    a.join();
    b.join();
    ASSERT_TRUE(first.Started && second.Started);
    EXPECT_EQ(first.ExitCode, 0);
    EXPECT_EQ(second.ExitCode, 0);
    // Counted instead of stopping at the first, so a failure shows how many of the 120 values were
    // lost.
    int missing = 0;
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < Count; ++i) {
            uint32_t value = 99;
            if (S.ReadDword(Key, prefix + std::to_string(i), value) != StoreResult::Ok ||
                value != static_cast<uint32_t>(i))
                ++missing;
        }
    EXPECT_EQ(missing, 0);
}

TEST_F(Store, AReadSeesEveryChangeMadeOutsideThisStore) {
    ASSERT_EQ(S.SetString(Key, "Topmost", "1"), StoreResult::Ok);
    std::string text;
    ASSERT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::Ok);
    // Another store (another process, say) replaces the file.
    SettingsStore other(S.File());
    ASSERT_EQ(other.SetString(Key, "Topmost", "2"), StoreResult::Ok);
    // "1" and "2" make files of equal length, so the size alone would not give this change away.
    ASSERT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::Ok);
    EXPECT_EQ(text, "2");
    // A hand edit in place, of another size.
    {
        std::ofstream edit(S.File(), std::ios::binary | std::ios::trunc);
        edit << "REGEDIT4\n[HKEY_CURRENT_USER\\" << Key << "]\n\"Topmost\"=\"three\"\n";
    }
    ASSERT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::Ok);
    EXPECT_EQ(text, "three");
    // Removed, then made again.
    std::filesystem::remove(S.File());
    // Once the file is gone the store answers NoKey; it does not go on serving what it read last.
    EXPECT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::NoKey);
    ASSERT_EQ(other.SetString(Key, "Topmost", "4"), StoreResult::Ok);
    ASSERT_EQ(S.ReadString(Key, "Topmost", text), StoreResult::Ok);
    EXPECT_EQ(text, "4");
}

TEST(SettingsData, ManyKeysAndValuesAreFoundByNameWhateverTheirCaseAndKeepTheirOrder) {
    SettingsData data;
    for (int k = 0; k < 30; ++k) {
        SettingsKey& key = data.MakeKey("Software\\Kestro\\Key" + std::to_string(k));
        for (int v = 0; v < 20; ++v) {
            // The byte is the sum of the two indices, so a value found under the wrong key or name
            // would usually show: Key7 with Value19 must give 26.
            const uint8_t byte = static_cast<uint8_t>(k + v);
            key.Set("Value" + std::to_string(v), ValueType::Binary, &byte, 1);
        }
    }
    SettingsKey* key = data.FindKey("SOFTWARE\\KESTRO\\KEY7");
    ASSERT_NE(key, nullptr);
    // The lookup ignored case, but the key keeps the spelling it was made with.
    EXPECT_EQ(key->GetName(), "Software\\Kestro\\Key7");
    ASSERT_NE(key->Find("value19"), nullptr);
    EXPECT_EQ(key->Find("VALUE19")->Bytes, std::vector<uint8_t>{26});
    // Removing values keeps the others findable and in order, above and below the size at
    // which the key keeps an index.
    for (int v = 0; v < 18; ++v)
        EXPECT_TRUE(key->Remove("value" + std::to_string(v))) << v;
    // Removing a name that is already gone reports false and changes nothing: Value18 and Value19
    // remain, in that order.
    EXPECT_FALSE(key->Remove("value0"));
    ASSERT_EQ(key->Values().size(), 2u);
    EXPECT_EQ(key->Values()[0].Name, "Value18");
    EXPECT_NE(key->Find("VALUE19"), nullptr);
    EXPECT_EQ(key->Find("Value3"), nullptr);
    const uint8_t again = 1;
    // Replaces type and bytes in place: the entry stays at index 1 instead of moving to the end.
    key->Set("value19", ValueType::String, &again, 1);
    EXPECT_EQ(key->Values()[1].Name, "Value19") << "a value set again keeps its name and place";
    EXPECT_EQ(key->Values()[1].Type, ValueType::String);

    // Keys above the ones made exist; their neighbours do not.
    EXPECT_TRUE(data.KeyExists("software"));
    EXPECT_TRUE(data.KeyExists("SOFTWARE\\kestro"));
    // A match must cover whole parts of the path: "Kest" is the beginning of "Kestro" but no key.
    EXPECT_FALSE(data.KeyExists("SOFTWARE\\Kest"));
    EXPECT_FALSE(data.KeyExists("SOFTWARE\\Kestro\\Key7\\Below"));
    // A key that exists merely because others lie below it has no entry of its own, so FindKey
    // gives null where KeyExists says true.
    EXPECT_EQ(data.FindKey("Software\\Kestro"), nullptr);

    // The text form reads back as it was written, and names given twice damage it.
    const std::string text = data.Serialise();
    std::optional<SettingsData> read = SettingsData::Parse(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Serialise(), text);
    // The text ends inside the last key, so the added line falls under Key29, and its name differs
    // from Value3 in case alone.
    std::string twice = text + "\"VALUE3\"=hex:01\n";
    EXPECT_FALSE(SettingsData::Parse(twice)) << "the last key holds Value3 already";
    EXPECT_FALSE(SettingsData::Parse(text + "[HKEY_CURRENT_USER\\software\\kestro\\key0]\n"));
    // A deep key, with an empty part in it, makes every key above it exist.
    data.MakeKey("Deep\\\\Below\\" + std::string(3000, 'x') + "\\End");
    EXPECT_TRUE(data.KeyExists("deep"));
    // The doubled backslash encloses a part with an empty name, and a trailing backslash names
    // that part, so this is a key of its own between Deep and Below.
    EXPECT_TRUE(data.KeyExists("DEEP\\"));
    EXPECT_TRUE(data.KeyExists("deep\\\\below"));
    EXPECT_FALSE(data.KeyExists("deep\\\\belo"));
    EXPECT_TRUE(data.KeyExists("deep\\\\below\\" + std::string(3000, 'X')));
}

TEST_F(Store, AFileWrittenByHandIsReadAndKeptThroughTheProgramsOwnWrites) {
    // As a user writes it with an editor: a blank line, the usual file mode, folder separators
    // of a path as they are.
    WriteFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Firmware Updater]\n"
              "\"path\"=\"/opt/kestro/bin/firmware-updater\"\n\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Kestro\\Brisko\\1.00]\n"
              "\"Count\"=dword:0000001e\n\"Blob\"=hex:01,02\n");
    ::chmod(S.File().c_str(), 0644);
    std::string path;
    // Mode 0644 lets others read the file but not change it, and the store accepts that.
    ASSERT_EQ(S.ReadString("SOFTWARE\\Kestro\\Firmware Updater", "path", path), StoreResult::Ok);
    EXPECT_EQ(path, "/opt/kestro/bin/firmware-updater");
    uint32_t count = 0;
    ASSERT_EQ(S.ReadDword(Key, "Count", count), StoreResult::Ok);
    // The digits are hex: 1e is 1 * 16 + 14 = 30.
    EXPECT_EQ(count, 30u);
    ASSERT_EQ(S.SetString(Key, "Topmost", "1"), StoreResult::Ok);
    // Emptied so that the second read has to fill it again; the text left from the first read
    // would pass otherwise.
    path.clear();
    ASSERT_EQ(S.ReadString("SOFTWARE\\Kestro\\Firmware Updater", "path", path), StoreResult::Ok);
    EXPECT_EQ(path, "/opt/kestro/bin/firmware-updater");
    // The write touched Topmost alone, yet the whole file was rewritten, so the values it did not
    // touch must come out in the same form.
    EXPECT_NE(FileText().find("\"Blob\"=hex:01,02\n"), std::string::npos);
}
