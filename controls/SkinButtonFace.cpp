/*
 * Maps a button's state to one of its four image slots, and decides whether the dotted focus frame
 * is drawn.
 */
#include "controls/SkinButtonFace.h"

SkinButtonFace ChooseSkinButtonFace(const SkinButtonState& state)
{
    const bool checkOrRadio = state.kind == kSkinCheckBox || state.kind == kSkinRadioButton;
    // The frame is drawn only for a hovered check box or radio button that has no hover image.
    SkinButtonFace face = {SkinImageSlot::Normal, checkOrRadio && state.hover && !state.hasHoverImage};
    if (state.disabled) {
        if (state.hasDisabledImage)
            face.image = SkinImageSlot::Disabled;
        else
            face.image = state.checked ? SkinImageSlot::Pressed : SkinImageSlot::Normal;
    } else if (state.pushed || state.checked) {
        face.image = SkinImageSlot::Pressed;
    } else if (state.hover) {
        if (state.hasHoverImage)
            face.image = SkinImageSlot::Hover;
        else
            face.image = checkOrRadio ? SkinImageSlot::Normal : SkinImageSlot::Pressed;
    }
    return face;
}
