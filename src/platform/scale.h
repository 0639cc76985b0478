// The whole-number scale at which the frame buffer is shown on a high-DPI screen, as a pure
// function: pixels are doubled (or more), never smoothed, so the pages look as they were
// drawn, only larger.
#ifndef KV_SCALE_H
#define KV_SCALE_H

// The largest whole number that the screen's DPI asks for (dpi / 96, rounded down: 1 at 100%,
// 125% and 150%, 2 at 200% and 250%, 3 at 300%) and at which the window, its client area
// clientWidth x clientHeight times the scale and its frame frameWidth x frameHeight around it,
// still fits the work area; 1 when even 2 does not fit, or the DPI is unknown (0).
inline int FrameScale(int dpi, int clientWidth, int clientHeight, int frameWidth, int frameHeight, int workWidth,
                      int workHeight)
{
    int scale = dpi / 96;
    while (scale > 1 &&
           (scale * clientWidth + frameWidth > workWidth || scale * clientHeight + frameHeight > workHeight))
        --scale;
    return scale < 1 ? 1 : scale;
}

#endif
