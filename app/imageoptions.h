// The values of the photograph options as the camera library's image calls
// take them; the option boxes carry them as their items' data.
#pragma once

enum class ImageColorStyle : int
{
    Colour = 0,
    Grey = 1,
    BlackAndWhite = 2,
};

enum class AutoCropMode : int
{
    Off = -1,
    Auto = 0,
};

// Which way the picture is turned: also how the preview draws it.
enum class ImageRotateMode : int
{
    None = 0,
    Left90 = 1,
    Right90 = 2,
    Turn180 = 3,
};

// A quarter turn swaps the picture's width and height.
inline bool IsQuarterTurn(int mode)
{
    return mode == static_cast<int>(ImageRotateMode::Left90) ||
           mode == static_cast<int>(ImageRotateMode::Right90);
}
