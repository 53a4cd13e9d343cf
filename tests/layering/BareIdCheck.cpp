// Reads every source file under <root>/editor and fails on a bitmap id or an id after the
// parameters written as a bare number where a control is made: in the arguments of a
// construction ("new CCOnOffButton(...)", or "CCOnOffButton measure(...)"), leaving out the
// points and rectangles in braces, the strings and the comments. The ids are the skin's
// (resources/SkinIds.h, enum BitmapId) and the ones after the parameters (model/EditorIds.h,
// enum EditorId, from the display-only id up to LastEditorCommand, each at the number it has
// while the settings end below it), read from the tree itself, so that a number that names one
// of them is written by its name.
//
// Usage: bare_id_check <root>. Prints one line per bare id, "file:line: ...".
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of the first "enum ... Name ... { ... }" in a file.
std::string EnumBody(const std::string& text, const std::string& name) {
    const std::regex head("enum\\s+(class\\s+)?" + name + "\\b[^{]*\\{");
    std::smatch match;
    if (!std::regex_search(text, match, head))
        return {};
    const size_t open = static_cast<size_t>(match.position(0) + match.length(0));
    const size_t close = text.find('}', open);
    return close == std::string::npos ? std::string{} : text.substr(open, close - open);
}

// "Name = 123" pairs of an enum body.
std::map<long, std::string> EnumValues(const std::string& body) {
    std::map<long, std::string> values;
    const std::regex entry("(\\w+)\\s*=\\s*(\\d+)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry);
         it != std::sregex_iterator(); ++it)
        values[std::stol((*it)[2])] = (*it)[1];
    return values;
}

// The code of a file with comments, strings and character literals blanked out, each by
// spaces of its own length, so that positions and lines stay where they were.
std::string CodeOnly(const std::string& text) {
    std::string code = text;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code.compare(i, 2, "//") == 0) {
            while (i < code.size() && code[i] != '\n')
                code[i++] = ' ';
        } else if (code.compare(i, 2, "/*") == 0) {
            const size_t end = code.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? code.size() : end + 2;
            for (; i < stop; ++i)
                if (code[i] != '\n')
                    code[i] = ' ';
            --i;
        } else if (code[i] == '"' || code[i] == '\'') {
            const char quote = code[i];
            code[i] = ' ';
            for (++i; i < code.size() && code[i] != quote; ++i) {
                if (code[i] == '\\' && i + 1 < code.size())
                    code[i++] = ' ';
                if (code[i] != '\n')
                    code[i] = ' ';
            }
            if (i < code.size())
                code[i] = ' ';
        }
    }
    return code;
}

struct Fault {
    std::string File;
    int Line;
    std::string Text;
};

bool IsIdentifier(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <root of the tree>\n";
        return 2;
    }
    const fs::path root = fs::path(argv[1]).lexically_normal();
    const std::map<long, std::string> bitmaps =
        EnumValues(EnumBody(ReadAll(root / "resources/SkinIds.h"), "BitmapId"));
    const std::map<long, std::string> editorIds =
        EnumValues(EnumBody(ReadAll(root / "model/EditorIds.h"), "EditorId"));
    if (bitmaps.empty() || editorIds.empty()) {
        std::cerr << "no bitmap or editor ids found under " << root.string() << "\n";
        return 2;
    }
    const long firstEditorId = editorIds.begin()->first;
    const long lastEditorId = editorIds.rbegin()->first;

    std::vector<fs::path> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root / "editor", error);
         !error && it != fs::recursive_directory_iterator(); ++it) {
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file() && (extension == ".cpp" || extension == ".h"))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    // A construction: "new Class(" or "Class name(", the class one of ours (C...).
    const std::regex construction("(\\bnew\\s+C\\w*\\s*\\(|\\bC[A-Z]\\w*\\s+[a-z]\\w*\\s*\\()");
    std::vector<Fault> faults;
    for (const fs::path& file : files) {
        const std::string relative = fs::relative(file, root).generic_string();
        const std::string code = CodeOnly(ReadAll(file));
        for (auto it = std::sregex_iterator(code.begin(), code.end(), construction);
             it != std::sregex_iterator(); ++it) {
            // The arguments up to the matching parenthesis, braces and what they hold left out.
            size_t at = static_cast<size_t>(it->position(0) + it->length(0));
            int parens = 1;
            int braces = 0;
            for (; at < code.size() && parens > 0; ++at) {
                const char c = code[at];
                if (c == '{')
                    ++braces;
                else if (c == '}')
                    --braces;
                else if (c == '(')
                    ++parens;
                else if (c == ')')
                    --parens;
                else if (braces == 0 && std::isdigit(static_cast<unsigned char>(c)) &&
                         !IsIdentifier(code[at - 1]) && code[at - 1] != '.') {
                    size_t end = at;
                    while (end < code.size() && IsIdentifier(code[end]))
                        ++end;
                    const std::string number = code.substr(at, end - at);
                    const bool plain = number.find_first_not_of("0123456789") == std::string::npos;
                    const long value = plain ? std::stol(number) : -1;
                    std::string what;
                    if (bitmaps.contains(value))
                        what = "bitmap id " + number + " (BitmapId::" + bitmaps.at(value) + ")";
                    else if (editorIds.contains(value))
                        what = "editor id " + number + " (" + editorIds.at(value) + ")";
                    else if (value >= firstEditorId && value <= lastEditorId)
                        what = "editor id " + number;
                    if (!what.empty()) {
                        const int line =
                            1 + static_cast<int>(std::count(
                                    code.begin(), code.begin() + static_cast<long>(at), '\n'));
                        faults.push_back({relative, line, what});
                    }
                    at = end - 1;
                }
            }
        }
    }
    for (const Fault& fault : faults)
        std::cout << fault.File << ":" << fault.Line << ": a bare " << fault.Text
                  << " where a control is made; write it by its name\n";
    if (!faults.empty()) {
        std::cout << faults.size() << " bare id(s) in " << files.size() << " files\n";
        return 1;
    }
    std::cout << "no bare bitmap or editor id in the controls of " << files.size() << " files\n";
    return 0;
}
