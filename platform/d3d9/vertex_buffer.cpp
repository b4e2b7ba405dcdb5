/*
 * Checks a requested byte range, hands out a pointer into the buffer and counts the locks still
 * open.
 */
#include "vertex_buffer.h"

namespace d3d9 {

HRESULT STDMETHODCALLTYPE VertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData,
                                             DWORD)
{
    if (!ppbData)
        return reject(InvalidCall::NullPointer);
    const std::size_t length = bytes_.size();
    // Size 0 means the rest of the buffer; the min keeps the subtraction from wrapping.
    const std::size_t size =
        SizeToLock == 0 ? length - std::min<std::size_t>(OffsetToLock, length) : SizeToLock;
    // With 100 bytes, offset 90 and size 20 fail, since 20 exceeds 10.
    if (OffsetToLock > length || size > length - OffsetToLock) {
        *ppbData = nullptr;
        return reject(InvalidCall::LockOutOfRange);
    }
    ++locks_;
    *ppbData = bytes_.data() + OffsetToLock;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE VertexBuffer::Unlock()
{
    if (locks_ == 0)
        return reject(InvalidCall::NotLocked);
    --locks_;
    return D3D_OK;
}

}  // namespace d3d9
