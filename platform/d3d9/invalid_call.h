// Every reason for which the Direct3D 9 stand-in rejects a call with D3DERR_INVALIDCALL, written
// once. Each object remembers the reason of its last rejected call, so that tests can assert which
// rule an invalid call broke; with the driver's debug setting on, each rejection is also reported
// on stderr.
#pragma once

#include <string_view>

namespace d3d9 {

enum class InvalidCall {
    None,
    NullPointer,
    UnknownRenderState,
    BadRenderStateValue,
    UndrawnRenderStateValue,
    UnknownTransform,
    NotInScene,
    AlreadyInScene,
    PresentInScene,
    NoStreamSource,
    BadStream,
    StrideTooSmall,
    DrawPastStream,
    NoPrimitives,
    UnsupportedPrimitive,
    UnsupportedVertexFormat,
    BadClearFlags,
    BadClearRects,
    BadClearDepth,
    NoDepthBuffer,
    BufferTooShort,
    BadPool,
    LockOutOfRange,
    AlreadyLocked,
    NotLocked,
    BadBackBuffer,
    BadPresentArgument,
    DeviceWindowGone,
    FrameNotShown,
    BadAdapter,
    BadBehaviorFlags,
    BadPresentParameters,
};

// A short sentence naming the broken rule.
const char* describe(InvalidCall reason);

// Writes "<interface>::<method>: <sentence>" on stderr when CONEVIEW_DEBUG=1 is set, the
// first time that method is rejected for that reason.
void reportInvalidCall(std::string_view interfaceName, std::string_view method, InvalidCall reason);

}  // namespace d3d9
