// Reference counting and interface lookup shared by the plug-in's VST 3 objects.
#pragma once

#include <atomic>

#include "vst3_abi.h"

namespace vst3obj {

// Starts at 1, the creator's reference. Hosts may hold references from several threads.
class RefCount {
public:
    vst3::uint32 add() { return count_.fetch_add(1) + 1; }
    // The new count; an object whose count reaches 0 deletes itself.
    vst3::uint32 drop() { return count_.fetch_sub(1) - 1; }

private:
    std::atomic<vst3::uint32> count_{1};
};

// Hands out `iface` with one reference for the caller.
template <class Interface>
vst3::tresult handOut(Interface* iface, void** obj) {
    *obj = iface;
    iface->addRef();
    return vst3::kResultOk;
}

inline vst3::tresult noInterface(void** obj) {
    if (obj) *obj = nullptr;
    return vst3::kNoInterface;
}

}  // namespace vst3obj
