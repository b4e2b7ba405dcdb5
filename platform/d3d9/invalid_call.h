// Every reason for which the Direct3D 9 stand-in rejects a call with D3DERR_INVALIDCALL, written
// once. Each object remembers the reason of its last rejected call, so that tests can assert which
// rule an invalid call broke.
#pragma once

namespace d3d9 {

enum class InvalidCall {
    None,
    NullPointer,
    UnknownRenderState,
    BadRenderStateValue,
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
    BadAdapter,
    BadBehaviorFlags,
    BadPresentParameters,
};

// A short sentence naming the broken rule.
const char* describe(InvalidCall reason);

}  // namespace d3d9
