// Running a file dialog: the desktop's chooser program (or the test's script), then the rules
// the program relies on whatever chooser ran: the default extension, an existing file to open,
// an existing folder to save in, and the question before a file is replaced.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/NativeBackend.h"
#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"
#include "platform/Window.h"
#include "platform/modal/FileDialog.h"
#include "platform/modal/MessageBox.h"
#include "platform/modal/ModalScript.h"

extern char** environ;

namespace platform {

namespace {

// Where the folder of the last choice is kept between runs; no key: for this run only.
std::string FolderKey;
std::string FolderValue;
// The folder of this run's last choice, while the settings store does not hold it.
std::string RememberedFolder;

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string KeptFolder() {
    if (!RememberedFolder.empty() || FolderKey.empty())
        return RememberedFolder;
    std::string folder;
    if (SettingsStore::User().ReadString(FolderKey, FolderValue, folder, 4096) != StoreResult::Ok ||
        folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos)
        return {};
    return folder;
}

void KeepFolder(const std::string& folder) {
    if (!FolderKey.empty() &&
        SettingsStore::User().SetString(FolderKey, FolderValue, folder) == StoreResult::Ok) {
        RememberedFolder.clear();
        return;
    }
    RememberedFolder = folder;
}

std::string StartFolder(const FileDialogRequest& request) {
    if (IsDirectory(request.InitialDirectory))
        return request.InitialDirectory;
    if (const std::string kept = KeptFolder(); IsDirectory(kept))
        return kept;
    const char* home = std::getenv("HOME");
    if (home && IsDirectory(home))
        return home;
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The first executable of this name on PATH.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        // An empty element of PATH stands for the current folder.
        const std::string_view folder = colon == 0 || rest.empty() ? "." : rest.substr(0, colon);
        std::string candidate(folder);
        candidate += '/';
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0 && !IsDirectory(candidate))
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

// What a chooser program gave back.
struct ChooserRun {
    std::mutex Mutex;
    std::condition_variable Ended;
    std::string Output;
    int Status = -1;
    bool Finished = false;
    // Written to stop the reader from waiting for the pipe.
    int Stop = -1;

    ~ChooserRun() {
        if (Stop >= 0)
            close(Stop);
    }
};

// How long the chooser has, once the program is ending, to go after it is asked to, and again
// after it is made to: whatever it started may hold its pipe open for good.
constexpr std::chrono::milliseconds ChooserEndBound{300};

// The program is ending while the chooser runs: the chooser and everything it started go, and
// neither its pipe nor its end is waited for beyond the bounds. True when the reader has ended.
bool EndChooser(ChooserRun& run, pid_t pid) {
    std::unique_lock<std::mutex> lock(run.Mutex);
    // The chooser is not collected before Finished is set under the lock, so its number, and with
    // it its group's, cannot yet belong to anyone else when it is signalled here.
    if (!run.Finished)
        kill(-pid, SIGTERM);
    if (run.Ended.wait_for(lock, ChooserEndBound, [&run] { return run.Finished; }))
        return true;
    kill(-pid, SIGKILL);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(run.Stop, &one, sizeof one);
    return run.Ended.wait_for(lock, ChooserEndBound, [&run] { return run.Finished; });
}

// The chooser is another program, whose window the desktop does not know to be the owner's
// dialog (not every chooser stands over the window it is given): once it shows, it is made to
// stand over the owner as the program's own boxes do, and a press on the blocked owner brings it
// up again, raised and with the keyboard.
class ChooserOverOwner {
public:
    ChooserOverOwner(WindowId owner, pid_t chooser) : Owner(owner), Chooser(chooser) {
        if (owner == NoWindow)
            return;
        if (detail::NativeBackend* backend = detail::RunningBackend())
            Watch = backend->WatchPresses([] { return std::vector<WindowId>{}; },
                                          [this] { Pressed.store(true); });
    }

    // On the window thread, whenever the loop looks: a look for the chooser's windows now and
    // then (until they show, often), and the bring-up after a press.
    void Keep() {
        if (Owner == NoWindow)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= NextLook) {
            Shown = KeepProgramWindowsOver(Owner, Chooser);
            NextLook = now + (Shown ? std::chrono::milliseconds(500) : std::chrono::milliseconds(100));
        }
        // The press may activate the owner, which then raises itself as it does whenever it is
        // activated: the chooser comes up after that has been handled.
        if (Pressed.exchange(false))
            BringUpAt = now + std::chrono::milliseconds(60);
        if (BringUpAt && now >= *BringUpAt) {
            BringUpAt.reset();
            BringProgramWindowsUp(Owner, Chooser);
        }
    }

private:
    WindowId Owner;
    pid_t Chooser;
    bool Shown = false;
    std::atomic<bool> Pressed{false};
    std::optional<std::chrono::steady_clock::time_point> BringUpAt;
    std::chrono::steady_clock::time_point NextLook{};
    std::unique_ptr<detail::PressWatch> Watch;
};

// Starts the program with stdout on a pipe and waits in the nested loop (the owner blocked)
// until it ends. Nothing reaches a shell: the arguments go to the program as they are.
// status is the chooser's exit status (1 when the user cancelled), or -1 when it could not be
// started or did not end normally.
std::optional<std::string> RunChooser(const std::string& program,
                                      const std::vector<std::string>& args, WindowId owner,
                                      int& status) {
    status = -1;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The chooser gets its three standard streams and nothing else of ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // In a process group of its own, so that what it starts can be ended with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    auto run = std::make_shared<ChooserRun>();
    run->Stop = eventfd(0, EFD_CLOEXEC);
    pid_t pid = 0;
    const int spawned = run->Stop < 0 ? EMFILE
                                      : posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                                    argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }

    const int readFd = pipeFds[0];
    // A reader thread collects the output and the exit status, then wakes the window thread.
    std::thread reader([run, readFd, pid] {
        std::string output;
        char buffer[4096];
        pollfd entries[2] = {{readFd, POLLIN, 0}, {run->Stop, POLLIN, 0}};
        while (true) {
            if (poll(entries, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (entries[1].revents)
                break;
            const ssize_t n = read(readFd, buffer, sizeof buffer);
            if (n > 0) {
                // A path is short; anything beyond this is not one.
                if (output.size() < 65536)
                    output.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        close(readFd);
        // Waited for without being collected: see EndChooser.
        siginfo_t ended{};
        while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        {
            std::lock_guard<std::mutex> guard(run->Mutex);
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            run->Output = std::move(output);
            run->Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run->Finished = true;
        }
        run->Ended.notify_all();
    });

    // The window thread looks for the end on a timer of its own rather than being woken by the
    // reader, so that nothing from the reader's thread meets the loop as it ends.
    constexpr uint32_t PollTimer = 1;
    constexpr uint32_t PollPeriod = 20;
    WindowDesc pollDesc;
    pollDesc.Kind = WindowKind::Dialog;
    pollDesc.Title = "chooser";
    pollDesc.Width = 1;
    pollDesc.Height = 1;
    const WindowId poll = CreateWindow(pollDesc);
    if (poll != NoWindow)
        SetTimer(poll, PollTimer, PollPeriod);
    const bool virtualClock = CurrentBackend() == BackendKind::Headless;
    NestedLoopRules rules;
    if (owner != NoWindow)
        rules.Blocked.push_back(owner);
    ChooserOverOwner over(owner, pid);
    const NestedLoopResult result = RunNestedLoop(
        [&run, &over, virtualClock] {
            {
                std::lock_guard<std::mutex> guard(run->Mutex);
                if (run->Finished)
                    return true;
            }
            over.Keep();
            // The virtual clock jumps from timer to timer; the chooser runs in real time.
            if (virtualClock)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        },
        rules);
    if (poll != NoWindow)
        DestroyWindow(poll);
    if (result == NestedLoopResult::Quit) {
        // A reader still waiting on a chooser that would not go is left to it; it holds all it
        // touches.
        if (EndChooser(*run, pid))
            reader.join();
        else
            reader.detach();
        status = 1; // the program is ending: nothing to report
        return std::nullopt;
    }
    reader.join();
    status = run->Status;
    if (run->Status != 0)
        return std::nullopt;
    std::string path = run->Output;
    // The chooser ends its answer with one line break; the name itself is kept as it is (the
    // caller refuses one that holds another).
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    if (path.empty())
        return std::nullopt;
    return path;
}

// One showing of the chooser with folder and name offered; nullopt when cancelled. The second
// value tells whether any chooser could be shown at all.
std::optional<std::string> AskChooser(const FileDialogRequest& request,
                                      const std::vector<FileDialogType>& types,
                                      const std::string& folder, const std::string& name,
                                      bool& noChooser, std::string& failure) {
    FileDialogState state{request.Filter, request.DefaultExtension, 1, name};
    if (request.Hook)
        request.Hook(state, FileDialogNotice::Init);

    if (detail::FileDialogsScripted()) {
        const headless::FileDialogCall call{
            request.Mode, request.Owner, request.Title, types, request.DefaultExtension,
            folder,       name};
        const auto answer = detail::TakeScriptedFileDialog(call);
        if (!detail::WaitScripted(request.Owner, answer ? answer->AfterMs : 0) || !answer ||
            !answer->Accept)
            return std::nullopt;
        if (answer->Typed)
            state.NameBox = *answer->Typed;
        if (answer->SelectType != 0 && answer->SelectType != state.TypeIndex) {
            state.TypeIndex = answer->SelectType;
            if (request.Hook)
                request.Hook(state, FileDialogNotice::TypeChange);
        }
        if (state.NameBox.empty())
            return std::nullopt;
        if (state.NameBox.front() == '/')
            return state.NameBox;
        return JoinPath(answer->Folder.empty() ? folder : answer->Folder, state.NameBox);
    }

    const std::string start = name.empty() ? JoinPath(folder, "") : JoinPath(folder, name);
    std::string program = FindProgram("zenity");
    std::vector<std::string> args;
    if (!program.empty()) {
        args = ZenityArguments(request.Mode, request.Title, start, types,
                               GetDesktopWindowId(request.Owner));
    } else {
        program = FindProgram("kdialog");
        if (program.empty()) {
            noChooser = true;
            return std::nullopt;
        }
        args = KdialogArguments(request.Mode, request.Title, start, types,
                                GetDesktopWindowId(request.Owner));
    }
    int status = 0;
    auto path = RunChooser(program, args, request.Owner, status);
    // The chooser's answer is one name on one line: a name with a line break in it cannot be
    // told from two.
    if (path && (path->find('\n') != std::string::npos || path->find('\0') != std::string::npos)) {
        failure = "The name chosen in the file dialog holds a line break, which this program "
                  "cannot take as part of a file name.\n\nRename the file, or choose another "
                  "name.";
        return std::nullopt;
    }
    // Exit status 1 is the user's cancel; anything else means the chooser failed.
    if (!path && status != 0 && status != 1)
        failure = "The file dialog could not be shown (" + args.front() + " ended with status " +
                  std::to_string(status) + ").";
    return path;
}

} // namespace

void KeepFileDialogFolderIn(std::string key, std::string valueName) {
    FolderKey = std::move(key);
    FolderValue = std::move(valueName);
}

std::string LastFileDialogFolder() {
    return KeptFolder();
}

bool ShowFileDialog(const FileDialogRequest& request, std::string& path) {
    const std::vector<FileDialogType> types = ParseFileDialogFilter(request.Filter);
    std::string folder = StartFolder(request);
    std::string name = CleanSuggestedName(request.InitialName);
    while (true) {
        bool noChooser = false;
        std::string failure;
        const auto chosen = AskChooser(request, types, folder, name, noChooser, failure);
        if (noChooser) {
            ShowMessageBox(request.Owner, request.ErrorCaption,
                           "No file dialog can be shown: neither zenity nor kdialog is "
                           "installed.\n\nInstall the package \"zenity\" (or \"kdialog\") and "
                           "try again.",
                           BoxStyle::OkError);
            return false;
        }
        if (!failure.empty()) {
            ShowMessageBox(request.Owner, request.ErrorCaption, failure, BoxStyle::OkError);
            return false;
        }
        if (!chosen)
            return false;

        std::string candidate = *chosen;
        if (request.Mode == FileDialogMode::Open) {
            if (!Exists(candidate)) {
                const std::string withExtension =
                    WithDefaultExtension(candidate, request.DefaultExtension, types);
                if (Exists(withExtension))
                    candidate = withExtension;
            }
            if (!Exists(candidate) || IsDirectory(candidate)) {
                ShowMessageBox(request.Owner, request.Title,
                               BaseName(candidate) +
                                   "\nFile not found.\nCheck the file name and try again.",
                               BoxStyle::OkError);
                folder =
                    IsDirectory(DirectoryOfPath(candidate)) ? DirectoryOfPath(candidate) : folder;
                name = BaseName(candidate);
                continue;
            }
            // Only a regular file is opened: reading a pipe or a device could wait for good.
            if (!IsRegularFile(candidate)) {
                ShowMessageBox(request.Owner, request.Title,
                               BaseName(candidate) + "\nThis is not a file that can be opened: it "
                                                     "is a pipe, a device or a socket.\nChoose "
                                                     "another file.",
                               BoxStyle::OkError);
                folder = DirectoryOfPath(candidate);
                name = BaseName(candidate);
                continue;
            }
        } else {
            // The extension first, so that the question below is about the file that would be
            // written.
            candidate = WithDefaultExtension(candidate, request.DefaultExtension, types);
            const std::string directory = DirectoryOfPath(candidate);
            if (!IsDirectory(directory) || IsDirectory(candidate)) {
                ShowMessageBox(request.Owner, request.Title,
                               candidate + "\nThe folder does not exist or the name is a "
                                           "folder.\nCheck the name and try again.",
                               BoxStyle::OkError);
                name = BaseName(candidate);
                continue;
            }
            if (Exists(candidate) &&
                ShowMessageBox(request.Owner, request.Title,
                               BaseName(candidate) + " already exists.\nDo you want to replace it?",
                               BoxStyle::YesNoInfo) != BoxAnswer::Yes) {
                folder = directory;
                name = BaseName(candidate);
                continue;
            }
        }
        KeepFolder(DirectoryOfPath(candidate));
        path = candidate;
        return true;
    }
}

} // namespace platform
