#pragma once

#include <array>
#include <cstdint>

#include "framework/controls/CControl.h"

class CCBitmap;

// A vertical level bar with a draggable threshold handle. The threshold and the low/high
// switch are two other parameters: the meter reads them from the parameter manager and reports
// a dragged threshold as that parameter's own control would (CCMSG_VALUE_CHANGED up its
// parents). Changes made by those parameters' own controls reach it when it is their listener or
// is handed their CCMSG_VALUE_CHANGED.
class CTarnellThresholdCMeter : public CControl {
public:
    static constexpr float WheelStep = 0.01f;
    static constexpr float FineStep = 0.01f;
    static constexpr float CoarseStep = 0.03f;
    static constexpr int32_t CoarseBeyond = 3;

    int32_t ThresholdParameter = 0;
    int32_t SwitchParameter = 0;
    CCBitmap* FirstBar = nullptr;
    CCBitmap* SecondBar = nullptr;
    CCBitmap* Handle = nullptr;
    CCRect ScaleRect;
    float ScaleHeight = 0.0f;
    uint8_t SwitchLow = 1;
    float Threshold = -1000.0f;
    CCPoint LastDragPoint;
    CCRect HandleRect;
    uint8_t Reload = 1;

    CTarnellThresholdCMeter(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            int32_t thresholdParameter, int32_t switchParameter,
                            uint32_t firstBarId, uint32_t secondBarId, uint32_t handleId,
                            int32_t min, int32_t max, int32_t value, CCPageObject* listener,
                            uint16_t groupBits);
    ~CTarnellThresholdCMeter() override;

    void OnMoved() override;
    void OnEnabledChanged(bool enabled) override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

private:
    // Lets go of the mouse and shows the cursor again beside the handle.
    void EndDrag();
    float ModelThreshold();
    void SendThreshold(float threshold);
    int32_t HandleHeight() const;
};

// A horizontal scale with two draggable handles, each bound to a parameter of its own (both
// normalized 0 to 1), with the band between them highlighted.
class CTarnellFilterFreqMeter : public CControl {
public:
    enum Part : uint8_t { PartScale, PartBand, PartFirstHandle, PartSecondHandle, PartCount };
    static constexpr uint32_t LargeLayoutFrom = 500;

    std::array<int32_t, 2> Parameters{};
    std::array<CCBitmap*, PartCount> Bitmaps{};
    CCRect ScaleRect;
    float ScaleWidth = 0.0f;
    CCPoint LastDragPoint;
    std::array<int32_t, 2> HandleOffsets{};
    int32_t DraggedHandle = 0; // 0 none, 1 or 2
    uint8_t LargeLayout = 0;

    CTarnellFilterFreqMeter(uint32_t id, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, const uint32_t* bitmapIds, int32_t firstParameter,
                            int32_t secondParameter, CCPageObject* listener, uint16_t groupBits);
    ~CTarnellFilterFreqMeter() override;

    // 1 or 2 for the handle under the point (the first wins), 0 for none.
    int32_t HandleAt(int32_t x, int32_t y) const;

    void OnMoved() override;
    void OnEnabledChanged(bool enabled) override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

private:
    // Lets go of the mouse and shows the cursor again over the dragged handle.
    void EndDrag();
    // How far left of its offset each handle's image starts.
    int32_t HandleShift(int32_t handle) const;
    void UpdateOffsets();
};
