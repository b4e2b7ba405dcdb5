// The reference counting shared by every Direct3D 9 stand-in object: an object starts with one
// reference and frees itself when the last is released. No interface queries: QueryInterface
// answers E_NOINTERFACE. Each object also remembers why its last call was rejected.
#pragma once

#include "invalid_call.h"

#include <d3d9.h>

#include <string_view>

namespace d3d9 {

// The platform's name of each interface, for reports of rejected calls.
template <typename Interface>
inline constexpr std::string_view interfaceName = "";
template <>
inline constexpr std::string_view interfaceName<IDirect3D9> = "IDirect3D9";
template <>
inline constexpr std::string_view interfaceName<IDirect3DDevice9> = "IDirect3DDevice9";
template <>
inline constexpr std::string_view interfaceName<IDirect3DVertexBuffer9> = "IDirect3DVertexBuffer9";
template <>
inline constexpr std::string_view interfaceName<IDirect3DSurface9> = "IDirect3DSurface9";

template <typename Interface>
class ComObject : public Interface {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    InvalidCall lastInvalidCall() const { return lastInvalidCall_; }

protected:
    virtual ~ComObject() = default;

    // Records and reports the reason, and gives the platform's answer to a call it rejects.
    // The default argument names the method that rejects (GCC's and clang's builtin: the standard
    // source_location gives a whole signature, and is missing from clang 14 with libstdc++).
    HRESULT reject(InvalidCall reason, const char* method = __builtin_FUNCTION())
    {
        lastInvalidCall_ = reason;
        reportInvalidCall(interfaceName<Interface>, method, reason);
        return D3DERR_INVALIDCALL;
    }

private:
    ULONG references_ = 1;
    InvalidCall lastInvalidCall_ = InvalidCall::None;
};

// Holds one reference to a stand-in object and releases it when replaced or destroyed.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* adopted) : object_(adopted) {}
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }

    // Takes a new reference to object (which may be null) and drops the old one.
    void share(T* object)
    {
        if (object)
            object->AddRef();
        reset();
        object_ = object;
    }

    void reset()
    {
        if (object_)
            object_->Release();
        object_ = nullptr;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace d3d9
