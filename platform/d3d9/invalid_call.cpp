/*
 * Turns the reason for a rejected call into a sentence and, in debugging mode, prints it once for
 * each combination of interface, method and reason. A report passes the debug setting first, then
 * a set shared by the whole process, and only a new entry is worded by describe and handed to
 * diagnostics::writeLine. Nothing here changes the outcome of the call: the caller still has to
 * return the error itself.
 */
#include "invalid_call.h"

#include <diagnostics.h>

#include <set>
#include <string>
#include <tuple>

namespace d3d9 {

// Returns string literals, so the result is never null, stays valid for the whole process and must
// not be freed.
const char* describe(InvalidCall reason)
{
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a new reason that has no sentence yet.
    switch (reason) {
    case InvalidCall::None:
        return "no call was rejected";
    case InvalidCall::NullPointer:
        return "a required pointer is null";
    case InvalidCall::UnknownRenderState:
        return "the render state is not one this device knows";
    case InvalidCall::BadRenderStateValue:
        return "the value is not valid for that render state";
    // Kept apart from BadRenderStateValue for values the platform defines: by renderStateRules,
    // D3DSHADE_PHONG (3) lies within the platform's 1 to 3 but outside the drawn 1 to 2, while 4
    // lies outside both.
    case InvalidCall::UndrawnRenderStateValue:
        return "this device draws only solid fill, flat or Gouraud shading and a z-buffer";
    case InvalidCall::UnknownTransform:
        return "the transform is not world, view or projection";
    case InvalidCall::NotInScene:
        return "drawing outside BeginScene/EndScene";
    case InvalidCall::AlreadyInScene:
        return "BeginScene inside a scene";
    case InvalidCall::PresentInScene:
        return "Present inside a scene";
    case InvalidCall::NoStreamSource:
        return "no vertex buffer is bound to stream 0";
    case InvalidCall::BadStream:
        return "only stream 0 exists";
    case InvalidCall::StrideTooSmall:
        return "the stride is smaller than one vertex";
    // For example, a list of 2 triangles from vertex 3 reads vertices 3 to 8, so with a stride of
    // 16 and no offset the buffer needs 9 * 16 = 144 bytes.
    case InvalidCall::DrawPastStream:
        return "the draw would read past the end of the vertex buffer";
    case InvalidCall::NoPrimitives:
        return "the primitive count is zero";
    case InvalidCall::UnsupportedPrimitive:
        return "only triangle lists, strips and fans are drawn";
    case InvalidCall::UnsupportedVertexFormat:
        return "only D3DFVF_XYZ | D3DFVF_DIFFUSE vertices are drawn";
    case InvalidCall::BadClearFlags:
        return "the clear flags name nothing this device has";
    case InvalidCall::BadClearRects:
        return "only the whole target is cleared: no rectangles";
    case InvalidCall::BadClearDepth:
        return "the clear depth is outside 0 to 1";
    case InvalidCall::NoDepthBuffer:
        return "clearing depth without a depth buffer";
    case InvalidCall::BufferTooShort:
        return "the vertex buffer is shorter than one vertex";
    case InvalidCall::BadPool:
        return "the memory pool is not default, managed or system memory";
    case InvalidCall::LockOutOfRange:
        return "the locked range lies outside the buffer";
    case InvalidCall::AlreadyLocked:
        return "the surface is already locked";
    case InvalidCall::NotLocked:
        return "unlocking what is not locked";
    case InvalidCall::BadBackBuffer:
        return "there is one swap chain with one back buffer";
    case InvalidCall::BadPresentArgument:
        return "Present takes no rectangles, override window or region";
    case InvalidCall::DeviceWindowGone:
        return "the device window has been destroyed";
    case InvalidCall::FrameNotShown:
        return "the frame reached no screen: the device window is gone or cannot show pixels";
    case InvalidCall::BadAdapter:
        return "there is one adapter with a hardware device type";
    case InvalidCall::BadBehaviorFlags:
        return "exactly one vertex processing flag is required";
    case InvalidCall::BadPresentParameters:
        return "the presentation parameters ask for what this device cannot do";
    }
    // Reached only by a value that matches no case, such as an integer cast to InvalidCall.
    return "unknown reason";
}

void reportInvalidCall(std::string_view interfaceName, std::string_view method, InvalidCall reason)
{
    // Tested before the set is touched, so without debugging a rejection builds no strings and is
    // not remembered.
    if (!diagnostics::debugging())
        return;
    // Static: a rejection is said once for the process, however often the program repeats it.
    static std::set<std::tuple<std::string, std::string, InvalidCall>> reported;
    // The key holds no object, so the same mistake on a second buffer or device stays silent,
    // while another reason in the same method gets its own line. The strings are copies, as the
    // views may not outlive the call.
    if (!reported.emplace(interfaceName, method, reason).second)
        return;
    const std::string call = std::string(interfaceName) + "::" + std::string(method);
    // writeLine adds the colon after the prefix, giving for instance "IDirect3DDevice9::Present:
    // D3DERR_INVALIDCALL: Present inside a scene" when those names are passed.
    diagnostics::writeLine(call, {"D3DERR_INVALIDCALL: ", describe(reason)});
}

}  // namespace d3d9
