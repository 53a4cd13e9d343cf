#pragma once

#include <cstdint>
#include <string>

// The process-wide services of the framework: the bitmap cache, the font library, the string
// table and the list of preference managers. Both calls are use-counted; only the outermost
// pair acts. They run on the window thread, before the first window and after the fade thread
// has ended.
void InitFramework();
void ExitFramework();
uint32_t GetFrameworkUseCount();

// A handle on the process-wide string table: each live handle keeps the table; the last one to
// go takes it and its texts with it. A static handle holds it from before the program's entry
// point to the process exit, so the texts outlive the framework's stop.
class CCStringTable {
public:
    CCStringTable();
    ~CCStringTable();
    CCStringTable(const CCStringTable&) = delete;
    CCStringTable& operator=(const CCStringTable&) = delete;

    // A missing key, or a table that no handle holds, reads as an empty text.
    static void Set(int32_t key, const std::string& text);
    static std::string Get(int32_t key);
    static uint32_t UseCount();
};
