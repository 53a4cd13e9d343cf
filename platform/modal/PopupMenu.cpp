/*
 * Builds menus as lists of entries and lets the user pick one command. TrackPopupMenu answers from
 * the script or runs a MenuSession, which gives each open level a window of its own and waits in a
 * nested loop. The events of all these windows arrive in Handle, which finds the level by screen
 * point for the mouse and takes the deepest one for keys, then moves the highlight, scrolls, or
 * opens and closes levels. A choice or a dismissal goes through Finish, which only sets Done; Run
 * closes the windows after the loop has ended.
 */
#include "platform/modal/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/NativeBackend.h"
#include "platform/Window.h"
#include "platform/modal/ModalCanvas.h"
#include "platform/modal/ModalScript.h"

namespace platform {

void PopupMenu::AppendString(uint32_t command, std::string label) {
    PopupMenuItem item;
    item.Kind = PopupMenuItemKind::String;
    item.Command = command;
    item.Label = std::move(label);
    Entries.push_back(std::move(item));
}

void PopupMenu::AppendSeparator() {
    PopupMenuItem item;
    item.Kind = PopupMenuItemKind::Separator;
    Entries.push_back(std::move(item));
}

// The submenu comes by value and its entries are moved in, so later changes to the caller's own
// menu do not show here.
void PopupMenu::AppendSubmenu(std::string label, PopupMenu submenu) {
    PopupMenuItem item;
    item.Kind = PopupMenuItemKind::Submenu;
    item.Label = std::move(label);
    item.Submenu = std::move(submenu.Entries);
    Entries.push_back(std::move(item));
}

// Positions count from 0 and include separators and submenus. One past the end changes nothing and
// gives false.
bool PopupMenu::CheckByPosition(size_t position, bool checked) {
    if (position >= Entries.size())
        return false;
    Entries[position].Checked = checked;
    return true;
}

namespace {

using detail::ModalCanvas;
namespace look = detail::look;

// Sizes in pixels. The fixed offsets in Draw, such as the text's baseline 15 below an item's top,
// are fitted to this height and must change with it.
constexpr int32_t ItemHeight = 22;
constexpr int32_t SeparatorHeight = 9;
constexpr int32_t Padding = 3;
constexpr int32_t CheckColumn = 24;
constexpr int32_t ArrowColumn = 24;
constexpr int32_t ArrowRow = 16; // the scroll arrows of a menu taller than the screen
// The ids of the two timers must differ, since the top window can have both running at once.
constexpr uint32_t ScrollTimer = 1;
// One item per tick, so resting on an arrow scrolls about 20 items a second.
constexpr uint32_t ScrollPeriod = 50;
constexpr uint32_t LossTimer = 2;
constexpr uint32_t LossSettle = 100;

// A submenu counts even when it is empty: the keys can stop on it, though it opens nothing.
bool Selectable(const PopupMenuItem& item) {
    return item.Kind != PopupMenuItemKind::Separator;
}

// Looks through submenus to any depth. A submenu entry's own Command is not considered, because
// activating it opens a level instead of choosing.
bool HasCommand(const std::vector<PopupMenuItem>& items, uint32_t command) {
    for (const auto& item : items) {
        if (item.Kind == PopupMenuItemKind::String && item.Command == command)
            return true;
        if (item.Kind == PopupMenuItemKind::Submenu && HasCommand(item.Submenu, command))
            return true;
    }
    return false;
}

int32_t HeightOf(const PopupMenuItem& item) {
    return item.Kind == PopupMenuItemKind::Separator ? SeparatorHeight : ItemHeight;
}

// One open level of the menu: the top menu or an open submenu, each in a window of its own.
struct Level {
    // Points into the menu's own entries, so the menu must stay alive and unchanged while the
    // level is open.
    const std::vector<PopupMenuItem>* Items = nullptr;
    WindowId Id = NoWindow;
    CCRect Screen;             // where the window is
    std::vector<int32_t> Tops; // each item's top in the content, from 0
    int32_t ContentHeight = 0;
    bool Scrollable = false;
    int32_t ScrollY = 0;
    // Index of the highlighted item, -1 for none.
    int Hot = -1;
    int ScrollDirection = 0; // while the pointer rests on a scroll arrow

    // The items start below the upper arrow in a scrolling menu, otherwise just below the frame's
    // padding. HitTest, ItemScreenRect and Draw all measure from here and must agree.
    int32_t ViewTop() const { return Scrollable ? ArrowRow : Padding; }
    int32_t ViewHeight() const {
        return Screen.Height() - (Scrollable ? 2 * ArrowRow : 2 * Padding);
    }
};

class MenuSession {
public:
    MenuSession(const PopupMenu& menu, WindowId owner) : Menu(menu), Owner(owner) {}

    // Finds nothing to do after a normal Run. If an exception leaves Run, this closes the windows,
    // whose handlers point to this session.
    ~MenuSession() {
        while (!Levels.empty())
            CloseDeepest();
    }

    // Gives the chosen command, or 0 when the menu was dismissed or its first window could not be
    // made.
    uint32_t Run(CCPoint screen) {
        if (!OpenLevel(&Menu.Items(), screen, std::nullopt))
            return 0;
        const WindowId root = Levels.front()->Id;
        FocusWindow(root);
        // The capture brings the clicks outside the menu, which dismiss it.
        SetMouseCapture(root, true);
        Opened = screen;
        std::unique_ptr<detail::PressWatch> watch;
        if (detail::NativeBackend* backend = detail::RunningBackend())
            watch = backend->WatchPresses(
                [this] {
                    // Collected anew at each call, because submenus come and go while the watch
                    // lives.
                    std::vector<WindowId> ids;
                    for (const auto& level : Levels)
                        ids.push_back(level->Id);
                    return ids;
                },
                [this] { Finish(0); });
        NestedLoopRules rules;
        if (Owner != NoWindow)
            rules.Blocked.push_back(Owner);
        // The loop's result is not needed: if it ends for another reason than Done, Finish has not
        // run and Chosen is still 0.
        RunNestedLoop([this] { return Done; }, rules);
        // Another window may have taken the capture by now; only the menu's own is given back.
        if (GetMouseCapture() == root)
            SetMouseCapture(root, false);
        while (!Levels.empty())
            CloseDeepest();
        // The owner may have been destroyed while the nested loop was running.
        if (Owner != NoWindow && WindowExists(Owner))
            FocusWindow(Owner);
        return Chosen;
    }

private:
    // Opens a level at point (the top menu) or beside the parent's item (a submenu).
    bool OpenLevel(const std::vector<PopupMenuItem>* items, CCPoint at,
                   std::optional<CCRect> besideItem) {
        auto level = std::make_unique<Level>();
        level->Items = items;
        double widest = 0;
        int32_t y = 0;
        for (const auto& item : *items) {
            // The top is noted before the height is added: a string, a separator and a string get
            // 0, 22 and 31, and the content is 53 high.
            level->Tops.push_back(y);
            y += HeightOf(item);
            if (item.Kind != PopupMenuItemKind::Separator)
                widest = std::max(widest, detail::MeasureText(item.Label));
        }
        level->ContentHeight = y;
        // A widest label of 80.3 gives 24 + 81 + 24 + 6 = 135. Rounding up keeps the label clear
        // of the arrow column; short labels still get 120.
        const int32_t width = std::max<int32_t>(
            120, CheckColumn + static_cast<int32_t>(std::ceil(widest)) + ArrowColumn + 2 * Padding);
        const CCPoint screenSize = GetScreenSize();
        int32_t height = y + 2 * Padding;
        // A menu too tall for the screen takes the screen's full height, and the arrow rows
        // replace the padding.
        if (height > screenSize.y) {
            level->Scrollable = true;
            height = screenSize.y;
        }
        int32_t left = at.x;
        int32_t top = at.y;
        if (besideItem) {
            // A submenu overlaps its parent by the padding, and its first item lines up with the
            // parent's item. With the item from 200 to 335, a width of 135 and a screen of 400,
            // left is 332; that would end at 467, so it flips to 200 - 135 + 3 = 68.
            left = besideItem->right - Padding;
            top = besideItem->top - Padding;
            if (left + width > screenSize.x)
                left = besideItem->left - width + Padding;
        } else {
            // The top menu flips to the other side of the point when it would leave the screen to
            // the right or at the bottom.
            if (left + width > screenSize.x)
                left = at.x - width;
            if (top + height > screenSize.y)
                top = at.y - height;
        }
        // Flipping can push the menu past the left or top edge, so the place is clamped last. The
        // inner max keeps the upper limit from falling below 0, which std::clamp does not allow.
        left = std::clamp(left, 0, std::max(0, screenSize.x - width));
        top = std::clamp(top, 0, std::max(0, screenSize.y - height));
        level->Screen = {left, top, left + width, top + height};

        WindowDesc desc;
        desc.Kind = WindowKind::PopupMenu;
        desc.Title = "menu";
        desc.Left = left;
        desc.Top = top;
        desc.Width = width;
        desc.Height = height;
        desc.Owner = Owner;
        desc.Visible = true;
        desc.Modal = true;
        level->Id = CreateWindow(desc);
        // Levels is untouched on failure. For the top menu Run then gives 0; for a submenu the
        // parent just stays open without it.
        if (level->Id == NoWindow)
            return false;
        SetWindowHandler(level->Id, [this](const Event& event) { Handle(event); });
        Levels.push_back(std::move(level));
        Draw(*Levels.back());
        return true;
    }

    // Needs at least one open level.
    void CloseDeepest() {
        DestroyWindow(Levels.back()->Id);
        Levels.pop_back();
        // The keyboard goes back to the top window when a submenu that held it closes.
        if (Levels.size() == 1 && !Done)
            FocusWindow(Levels.front()->Id);
    }

    // Depth counts from 0 for the top menu, so CloseBelow(0) leaves just that one open.
    void CloseBelow(size_t depth) {
        while (Levels.size() > depth + 1)
            CloseDeepest();
    }

    // The first result wins. The windows stay open here because the caller may be in the middle of
    // handling an event and still use its level.
    void Finish(uint32_t command) {
        if (Done)
            return;
        Chosen = command;
        Done = true;
    }

    // The level and item under a screen point; the item is -1 over the frame or a scroll arrow.
    bool HitTest(CCPoint screen, size_t& depth, int& item, int& arrow) const {
        // Deepest first: a submenu overlaps its parent, and where they overlap the point belongs
        // to the submenu.
        for (size_t d = Levels.size(); d-- > 0;) {
            const Level& level = *Levels[d];
            if (!RectContainsPoint(level.Screen, screen))
                continue;
            depth = d;
            item = -1;
            arrow = 0;
            const int32_t y = screen.y - level.Screen.top;
            if (level.Scrollable && y < ArrowRow) {
                arrow = -1;
                return true;
            }
            if (level.Scrollable && y >= level.Screen.Height() - ArrowRow) {
                arrow = 1;
                return true;
            }
            // From window to content. In a scrolling menu at ScrollY 44, y = 20 becomes 20 - 16 +
            // 44 = 48, which is the third item when all are 22 high.
            const int32_t contentY = y - level.ViewTop() + level.ScrollY;
            for (size_t i = 0; i < level.Items->size(); ++i) {
                const int32_t top = level.Tops[i];
                if (contentY >= top && contentY < top + HeightOf((*level.Items)[i])) {
                    item = static_cast<int>(i);
                    break;
                }
            }
            // A point on the frame matches no item but still counts as inside, so a press there
            // does not dismiss the menu.
            return true;
        }
        return false;
    }

    // The reverse of HitTest's sum. The rectangle spans the window's full width, so a submenu is
    // placed against the window's edge.
    CCRect ItemScreenRect(const Level& level, int item) const {
        const int32_t top = level.Screen.top + level.ViewTop() +
                            level.Tops[static_cast<size_t>(item)] - level.ScrollY;
        return {level.Screen.left, top, level.Screen.right,
                top + HeightOf((*level.Items)[static_cast<size_t>(item)])};
    }

    // With 1100 of content and 736 of view the furthest position is 364. Content that fits gives a
    // limit of 0.
    void ScrollTo(Level& level, int32_t scrollY) {
        const int32_t most = std::max(0, level.ContentHeight - level.ViewHeight());
        level.ScrollY = std::clamp(scrollY, 0, most);
    }

    // Scrolls just far enough to show the highlighted item whole. In a view of 736 at ScrollY 0,
    // an item at 748 ends at 770, so the view moves to 34. ItemHeight is right here because Step
    // highlights no separators.
    void KeepVisible(Level& level) {
        if (!level.Scrollable || level.Hot < 0)
            return;
        const int32_t top = level.Tops[static_cast<size_t>(level.Hot)];
        if (top < level.ScrollY)
            ScrollTo(level, top);
        else if (top + ItemHeight > level.ScrollY + level.ViewHeight())
            ScrollTo(level, top + ItemHeight - level.ViewHeight());
    }

    // Makes item the level's highlighted one; a submenu under it opens, other submenus close.
    void Hover(size_t depth, int item) {
        Level& level = *Levels[depth];
        // While the item's submenu is open, moving within the item must not close and reopen it.
        // With no submenu open the call goes on, so one closed by key opens again when the pointer
        // moves on its item.
        if (level.Hot == item && Levels.size() > depth + 1)
            return;
        CloseBelow(depth);
        level.Hot = item;
        Draw(level);
        if (item >= 0 &&
            (*level.Items)[static_cast<size_t>(item)].Kind == PopupMenuItemKind::Submenu)
            OpenSubmenu(depth, item);
    }

    void OpenSubmenu(size_t depth, int item) {
        Level& level = *Levels[depth];
        const PopupMenuItem& entry = (*level.Items)[static_cast<size_t>(item)];
        if (entry.Submenu.empty())
            return;
        // The empty point is not used: with a parent item given, OpenLevel works out the place
        // from that.
        OpenLevel(&entry.Submenu, {}, ItemScreenRect(level, item));
    }

    void Activate(size_t depth, int item) {
        if (item < 0)
            return;
        const PopupMenuItem& entry = (*Levels[depth]->Items)[static_cast<size_t>(item)];
        // Choosing ends the menu; a submenu opens only when this level is the deepest. A press has
        // already opened it through Hover, so the release that follows must not open a second one.
        // Separators do nothing.
        if (entry.Kind == PopupMenuItemKind::String)
            Finish(entry.Command);
        else if (entry.Kind == PopupMenuItemKind::Submenu && Levels.size() == depth + 1)
            OpenSubmenu(depth, item);
    }

    // Moves the highlight to the next item that is not a separator, wrapping at both ends. With
    // nothing highlighted it starts at the first or last item, depending on the direction.
    void Step(Level& level, int direction) {
        const int count = static_cast<int>(level.Items->size());
        if (count == 0)
            return;
        int index = level.Hot;
        // Adding count keeps the remainder from going negative: up from 0 among 3 items gives (0 -
        // 1 + 3) % 3 = 2. Limiting the tries ends the search in a menu made of separators alone.
        for (int tries = 0; tries < count; ++tries) {
            index =
                index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
            if (Selectable((*level.Items)[static_cast<size_t>(index)]))
                break;
        }
        // True when no item can be highlighted; Hot then stays as it was.
        if (!Selectable((*level.Items)[static_cast<size_t>(index)]))
            return;
        level.Hot = index;
        KeepVisible(level);
        Draw(level);
    }

    void SetScrolling(Level& level, int direction) {
        // Each mouse move over an arrow comes through here; a timer already running for this
        // direction is left alone.
        if (level.ScrollDirection == direction)
            return;
        level.ScrollDirection = direction;
        if (direction != 0)
            SetTimer(level.Id, ScrollTimer, ScrollPeriod);
        else
            KillTimer(level.Id, ScrollTimer);
    }

    void Handle(const Event& event) {
        // Events can still arrive between the choice and the end of the loop, and they must not
        // act on the menu.
        if (Done)
            return;
        switch (event.Type) {
        case EventType::Paint:
            for (auto& level : Levels)
                if (level->Id == event.Window)
                    Draw(*level);
            return;
        case EventType::Close:
            Finish(0);
            return;
        case EventType::Activate:
            // Holds the latest news from any of the menu's windows. A loss does not dismiss at
            // once, since a submenu's window may be about to report that it got the focus.
            OwnFocus = event.Active;
            if (!event.Active)
                WatchLoss();
            else
                // The desktop grants the capture to the window that has the focus, which the
                // menu's window gets only now.
                SetMouseCapture(Levels.front()->Id, true);
            return;
        case EventType::CaptureLost:
            WatchLoss();
            return;
        case EventType::Timer:
            if (event.TimerId == LossTimer) {
                // The check is wanted once per loss, so the timer is stopped at its first tick.
                KillTimer(event.Window, LossTimer);
                CheckLoss();
                return;
            }
            // A tick that comes after scrolling has stopped finds direction 0 and moves nothing.
            for (auto& level : Levels)
                if (level->Id == event.Window && level->ScrollDirection != 0) {
                    ScrollTo(*level, level->ScrollY + level->ScrollDirection * ItemHeight);
                    Draw(*level);
                }
            return;
        case EventType::KeyDown:
            HandleKey(event.Key);
            return;
        default:
            break;
        }
        if (!event.IsMouse())
            return;
        size_t depth = 0;
        int item = -1;
        int arrow = 0;
        // The capture sends mouse events to the top window even when the pointer is over a
        // submenu, so the level is found by screen position and not by the event's window.
        const bool inside = HitTest(event.Screen, depth, item, arrow);
        switch (event.Type) {
        case EventType::MouseMove:
            // A shake of up to 3 pixels is no move: for a menu opened at x = 100, 103 does not
            // count and 104 does.
            if (std::abs(event.Screen.x - Opened.x) > 3 || std::abs(event.Screen.y - Opened.y) > 3)
                Moved = true;
            if (!inside)
                return;
            SetScrolling(*Levels[depth], arrow);
            // Over the frame or an arrow the highlight and an open submenu stay as they are.
            if (arrow == 0 && item >= 0)
                Hover(depth, item);
            return;
        case EventType::MouseDown:
        // The second of two quick presses comes as a double click and has to work like any other
        // press.
        case EventType::MouseDoubleClick:
            if (!inside) {
                Finish(0);
                return;
            }
            // From now on a release over an item chooses it, even if the pointer has not moved.
            PressedInside = true;
            if (arrow != 0) {
                ScrollTo(*Levels[depth], Levels[depth]->ScrollY + arrow * ItemHeight);
                Draw(*Levels[depth]);
            } else if (item >= 0) {
                Hover(depth, item);
            }
            return;
        case EventType::MouseUp:
            // The release of the press that opened the menu chooses nothing unless the
            // pointer went somewhere first.
            if (inside && arrow == 0 && item >= 0 && (PressedInside || Moved))
                Activate(depth, item);
            return;
        case EventType::Wheel: {
            // With the pointer outside the menu the wheel acts on the deepest level.
            Level& level = inside ? *Levels[depth] : *Levels.back();
            // A positive delta means up, towards smaller positions. A scrolling menu moves by
            // three items, 66 pixels; in one that fits, the wheel moves the highlight instead.
            const int direction = event.WheelDelta > 0 ? -1 : 1;
            if (level.Scrollable) {
                ScrollTo(level, level.ScrollY + direction * 3 * ItemHeight);
                Draw(level);
            } else {
                Step(level, direction);
            }
            return;
        }
        default:
            return;
        }
    }

    // The desktop moves the focus to a submenu's window as it opens, which takes the focus and
    // the capture from the top window. Whether the menu lost them to the user's click elsewhere
    // or to its own window shows only once the focus has settled.
    void WatchLoss() { SetTimer(Levels.front()->Id, LossTimer, LossSettle); }

    void CheckLoss() {
        // No window of the menu has the focus, so the user went elsewhere and the menu is
        // dismissed. Otherwise a submenu merely took the focus, and the top window takes the
        // capture back if it has lost it.
        if (!OwnFocus) {
            Finish(0);
            return;
        }
        const WindowId root = Levels.front()->Id;
        if (GetMouseCapture() != root)
            SetMouseCapture(root, true);
    }

    void HandleKey(uint32_t key) {
        Level& level = *Levels.back();
        const size_t depth = Levels.size() - 1;
        switch (key) {
        case vk::Escape:
            // Escape goes back one level at a time and dismisses only from the top menu.
            if (Levels.size() > 1)
                CloseDeepest();
            else
                Finish(0);
            return;
        case vk::Down:
            Step(level, 1);
            return;
        case vk::Up:
            Step(level, -1);
            return;
        case vk::Right:
            if (level.Hot >= 0 &&
                (*level.Items)[static_cast<size_t>(level.Hot)].Kind == PopupMenuItemKind::Submenu) {
                OpenSubmenu(depth, level.Hot);
                // The submenu may not have opened, being empty or without a window. If it did, its
                // first item that can be highlighted becomes hot, so the keys can go on from
                // there.
                if (Levels.size() > depth + 1)
                    Step(*Levels.back(), 1);
            }
            return;
        case vk::Left:
            if (Levels.size() > 1)
                CloseDeepest();
            return;
        case vk::Return:
        case vk::Space:
            if (level.Hot >= 0) {
                Activate(depth, level.Hot);
                // Holds only if a submenu has just opened; choosing a command leaves the number of
                // levels unchanged.
                if (Levels.size() > depth + 1)
                    Step(*Levels.back(), 1);
            }
            return;
        default:
            return;
        }
    }

    // Paints the whole level afresh each time, so a change of highlight or scroll position needs
    // no record of what was shown before.
    void Draw(const Level& level) {
        const int32_t width = level.Screen.Width();
        const int32_t height = level.Screen.Height();
        ModalCanvas canvas(width, height);
        cairo_t* cr = canvas.Cr();
        canvas.FillRect({0, 0, width, height}, look::Face);
        cairo_save(cr);
        // Keeps half-scrolled items off the arrow rows and the padding. The arrows and the frame
        // lie outside this area, so they are drawn after the restore.
        cairo_rectangle(cr, 0, level.ViewTop(), width, level.ViewHeight());
        cairo_clip(cr);
        for (size_t i = 0; i < level.Items->size(); ++i) {
            const PopupMenuItem& item = (*level.Items)[i];
            const int32_t top = level.ViewTop() + level.Tops[i] - level.ScrollY;
            const int32_t h = HeightOf(item);
            // Items wholly out of sight would be clipped anyway; skipping them saves the drawing.
            if (top + h < 0 || top > height)
                continue;
            if (item.Kind == PopupMenuItemKind::Separator) {
                // One pixel high in the middle of the 9-pixel row, with 4 free above and 4 below.
                canvas.FillRect({Padding + 4, top + 4, width - Padding - 4, top + 5}, look::Frame);
                continue;
            }
            // A submenu with nothing in it opens nothing: it is drawn as a disabled entry,
            // without the arrow that would promise more.
            const bool empty = item.Kind == PopupMenuItemKind::Submenu && item.Submenu.empty();
            const bool hot = static_cast<int>(i) == level.Hot && !empty;
            const uint32_t ink = empty ? look::GreyText : hot ? look::HighlightText : look::Text;
            if (hot)
                canvas.FillRect({Padding, top, width - Padding, top + h}, look::Highlight);
            if (item.Checked) {
                canvas.SetColour(ink);
                cairo_set_line_width(cr, 2);
                cairo_move_to(cr, Padding + 7, top + 11);
                cairo_line_to(cr, Padding + 10, top + 15);
                cairo_line_to(cr, Padding + 17, top + 7);
                cairo_stroke(cr);
            }
            canvas.Text(item.Label, Padding + CheckColumn, top + 15, ink);
            if (item.Kind == PopupMenuItemKind::Submenu && !empty) {
                canvas.SetColour(ink);
                const double x = width - Padding - 14;
                cairo_move_to(cr, x, top + 6);
                cairo_line_to(cr, x + 5, top + 11);
                cairo_line_to(cr, x, top + 16);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
        cairo_restore(cr);
        if (level.Scrollable) {
            // Each arrow turns grey once there is nothing more in its direction. With 1100 of
            // content and 736 of view, the lower one does so at 364, the limit ScrollTo sets.
            canvas.SetColour(level.ScrollY > 0 ? look::Text : look::GreyText);
            cairo_move_to(cr, width / 2.0 - 5, ArrowRow - 5);
            cairo_line_to(cr, width / 2.0 + 5, ArrowRow - 5);
            cairo_line_to(cr, width / 2.0, 5);
            cairo_close_path(cr);
            cairo_fill(cr);
            const bool more = level.ScrollY < level.ContentHeight - level.ViewHeight();
            canvas.SetColour(more ? look::Text : look::GreyText);
            cairo_move_to(cr, width / 2.0 - 5, height - ArrowRow + 5);
            cairo_line_to(cr, width / 2.0 + 5, height - ArrowRow + 5);
            cairo_line_to(cr, width / 2.0, height - 5);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        // Drawn last so that no item's fill covers it.
        canvas.FrameRect({0, 0, width, height}, look::Frame);
        canvas.Present(level.Id);
    }

    // Only a reference: the caller's menu must outlive the session.
    const PopupMenu& Menu;
    WindowId Owner;
    // From the top menu to the deepest submenu. Each Level is allocated separately, so a reference
    // to one stays valid when opening a submenu makes the vector grow.
    std::vector<std::unique_ptr<Level>> Levels;
    // Where the menu was asked for; Moved is judged by the distance from here.
    CCPoint Opened;
    bool Moved = false;
    bool PressedInside = false;
    bool Done = false;
    // Starts true, so losing the capture before any focus event has come does not dismiss the
    // menu.
    bool OwnFocus = true;
    uint32_t Chosen = 0;
};

} // namespace

// Gives the command chosen, or 0 for none. An empty menu returns before the script is asked, so it
// uses up no answer and leaves no record.
uint32_t TrackPopupMenu(const PopupMenu& menu, WindowId owner, CCPoint screen) {
    if (menu.Empty())
        return 0;
    if (detail::ModalsScripted()) {
        const headless::MenuCall call{owner, screen, menu.Items()};
        // Taken before the wait, so the answer is used up even if the wait is cut short and the
        // result is 0.
        const auto scripted = detail::TakeScriptedMenu(call);
        if (!detail::WaitScripted(owner, scripted ? scripted->AfterMs : 0))
            return 0;
        // A command the menu does not offer cannot be chosen.
        return scripted && HasCommand(menu.Items(), scripted->Command) ? scripted->Command : 0;
    }
    MenuSession session(menu, owner);
    return session.Run(screen);
}

} // namespace platform
