/*
 * Does the text work around a file dialog: splitting a filter list, cleaning a suggested name,
 * completing a path with an extension and building the command lines for zenity and kdialog. The
 * parsed filter types feed both argument builders. Nothing here starts a process or touches the
 * file system, and no state is kept between calls.
 */
#include "platform/modal/FileDialog.h"

namespace platform {

namespace {

std::string_view LastElement(std::string_view path) {
    const auto slash = path.rfind('/');
    // A path that ends in a slash gives an empty element, which WithDefaultExtension leaves
    // without an extension.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

// The view must be built with its full length, as the entries are separated by null characters.
// "Text\0*.txt\0\0" yields parts at 0 and 5, then stops at the empty one at 11.
std::vector<FileDialogType> ParseFileDialogFilter(std::string_view filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t end = filter.find('\0', start);
        const size_t stop = end == std::string_view::npos ? filter.size() : end;
        if (stop == start)
            break; // the empty string that closes the list
        parts.emplace_back(filter.substr(start, stop - start));
        start = stop + 1;
    }
    std::vector<FileDialogType> types;
    // Takes name and pattern in pairs; a last name without a pattern is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        types.push_back({parts[i], parts[i + 1]});
    return types;
}

std::string CleanSuggestedName(std::string_view name) {
    std::string clean;
    for (const char c : name)
        if (c != '/' && c != '\\' && c != '\0')
            clean += c;
    // Dots go after the separators: "../a.txt" first becomes "..a.txt" and then "a.txt". In the
    // other order "/.a" would keep its dot. A name of dots alone comes back empty.
    const auto first = clean.find_first_not_of('.');
    return first == std::string::npos ? std::string() : clean.substr(first);
}

bool HasOwnExtension(std::string_view path) {
    const std::string_view name = LastElement(path);
    const auto dot = name.rfind('.');
    // A leading dot hides the file rather than starting an extension.
    if (dot == std::string_view::npos || name.find_first_not_of('.') >= dot)
        return false;
    const std::string_view extension = name.substr(dot + 1);
    // "a.txt" has an extension; "a." and "v1. final" do not, the latter because of the space.
    return !extension.empty() && extension.find_first_of(" \t") == std::string_view::npos;
}

std::string WithDefaultExtension(std::string_view path, std::string_view defaultExtension,
                                 const std::vector<FileDialogType>& /*types*/) {
    std::string result(path);
    // A wildcard type ("*.*") accepts any name as it stands.
    if (defaultExtension.empty() || defaultExtension.find_first_of("*?") != std::string::npos ||
        LastElement(path).empty() || HasOwnExtension(path))
        return result;
    // The dot is added here, so the default extension comes without one: "a" and "txt" give
    // "a.txt".
    result += '.';
    result += defaultExtension;
    return result;
}

std::string DirectoryOfPath(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // Keeps the root for "/a", where cutting at the slash would leave nothing.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::vector<std::string> ZenityArguments(FileDialogMode mode, std::string_view title,
                                         std::string_view startPath,
                                         const std::vector<FileDialogType>& types, uint64_t owner) {
    std::vector<std::string> args{"zenity", "--file-selection"};
    if (mode == FileDialogMode::Save)
        args.emplace_back("--save");
    // An owner of 0 means no parent window.
    if (owner != 0) {
        args.emplace_back("--modal");
        args.push_back("--attach=" + std::to_string(owner));
    }
    // The "--option=value" form keeps a value that starts with a dash from being read as an
    // option of its own.
    args.push_back("--title=" + std::string(title));
    if (!startPath.empty())
        args.push_back("--filename=" + std::string(startPath));
    // zenity takes one option for each type, name first, as in "Text | *.txt".
    for (const auto& type : types)
        args.push_back("--file-filter=" + type.Entry + " | " + type.Pattern);
    return args;
}

std::vector<std::string> KdialogArguments(FileDialogMode mode, std::string_view title,
                                          std::string_view startPath,
                                          const std::vector<FileDialogType>& types,
                                          uint64_t owner) {
    std::vector<std::string> args{"kdialog", "--title", std::string(title)};
    if (owner != 0) {
        args.emplace_back("--attach");
        args.push_back(std::to_string(owner));
    }
    args.emplace_back(mode == FileDialogMode::Save ? "--getsavefilename" : "--getopenfilename");
    // kdialog reads the start as a position, so it must not look like an option; the layer
    // always passes an absolute path.
    args.emplace_back(startPath.empty() ? std::string(".") : std::string(startPath));
    // kdialog wants the types in one argument, pattern first and one to a line, as in
    // "*.txt|Text". It follows the start path, which is why an empty start is passed as ".".
    std::string filter;
    for (const auto& type : types) {
        if (!filter.empty())
            filter += '\n';
        filter += type.Pattern + "|" + type.Entry;
    }
    if (!filter.empty())
        args.push_back(filter);
    return args;
}

} // namespace platform
