// Reads every #include "..." of every source file under the tree's root and fails on one that
// points up the layering: shell, editor, device, framework/controls, framework, model, each
// calling only downward, with platform/ and base/ below them all. resources/ is data that any
// layer may read and that itself sees only platform/ and base/. The virtual pedal sees only
// platform/ and base/ (the wire constants live there), so that it never shares the editor's
// protocol code. tools/, bench/ and tests/ stand outside the chain: they may include the layers,
// nothing in the layers includes them, and only bench/ may use the tests' support code.
//
// Usage: include_order_check <root>. Prints one line per upward include, "file:line: ...".
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What each folder may include, its own folder always among them.
const std::map<std::string, std::set<std::string>>& Allowed() {
    static const std::set<std::string> below = {"platform", "base", "resources"};
    static const std::vector<std::string> chain = {"model", "framework", "framework/controls",
                                                   "device", "editor", "shell"};
    static const std::map<std::string, std::set<std::string>> allowed = [] {
        std::map<std::string, std::set<std::string>> table;
        table["base"] = {"base"};
        table["platform"] = {"platform", "base"};
        table["resources"] = {"resources", "platform", "base"};
        table["simulator"] = {"simulator", "platform", "base"};
        std::set<std::string> lower = below;
        for (const std::string& layer : chain) {
            lower.insert(layer);
            table[layer] = lower;
        }
        std::set<std::string> everything = lower;
        everything.insert("simulator");
        table["tools"] = everything;
        table["tools"].insert("tools");
        table["tests"] = everything;
        table["tests"].insert("tests");
        table["bench"] = table["tests"];
        table["bench"].insert("bench");
        return table;
    }();
    return allowed;
}

std::string GenericPath(const fs::path& path) {
    return path.lexically_normal().generic_string();
}

// The folder of the layering a path inside the root belongs to; empty for none.
std::string FolderOf(const std::string& relative) {
    if (relative.rfind("framework/controls/", 0) == 0)
        return "framework/controls";
    const size_t slash = relative.find('/');
    if (slash == std::string::npos)
        return {};
    const std::string top = relative.substr(0, slash);
    return Allowed().contains(top) ? top : std::string{};
}

// The quoted name of an #include line, if the line is one.
std::optional<std::string> QuotedInclude(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return std::nullopt;
    const size_t open = line.find_first_not_of(" \t", at + 7);
    if (open == std::string::npos || line[open] != '"')
        return std::nullopt;
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return line.substr(open + 1, close - open - 1);
}

bool IsSource(const fs::path& path) {
    static const std::set<std::string> extensions = {".h", ".hpp", ".inc", ".c", ".cc", ".cpp"};
    return extensions.contains(path.extension().string());
}

// Build folders and hidden ones hold no sources of the tree.
bool IsSkipped(const std::string& name) {
    return name.empty() || name[0] == '.' || name.rfind("build", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <root of the tree>\n";
        return 2;
    }
    const fs::path root = fs::path(argv[1]).lexically_normal();
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        std::cerr << root.string() << " is not a folder\n";
        return 2;
    }

    std::vector<fs::path> files;
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || IsSkipped(name))
            continue;
        for (auto it = fs::recursive_directory_iterator(top.path());
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && IsSkipped(it->path().filename().string()))
                it.disable_recursion_pending();
            else if (it->is_regular_file() && IsSource(it->path()))
                files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());

    int faults = 0;
    for (const fs::path& file : files) {
        const std::string relative = GenericPath(fs::relative(file, root));
        const std::string folder = FolderOf(relative);
        if (folder.empty()) {
            std::cout << relative << ": the folder has no place in the layering\n";
            ++faults;
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::optional<std::string> name = QuotedInclude(line);
            if (!name)
                continue;
            // A name is taken from the root when it starts with a folder of the tree, else from
            // the including file's own folder; one found in neither is generated or not ours.
            std::string target;
            if (!FolderOf(*name).empty())
                target = GenericPath(*name);
            else if (fs::exists(file.parent_path() / *name))
                target = GenericPath(fs::relative(file.parent_path() / *name, root));
            else
                continue;
            const std::string to = FolderOf(target);
            if (to.empty()) {
                std::cout << relative << ":" << number << ": includes \"" << *name
                          << "\" from outside the tree's folders\n";
                ++faults;
            } else if (!Allowed().at(folder).contains(to)) {
                std::cout << relative << ":" << number << ": " << folder << "/ includes \""
                          << *name << "\" of " << to << "/, which it may not call\n";
                ++faults;
            }
        }
    }
    if (faults > 0) {
        std::cout << faults << " include(s) against the layering in " << files.size()
                  << " files\n";
        return 1;
    }
    std::cout << "every include of " << files.size() << " files keeps the layering\n";
    return 0;
}
