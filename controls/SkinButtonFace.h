#pragma once
// Which of its four images a skin button shows, and whether it draws the dotted focus frame:
// the whole drawing decision, apart from the drawing itself.

enum SkinButtonKind { kSkinPushButton = 0, kSkinCheckBox = 2, kSkinRadioButton = 4 };

enum class SkinImageSlot { Normal, Pressed, Hover, Disabled };

struct SkinButtonState {
    int kind;
    bool disabled;
    bool checked;
    bool pushed;   // the item is selected (mouse or space held down on it)
    bool hover;
    bool hasHoverImage;
    bool hasDisabledImage;
};

struct SkinButtonFace {
    SkinImageSlot image;
    bool focusFrame;   // the image is then inset by one pixel inside the frame
};

SkinButtonFace ChooseSkinButtonFace(const SkinButtonState& state);
