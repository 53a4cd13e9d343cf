#pragma once

// The editor's window in words: one line per page object in tree order, with what a user could
// tell apart on it. The tests that compare a window with a fresh start's compare these lines.

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "editor/CCEditor.h"
#include "framework/controls/CControl.h"
#include "framework/controls/CCMenuSelectorEx.h"

namespace windowdescription {

inline void DescribeItems(const CCMenuSelectorEx* menu, std::ostringstream& out) {
    for (const MenuItem& item : menu->Items) {
        out << '[' << item.Id << ' ' << item.Label << '|' << item.AlternateText;
        if (item.Submenu)
            DescribeItems(item.Submenu, out);
        out << ']';
    }
}

inline bool ShownInTree(const CCPageObject* object) {
    for (; object; object = object->Parent)
        if (!object->Visible || !object->GroupVisible)
            return false;
    return true;
}

// Every object's visibility, value, range, groups, text and menu items, and its alpha unless
// left out (a fade still running on its thread would show in it). The caller holds the lock.
inline std::vector<std::string> DescribeObjects(CCEditor& editor, bool alpha = true) {
    struct Context {
        std::vector<std::string>* Lines;
        bool Alpha;
    };
    std::vector<std::string> lines;
    Context context{&lines, alpha};
    editor.FindIf(
        [](void* raw, CCPageObject* object) {
            const Context& context = *static_cast<Context*>(raw);
            std::ostringstream out;
            out << object->Id << ' ' << typeid(*object).name() << " shown "
                << ShownInTree(object) << " v" << int(object->Visible) << " g"
                << int(object->GroupVisible) << " e" << int(object->Enabled) << " bits "
                << object->GroupBits << '/' << object->ShownGroups << " at "
                << object->Frame.left << ',' << object->Frame.top;
            if (context.Alpha)
                out << " alpha " << int(object->Alpha);
            if (auto* control = dynamic_cast<CControl*>(object)) {
                char text[256] = {};
                control->GetText(text, sizeof text);
                out << " value " << control->Value << " in " << control->Min << ".."
                    << control->Max << " text '" << text << "'";
            }
            if (auto* menu = dynamic_cast<CCMenuSelectorEx*>(object))
                DescribeItems(menu, out);
            context.Lines->push_back(out.str());
            return false;
        },
        &context);
    return lines;
}

} // namespace windowdescription
