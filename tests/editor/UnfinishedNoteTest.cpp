// A backup or restore that the program's end cuts short leaves a note in the settings store,
// which the next start tells once.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/DeviceClock.h"
#include "editor/EditorCommands.h"
#include "editor/PageOptions.h"
#include "platform/Clock.h"
#include "tests/editor/ContentFixture.h"

namespace {

namespace headless = platform::headless;

// The platform's clock for the waits for the pedal, with the program asked to end at one of
// them, as by a SIGTERM in the middle of the work; what the settings store held just before is
// kept.
class EndingClock final : public DeviceClock {
public:
    EndingClock(int atSleep, std::function<std::string()> look) : AtSleep(atSleep), Look(look) {
        SetDeviceClock(this);
    }
    ~EndingClock() override { SetDeviceClock(nullptr); }
    std::uint32_t NowMs() override { return platform::NowMs(); }
    void SleepMs(std::uint32_t ms) override {
        if (++Sleeps == AtSleep) {
            Seen = Look();
            platform::RequestTermination();
        }
        platform::SleepUnlessTerminated(ms);
    }
    int AtSleep;
    std::function<std::string()> Look;
    int Sleeps = 0;
    std::string Seen;
};

class Unfinished : public contenttest::Content {
public:
    std::string File() { return (*Files / "all.brisko_all").string(); }
    void SaveAll() { SaveBackupWithCommand(File()); }
    void Restore() { RestoreDropped(File()); }
    std::string Note() {
        std::string note;
        Store().ReadString(CPrefs::KeyPath, "UnfinishedOperation", note);
        return note;
    }
    // The program ended and started again on the same settings.
    void StartAgain() {
        Editor->close();
        Effect.reset();
        Editor = nullptr;
        HidDeviceRegistry.clear();
        ExitFramework();
        platform::StopBackend();
        ASSERT_TRUE(platform::StartBackend(platform::BackendKind::Headless));
        headless::ResetModalScript();
        InitFramework();
        MakeMainWindow();
        Open();
        for (int i = 0; i < 3; ++i)
            Tick();
    }
    TempFolder Files;
};

// How far the work got, as the note tells it: the count between the two parts, and the text
// rebuilt from it with the format.
void ExpectNote(const std::string& note, const char* format, const std::string& file) {
    const std::string head(format, std::strstr(format, "%"));
    ASSERT_EQ(note.rfind(head, 0), 0u) << note;
    unsigned count = 0;
    ASSERT_EQ(std::sscanf(note.c_str() + head.size(), "%u", &count), 1) << note;
    char expected[512];
    if (std::strstr(format, "%u"))
        std::snprintf(expected, sizeof expected, format, count, file.c_str());
    else
        std::snprintf(expected, sizeof expected, format,
                      (std::to_string(count) + (count == 1 ? " preset" : " presets")).c_str(),
                      file.c_str());
    EXPECT_EQ(note, expected);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 100u);
}

struct NoteRow {
    const char* What;
    std::function<void(Unfinished&)> Work;
    // The note while the work runs (what a program killed then leaves), and the one a request
    // to end the program leaves, with how far the work got.
    const char* During;
    const char* Ended;
};

class NoteRows : public Unfinished, public ::testing::WithParamInterface<NoteRow> {};

TEST_P(NoteRows, TheNextStartTellsItOnce) {
    const NoteRow& row = GetParam();
    Open();
    Tick();
    if (std::string(row.What) == "restore")
        SaveAll();
    const size_t boxes = BoxTexts().size();
    {
        EndingClock ending(3, [this] { return Note(); });
        row.Work(*this);
        ASSERT_TRUE(platform::TerminationRequested());
        char during[512];
        std::snprintf(during, sizeof during, row.During, File().c_str());
        EXPECT_EQ(ending.Seen, during);
    }
    // Nothing told as the program ends; the note stays for the next start.
    const std::vector<std::string> texts = BoxTexts();
    EXPECT_EQ(texts.size(), boxes + (std::string(row.What) == "restore" ? 2 : 1))
        << texts.back();
    ExpectNote(Note(), row.Ended, File());
    const std::string note = Note();

    StartAgain();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{note});
    EXPECT_EQ(Note(), "");
    StartAgain();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

const NoteRow NoteCases[] = {
    {"backup", [](Unfinished& t) { t.SaveAll(); },
     "The last backup was not finished: the editor was ended during it, and the file \"%s\" was "
     "not saved. The Brisko may be on another preset, with its mode off.",
     "The last backup was not finished: the editor was ended after %s, and the file \"%s\" was "
     "not saved."},
    {"restore", [](Unfinished& t) { t.Restore(); },
     "The last restore was not finished: the editor was ended during it. The Brisko holds only "
     "part of the backup \"%s\" and its mode may be off: load the backup again.",
     "The last restore was not finished: the editor was ended after %u of 100 presets. The "
     "Brisko holds only part of the backup \"%s\" and its mode may be off: load the backup "
     "again."},
};

INSTANTIATE_TEST_SUITE_P(Work, NoteRows, ::testing::ValuesIn(NoteCases),
                         [](const ::testing::TestParamInfo<NoteRow>& info) {
                             return std::string(info.param.What);
                         });

// A backup or restore that ends, whole or told, leaves nothing for the next start.
TEST_F(Unfinished, WorkThatEndsLeavesNoNote) {
    Open();
    Tick();
    SaveAll();
    Restore();
    EXPECT_EQ(Note(), "");
    const size_t boxes = BoxTexts().size();
    StartAgain();
    EXPECT_EQ(BoxTexts().size(), 0u) << boxes;
}

} // namespace
