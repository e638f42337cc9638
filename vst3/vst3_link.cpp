/*
 * Implements the link between the processor and the controller. Peer holds at most one connected
 * IConnectionPoint with one reference, dropped on disconnect or destruction. hostApplication takes
 * the host's message factory from an initialize context. sendQuality has the host build a message
 * carrying the quality flag and notifies the peer, and readQuality checks a message's id before it
 * reads the flag.
 */
#include "vst3_link.h"

#include <cstring>

namespace vst3link {

using namespace vst3;

tresult Peer::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    // A second connect is refused while a peer is held, so the first must be disconnected before
    // another is accepted.
    if (peer_) return kResultFalse;
    other->addRef();
    peer_ = other;
    return kResultTrue;
}

tresult Peer::disconnect(IConnectionPoint* other) {
    // Only the held peer can be disconnected; null or any other pointer is an invalid argument.
    if (!other || other != peer_) return kInvalidArgument;
    drop();
    return kResultTrue;
}

void Peer::drop() {
    if (!peer_) return;
    peer_->release();
    peer_ = nullptr;
}

IHostApplication* hostApplication(FUnknown* context) {
    void* host = nullptr;
    if (!context || context->queryInterface(kIHostApplicationIid.bytes, &host) != kResultOk) return nullptr;
    return static_cast<IHostApplication*>(host);
}

bool sendQuality(IHostApplication* host, IConnectionPoint* peer, bool on) {
    if (!host || !peer) return false;
    void* made = nullptr;
    TUID id;
    // The message iid is copied into a TUID and passed as both the class and the interface id.
    std::memcpy(id, kIMessageIid.bytes, sizeof id);
    if (host->createInstance(id, id, &made) != kResultOk || !made) return false;
    IMessage* message = static_cast<IMessage*>(made);
    IAttributeList* attributes = message->getAttributes();
    bool sent = false;
    if (attributes && attributes->setInt(kQualityOn, on ? 1 : 0) == kResultOk) {
        message->setMessageID(kQualityMessage);
        sent = peer->notify(message) == kResultOk;
    }
    // The reference from createInstance is released on every path after creation, whether the
    // attributes or notify failed or not.
    message->release();
    return sent;
}

bool readQuality(IMessage* message, bool* on) {
    if (!message) return false;
    const char* id = message->getMessageID();
    // A message with another id returns false and leaves *on untouched.
    if (!id || std::strcmp(id, kQualityMessage) != 0) return false;
    IAttributeList* attributes = message->getAttributes();
    int64 value = 0;
    if (!attributes || attributes->getInt(kQualityOn, value) != kResultOk) return false;
    *on = value != 0;
    return true;
}

}  // namespace vst3link
