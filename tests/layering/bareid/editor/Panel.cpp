// clang-format off
// Numbers in points, strings and comments, and small ones, are no ids: 241 (Switch).
void Build() {
    Add(new CCOnOffButton(CmdClose, CCPoint{241, 216}, ToId(BitmapId::Switch), 2, "241"));
    Add(new CCOnOffButton(CmdClose, CCPoint{10, 10},
                          241, 2));
    CCOnOffButton measure(308, CCRect{0, 0, 203, 203}, ToId(BitmapId::Knob));
    Add(MakeMenu(page, 7, 120, 0, 309, 85)); // no construction: positions may be bare
}
