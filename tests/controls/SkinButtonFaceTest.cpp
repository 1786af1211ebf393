/*
 * Runs ChooseSkinButtonFace over a table of button states and checks which image slot it picks and
 * whether it asks for a focus frame. Each state lists the kind, then the disabled, checked, pushed
 * and hover flags, then whether a hover image and a disabled image exist. The cases show that
 * pushed or checked buttons take the pressed image even ahead of a hover image, and that a
 * disabled image wins when one exists. Without a disabled image, the checked state chooses between
 * pressed and normal. Hovering over a check box or radio button that has no hover image frames the
 * image it already shows.
 */
#include <gtest/gtest.h>
#include "controls/SkinButtonFace.h"

namespace {
using Slot = SkinImageSlot;

struct FaceCase {
    const char* what;
    SkinButtonState state;
    Slot image;
    // The expected value of focusFrame.
    bool frame;
};

// kind, disabled, checked, pushed, hover, has hover image, has disabled image
const FaceCase kCases[] = {
    {"push at rest", {kSkinPushButton, false, false, false, false, true, true}, Slot::Normal, false},
    {"push pushed", {kSkinPushButton, false, false, true, true, true, true}, Slot::Pressed, false},
    {"push hover with hover image", {kSkinPushButton, false, false, false, true, true, true}, Slot::Hover, false},
    {"push hover without hover image shows pressed", {kSkinPushButton, false, false, false, true, false, true},
     Slot::Pressed, false},
    {"push disabled with image", {kSkinPushButton, true, false, false, true, true, true}, Slot::Disabled, false},
    {"push disabled without image", {kSkinPushButton, true, false, false, false, true, false}, Slot::Normal, false},
    {"check at rest", {kSkinCheckBox, false, false, false, false, false, false}, Slot::Normal, false},
    {"check checked", {kSkinCheckBox, false, true, false, false, false, false}, Slot::Pressed, false},
    {"check hover without hover image: normal in a frame", {kSkinCheckBox, false, false, false, true, false, false},
     Slot::Normal, true},
    {"check checked hover without hover image: pressed in a frame", {kSkinCheckBox, false, true, false, true, false, false},
     Slot::Pressed, true},
    {"check hover with hover image: no frame", {kSkinCheckBox, false, false, false, true, true, false}, Slot::Hover,
     false},
    {"check disabled unchecked without image", {kSkinCheckBox, true, false, false, false, false, false}, Slot::Normal,
     false},
    {"check disabled checked without image", {kSkinCheckBox, true, true, false, false, false, false}, Slot::Pressed,
     false},
    {"radio disabled checked with image", {kSkinRadioButton, true, true, false, false, false, true}, Slot::Disabled,
     false},
    {"radio hover without hover image", {kSkinRadioButton, false, false, false, true, false, false}, Slot::Normal,
     true},
    {"radio checked beats hover image", {kSkinRadioButton, false, true, false, true, true, false}, Slot::Pressed,
     false},
    {"radio disabled hovered without hover image keeps the frame", {kSkinRadioButton, true, false, false, true, false, false},
     Slot::Normal, true},
};

TEST(SkinButtonFaceTest, ChoosesTheImageAndFrameOfEveryState)
{
    for (const FaceCase& c : kCases) {
        const SkinButtonFace face = ChooseSkinButtonFace(c.state);
        EXPECT_EQ(c.image, face.image) << c.what;
        EXPECT_EQ(c.frame, face.focusFrame) << c.what;
    }
}
}  // namespace
