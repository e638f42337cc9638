// The VST 3 identity of the plug-in: class ids (published: hosts store them in projects, so
// they never change) and the interface release the classes follow.
#pragma once

#include "vst3_abi.h"

namespace vst3ids {

// Written as four words, as hosts print them; the bytes follow the platform's id layout.
constexpr vst3::Uid kProcessorCid = vst3::makeUid(0xF64054F8, 0xA5D949F3, 0x85596941, 0xE6234BFC);
constexpr vst3::Uid kControllerCid = vst3::makeUid(0x45E411AC, 0x4B214B06, 0xB7DC50FF, 0x6C0F8FE0);

constexpr char kSdkVersion[] = "VST 3.7.14";
constexpr char kProcessorCategory[] = "Audio Module Class";
constexpr char kControllerCategory[] = "Component Controller Class";
constexpr char kSubCategories[] = "Fx|Distortion";
constexpr char kControllerName[] = "Velquard Fuzz Controller";

}  // namespace vst3ids
