// Stands in for IDirect3DVertexBuffer9: a block of bytes in system memory, whatever pool was
// asked for. Lock hands out a pointer into it; no lock flags change anything (no discard renaming,
// no read-only enforcement), and nested locks are counted.
#pragma once

#include "com_object.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace d3d9 {

class VertexBuffer final : public ComObject<IDirect3DVertexBuffer9> {
public:
    explicit VertexBuffer(UINT length) : bytes_(length) {}

    HRESULT STDMETHODCALLTYPE Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData,
                                   DWORD Flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;

    std::span<const std::byte> bytes() const { return bytes_; }

private:
    std::vector<std::byte> bytes_;
    int locks_ = 0;
};

}  // namespace d3d9
