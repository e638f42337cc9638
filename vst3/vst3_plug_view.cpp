/*
 * Implements the IPlugView plumbing shared by the platform views. attached checks the parent and
 * the platform type, then runs the platform's attachTo through guarded, and removed runs detach
 * the same way. getSize reports the fixed editor size times the platform's scale(), and onSize and
 * checkSizeConstraint hold the host to it. The view keeps references to its owner and frame and
 * deletes itself when its count reaches zero.
 */
#include "vst3_plug_view.h"

#include <cstring>

#include "editor/control_logic.h"

using namespace vst3;

namespace {

// The window code allocates (sessions, window lists); an exception never reaches the host.
template <class Call>
tresult guarded(Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return kResultFalse;
    }
}

}  // namespace

PlugViewBase::PlugViewBase(FUnknown* owner, const char* platformType) : owner_(owner), platformType_(platformType) {
    // The owner stays alive until the destructor releases it.
    if (owner_) owner_->addRef();
}

PlugViewBase::~PlugViewBase() {
    // Clearing the frame releases the host's frame reference.
    setFrame(nullptr);
    if (owner_) owner_->release();
}

tresult PlugViewBase::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPlugViewIid))
        return vst3obj::handOut(static_cast<IPlugView*>(this), obj);
    if (void* other = otherInterface(iid)) {
        *obj = other;
        // otherInterface only returns a pointer, so the caller's reference is added here.
        addRef();
        return kResultOk;
    }
    return vst3obj::noInterface(obj);
}

uint32 PlugViewBase::release() {
    const uint32 left = refs_.drop();
    if (left == 0) delete this;
    return left;
}

bool PlugViewBase::isOurType(FIDString type) const { return type && std::strcmp(type, platformType_) == 0; }

tresult PlugViewBase::isPlatformTypeSupported(FIDString type) { return isOurType(type) ? kResultTrue : kResultFalse; }

tresult PlugViewBase::attached(void* parent, FIDString type) {
    // A second attached without removed in between is refused.
    if (attached_ || !parent || !isOurType(type)) return kResultFalse;
    return guarded([&] {
        // If attachTo throws, the assignment never happens and attached_ stays false.
        attached_ = attachTo(parent);
        return attached_ ? kResultOk : kResultFalse;
    });
}

tresult PlugViewBase::removed() {
    return guarded([&] {
        detach();
        attached_ = false;
        return kResultOk;
    });
}

tresult PlugViewBase::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = {0, 0, kEditorWidth * scale(), kEditorHeight * scale()};
    return kResultOk;
}

// A fixed size: the host's window is what it is; the editor keeps its own.
tresult PlugViewBase::onSize(ViewRect* newSize) { return newSize ? kResultOk : kInvalidArgument; }

tresult PlugViewBase::checkSizeConstraint(ViewRect* rect) {
    // Whatever rect the host proposes is overwritten with the fixed size.
    return getSize(rect) == kResultOk ? kResultTrue : kInvalidArgument;
}

tresult PlugViewBase::setFrame(IPlugFrame* frame) {
    // The new frame is referenced before the old one is released, so passing the current frame
    // again never drops its last reference.
    if (frame) frame->addRef();
    if (frame_) frame_->release();
    frame_ = frame;
    return kResultOk;
}
