#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brisko-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            Path = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& operator*() const { return Path; }
    std::filesystem::path operator/(const std::string& name) const { return Path / name; }

private:
    std::filesystem::path Path;
};

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : Name(name) {
        if (const char* old = std::getenv(name)) {
            Had = true;
            Old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (Had)
            setenv(Name, Old.c_str(), 1);
        else
            unsetenv(Name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* Name;
    bool Had = false;
    std::string Old;
};
