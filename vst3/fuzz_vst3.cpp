// The effect as a VST 3 module: the exported entry points and the class factory.
//
// Two classes: the processor ("Audio Module Class") and its edit controller ("Component
// Controller Class"), separate objects that share nothing and meet only through the host.
// That is the arrangement every VST 3 host is built around; a single object implementing
// both sides relies on each host's special case for it (one initialize, one terminate, no
// connection). Being separate, the processor class is marked distributable.
#include <atomic>
#include <cstring>

#include "effect/plugin_info.h"
#include "vst3_abi.h"
#include "vst3_controller.h"
#include "vst3_ids.h"
#include "vst3_processor.h"
#include "vst3_text.h"

#ifndef VF_VERSION
#error "VF_VERSION (the project's version) comes from CMake"
#endif

namespace {

using namespace vst3;

struct ClassRecord {
    const Uid* cid;
    const char* category;
    const char* name;
    uint32 flags;
    const char* subCategories;
};

const ClassRecord kClasses[] = {
    {&vst3ids::kProcessorCid, vst3ids::kProcessorCategory, plugininfo::kName, kDistributable, vst3ids::kSubCategories},
    {&vst3ids::kControllerCid, vst3ids::kControllerCategory, vst3ids::kControllerName, 0, ""},
};
constexpr int32 kClassCount = sizeof kClasses / sizeof kClasses[0];

bool isClassIndex(int32 index) { return index >= 0 && index < kClassCount; }

// The module's one factory lives as long as the library: references only count.
class Factory final : public IPluginFactory3 {
public:
    tresult VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginFactoryIid) || sameUid(iid, kIPluginFactory2Iid) ||
            sameUid(iid, kIPluginFactory3Iid)) {
            *obj = static_cast<IPluginFactory3*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VST3_CALL addRef() override { return refs_.fetch_add(1) + 1; }
    uint32 VST3_CALL release() override {
        uint32 count = refs_.load();
        while (count > 0 && !refs_.compare_exchange_weak(count, count - 1)) {
        }
        return count > 0 ? count - 1 : 0;
    }

    tresult VST3_CALL getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        vst3text::toAscii(plugininfo::kVendor, info->vendor, sizeof info->vendor);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 VST3_CALL countClasses() override { return kClassCount; }

    tresult VST3_CALL getClassInfo(int32 index, PClassInfo* info) override {
        if (!info || !isClassIndex(index)) return kInvalidArgument;
        const ClassRecord& c = kClasses[index];
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, c.cid->bytes, sizeof info->cid);
        info->cardinality = kManyInstances;
        vst3text::toAscii(c.category, info->category, sizeof info->category);
        vst3text::toAscii(c.name, info->name, sizeof info->name);
        return kResultOk;
    }

    tresult VST3_CALL getClassInfo2(int32 index, PClassInfo2* info) override {
        if (!info || !isClassIndex(index)) return kInvalidArgument;
        const ClassRecord& c = kClasses[index];
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, c.cid->bytes, sizeof info->cid);
        info->cardinality = kManyInstances;
        vst3text::toAscii(c.category, info->category, sizeof info->category);
        vst3text::toAscii(c.name, info->name, sizeof info->name);
        info->classFlags = c.flags;
        vst3text::toAscii(c.subCategories, info->subCategories, sizeof info->subCategories);
        vst3text::toAscii(plugininfo::kVendor, info->vendor, sizeof info->vendor);
        vst3text::toAscii(plugininfo::kVersion, info->version, sizeof info->version);
        vst3text::toAscii(vst3ids::kSdkVersion, info->sdkVersion, sizeof info->sdkVersion);
        return kResultOk;
    }

    tresult VST3_CALL getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (!info || !isClassIndex(index)) return kInvalidArgument;
        const ClassRecord& c = kClasses[index];
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, c.cid->bytes, sizeof info->cid);
        info->cardinality = kManyInstances;
        vst3text::toAscii(c.category, info->category, sizeof info->category);
        vst3text::toUtf16(c.name, info->name, 64);
        info->classFlags = c.flags;
        vst3text::toAscii(c.subCategories, info->subCategories, sizeof info->subCategories);
        vst3text::toUtf16(plugininfo::kVendor, info->vendor, 64);
        vst3text::toUtf16(plugininfo::kVersion, info->version, 64);
        vst3text::toUtf16(vst3ids::kSdkVersion, info->sdkVersion, 64);
        return kResultOk;
    }

    // No host calls before an instance exists: the context is not kept.
    tresult VST3_CALL setHostContext(FUnknown*) override { return kResultOk; }

    tresult VST3_CALL createInstance(FIDString cid, FIDString iid, void** obj) override;

private:
    std::atomic<uint32> refs_{0};
};

// The new object hands itself out for `iid`; the creation reference is dropped either way,
// so an object that lacks the interface is gone again.
tresult Factory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    FUnknown* object = nullptr;
    if (sameUid(cid, vst3ids::kProcessorCid)) object = createFuzzProcessor();
    else if (sameUid(cid, vst3ids::kControllerCid)) object = createFuzzController();
    else return kNoInterface;
    if (!object) return kOutOfMemory;
    const tresult result = object->queryInterface(iid, obj);
    object->release();
    return result;
}

Factory gFactory;

// Hosts pair the entry and exit calls, but one process may load the module more than once;
// the count never drops below zero. The module holds nothing process-wide but constants
// and the factory, so the count is all they keep.
std::atomic<int> gModuleUsers{0};

bool enterModule() {
    gModuleUsers.fetch_add(1);
    return true;
}

bool exitModule() {
    int users = gModuleUsers.load();
    while (users > 0 && !gModuleUsers.compare_exchange_weak(users, users - 1)) {
    }
    return users > 0;
}

}  // namespace

#ifdef _WIN32
#define VF_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define VF_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

VF_VST3_EXPORT vst3::IPluginFactory* VST3_CALL GetPluginFactory() {
    gFactory.addRef();
    return &gFactory;
}

#ifdef _WIN32
VF_VST3_EXPORT bool InitDll() { return enterModule(); }
VF_VST3_EXPORT bool ExitDll() { return exitModule(); }
#else
VF_VST3_EXPORT bool ModuleEntry(void*) { return enterModule(); }
VF_VST3_EXPORT bool ModuleExit() { return exitModule(); }
#endif
