// The link between the processor and the controller. The host connects the two through
// IConnectionPoint, possibly through proxies of its own. The controller tells the processor
// of a switch of the quality mode as soon as it hears of it, so that the processor reports
// the mode's latency when the host asks right after kLatencyChanged, before the change
// reaches it through process. Everything here runs on the UI thread.
#pragma once

#include "vst3_abi.h"

namespace vst3link {

// The message: its id, and its one attribute, 1 for the quality mode and 0 for standard.
constexpr const char* kQualityMessage = "VelquardFuzzQuality";
constexpr const char* kQualityOn = "on";

// The connection's other side, held with one reference.
class Peer {
public:
    ~Peer() { drop(); }
    vst3::tresult connect(vst3::IConnectionPoint* other);
    vst3::tresult disconnect(vst3::IConnectionPoint* other);
    void drop();
    vst3::IConnectionPoint* get() const { return peer_; }

private:
    vst3::IConnectionPoint* peer_ = nullptr;
};

// The host's message factory from an initialize context (one reference), or null.
vst3::IHostApplication* hostApplication(vst3::FUnknown* context);

// Sends the quality mode to `peer` in a message made by `host`; false when either is
// missing or the host makes no messages.
bool sendQuality(vst3::IHostApplication* host, vst3::IConnectionPoint* peer, bool on);

// The quality mode a message carries; false when the message is not that.
bool readQuality(vst3::IMessage* message, bool* on);

}  // namespace vst3link
