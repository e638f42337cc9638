// The VST 3 identity of the plug-in: class ids (published: hosts store them in projects, so
// they never change; effect/plugin_info.h holds them with the other identities) and the
// interface release the classes follow.
#pragma once

#include "effect/plugin_info.h"
#include "vst3_abi.h"

namespace vst3ids {

// The bytes follow the platform's id layout.
constexpr vst3::Uid uidOf(const uint32_t (&words)[4]) { return vst3::makeUid(words[0], words[1], words[2], words[3]); }
constexpr vst3::Uid kProcessorCid = uidOf(plugininfo::kVst3ProcessorId);
constexpr vst3::Uid kControllerCid = uidOf(plugininfo::kVst3ControllerId);

constexpr char kSdkVersion[] = "VST 3.7.14";
constexpr char kProcessorCategory[] = "Audio Module Class";
constexpr char kControllerCategory[] = "Component Controller Class";
constexpr char kSubCategories[] = "Fx|Distortion";
constexpr char kControllerName[] = "Velquard Fuzz Controller";

}  // namespace vst3ids
